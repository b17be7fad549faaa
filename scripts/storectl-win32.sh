#!/usr/bin/env bash
# Builds the Windows DLL and storectl.exe and runs storectl under Wine:
#   bash scripts/storectl-win32.sh classes
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target storectl lobbystore factory Utility >/dev/null
exec cmake/wine-run.sh build/win32/bin/storectl.exe "${@:-classes}"
