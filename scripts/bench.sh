#!/usr/bin/env bash
# Builds the release benchmarks and runs them: each operation of the library
# beside its bare-call baseline, alternating in one process, repeated. Prints
# one table (operation, library, baseline, ratio, growth with size) and
# writes the runs and the table as JSON.
#
#   scripts/bench.sh [native|win32] [--readme]
#
# BENCH_REPETITIONS (default 7) and BENCH_MIN_TIME (seconds per run, default
# 0.1) set the length; BENCH_FILTER picks benchmarks by regular expression.
# --readme puts the table into README.md between its performance markers.
set -euo pipefail
cd "$(dirname "$0")/.."

target=native
readme=
for arg in "$@"; do
  case $arg in
    native | win32) target=$arg ;;
    --readme) readme=--readme ;;
    *) echo "usage: $0 [native|win32] [--readme]" >&2; exit 2 ;;
  esac
done

build=build/bench-$target
config=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DLOBBYSTORE_BUILD_BENCHMARKS=ON
  -DLOBBYSTORE_BUILD_TESTS=OFF -DLOBBYSTORE_BUILD_TOOLS=OFF
  -DLOBBYSTORE_BUILD_EXAMPLES=OFF -DLOBBYSTORE_INSTALL=OFF)
runner=()
if [ "$target" = win32 ]; then
  config+=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake)
  runner=(bash cmake/wine-run.sh)
fi
cmake -S . -B "$build" "${config[@]}" >/dev/null
cmake --build "$build" --target benchmarks >/dev/null

results=$build/results
rm -rf "$results"
mkdir -p "$results"
suffix=
[ "$target" = win32 ] && suffix=.exe
for program in "$build"/bin/*_bench$suffix; do
  name=$(basename "$program" "$suffix")
  echo "running $name" >&2
  "${runner[@]}" "$program" \
    --benchmark_repetitions="${BENCH_REPETITIONS:-7}" \
    --benchmark_min_time="${BENCH_MIN_TIME:-0.1}" \
    --benchmark_enable_random_interleaving=true \
    --benchmark_filter="${BENCH_FILTER:-.}" \
    --benchmark_out="$results/$name.json" --benchmark_out_format=json \
    >"$results/$name.txt" 2>&1 || { cat "$results/$name.txt" >&2; exit 1; }
done
python3 scripts/bench_table.py --target "$target" --json "$build/bench.json" \
  $readme "$results"/*.json
echo "runs and table: $build/bench.json" >&2
