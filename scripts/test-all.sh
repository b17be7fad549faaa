#!/usr/bin/env bash
# Builds every preset and runs every test: native, asan, tsan (the tests
# under ThreadSanitizer), win32 (under Wine) and fuzz (each fuzz target for a
# bounded number of runs).
# LOBBYSTORE_CTEST_ARGS adds flags to every ctest run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

presets=${LOBBYSTORE_PRESETS:-"native asan tsan win32 fuzz"}
for preset in $presets; do
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  runner=()
  # GCC 12's ThreadSanitizer cannot place its shadow memory under the wider
  # address randomisation of newer kernels: its tests run without it.
  if [ "$preset" = tsan ] &&
    [ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0)" -gt 28 ]; then
    runner=(setarch "$(uname -m)" -R)
  fi
  # shellcheck disable=SC2086 # LOBBYSTORE_CTEST_ARGS is a list of flags
  "${runner[@]}" ctest --preset "$preset" ${LOBBYSTORE_CTEST_ARGS:-}
done
echo "=== all presets passed: $presets ==="
