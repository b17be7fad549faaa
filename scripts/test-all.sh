#!/usr/bin/env bash
# Builds every preset and runs every test: native, asan, win32 (under Wine)
# and fuzz (each fuzz target for a bounded number of runs).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

presets=${LOBBYSTORE_PRESETS:-"native asan win32 fuzz"}
for preset in $presets; do
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
echo "=== all presets passed: $presets ==="
