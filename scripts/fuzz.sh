#!/usr/bin/env bash
# A fuzzing campaign over every target of the fuzz preset.
#
#   scripts/fuzz.sh [minutes] [jobs]
#
# Builds the fuzz preset, then runs each target for the given minutes
# (default 10) from its seeds in fuzz/seeds/<target>/ and the corpus it grew
# before (build/fuzz/campaign/<target>/corpus), at most jobs targets at a
# time (default 4), one core each. Prints per target the inputs run,
# inputs/s, coverage and findings. A finding (crash, leak, timeout, out of
# memory) is copied into fuzz/seeds/<target>/ as a regression seed, which the
# fuzz preset's ctest then runs every time.
#
# FUZZ_TARGETS="a_fuzz b_fuzz" limits the campaign to those targets;
# FUZZ_NO_BUILD=1 uses the build as it is; FUZZ_BUILD=folder takes the
# targets (and keeps the campaign) in another build of the fuzz preset, so
# that a campaign can go on while build/fuzz is rebuilt.
set -euo pipefail

minutes=${1:-10}
jobs=${2:-4}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build/fuzz}
campaign=$build/campaign

cd "$root"
if [[ -z "${FUZZ_NO_BUILD:-}" ]]; then
  cmake --preset fuzz -B "$build" >/dev/null
  cmake --build "$build" >/dev/null
fi

if [[ -n "${FUZZ_TARGETS:-}" ]]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  targets=()
  for binary in "$build"/bin/*_fuzz; do targets+=("$(basename "$binary")"); done
fi

# Without the allocation stacks: recording one per block costs the slower
# targets a fifth of their runs. A finding becomes a regression seed, and
# running it again (the target with the seed as argument) shows the stacks.
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=0}

run_target() {
  local target=$1
  local dir=$campaign/$target
  local seeds=$root/fuzz/seeds/$target
  mkdir -p "$dir/corpus" "$dir/findings" "$seeds"
  rm -f "$dir"/findings/*
  # Every target keeps its files in memory, so it needs no folder of its own.
  (
    cd "$dir"
    "$build/bin/$target" \
      -max_total_time=$((minutes * 60)) -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$dir/findings/" \
      "$dir/corpus" "$seeds" >"$dir/log" 2>&1 || true
  )
  for finding in "$dir"/findings/*; do
    [[ -f $finding ]] || continue
    cp "$finding" "$seeds/regression-$(basename "$finding")"
  done
}

start=$(date +%s)
running=0
for target in "${targets[@]}"; do
  run_target "$target" &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n
    running=$((running - 1))
  fi
done
wait

printf '%-24s %14s %10s %8s %9s\n' target inputs inputs/s coverage findings
for target in "${targets[@]}"; do
  log=$campaign/$target/log
  inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  findings=$(find "$campaign/$target/findings" -type f | wc -l)
  printf '%-24s %14s %10s %8s %9s\n' "$target" "${inputs:-?}" "${rate:-?}" \
    "${coverage:-?}" "$findings"
done
echo "campaign: $(( ($(date +%s) - start) / 60 )) minutes, $jobs jobs"
