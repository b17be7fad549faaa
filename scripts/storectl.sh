#!/usr/bin/env bash
# Builds the library, the host kit and storectl, then runs storectl in the
# current folder (so that a relative --data means what it says):
#   bash scripts/storectl.sh classes
#   bash scripts/storectl.sh --data path/to/client check
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
(
  cd "$root"
  cmake --preset native >/dev/null
  cmake --build --preset native --target storectl lobbystore factory Utility >/dev/null
)
exec "$root/build/native/bin/storectl" "${@:-classes}"
