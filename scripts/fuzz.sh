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
#
# FUZZ_FORKS gives a target several cores: that many libFuzzer processes on
# its one corpus, each taking up what the others add. "FUZZ_FORKS=3" gives
# every target three; "FUZZ_FORKS='2 account_fuzz=6'" two, and six to
# account_fuzz. A target with several then counts the inputs and inputs/s
# of all its processes together, its coverage is that of the whole corpus
# it ends with (one pass over it), and its findings are those of all. The
# cores in use are at most jobs times the forks.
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
# Freed blocks are held back up to 32 MB rather than 256: many times what
# the heaviest input frees (a few MB), so a use after free within an
# input is still caught, while the larger quarantine only keeps fresh pages
# coming (the record queue ran a fifth slower, its rss near 500 MB).
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=0:quarantine_size_mb=32}

# The processes FUZZ_FORKS gives a target (1 when it names none).
forks_for() {
  local target=$1 forks=1 word
  for word in ${FUZZ_FORKS:-}; do
    if [[ $word =~ ^[0-9]+$ ]]; then
      forks=$word
    elif [[ $word == "$target="* ]]; then
      forks=${word#*=}
      break
    fi
  done
  echo $((forks > 0 ? forks : 1))
}

# One process of a target; its log is log (one process) or log.N. A target
# with a dictionary (fuzz/<target>.dict) gets it.
fuzz_process() {
  local target=$1 dir=$2 seeds=$3 log=$4
  local dictionary=()
  [[ -f $root/fuzz/$target.dict ]] && dictionary=(-dict="$root/fuzz/$target.dict")
  "$build/bin/$target" "${dictionary[@]}" \
    -max_total_time=$((minutes * 60)) -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/findings/" \
    "$dir/corpus" "$seeds" >"$log" 2>&1 || true
}

run_target() {
  local target=$1
  local dir=$campaign/$target
  local seeds=$root/fuzz/seeds/$target
  local forks
  forks=$(forks_for "$target")
  mkdir -p "$dir/corpus" "$dir/findings" "$seeds"
  rm -f "$dir"/findings/* "$dir"/log*
  # Every target keeps its files in memory, so it needs no folder of its own.
  (
    cd "$dir"
    if ((forks == 1)); then
      fuzz_process "$target" "$dir" "$seeds" "$dir/log"
    else
      for ((n = 1; n <= forks; n++)); do
        fuzz_process "$target" "$dir" "$seeds" "$dir/log.$n" &
      done
      wait
      # The processes' own coverage figures each miss what only the others
      # found; one pass over the corpus they share counts it all.
      "$build/bin/$target" -runs=0 -timeout=10 -rss_limit_mb=2048 \
        "$dir/corpus" "$seeds" >"$dir/log.corpus" 2>&1 || true
    fi
  )
  for finding in "$dir"/findings/*; do
    [[ -f $finding ]] || continue
    cp "$finding" "$seeds/regression-$(basename "$finding")"
  done
}

# The sum of one final statistic over a target's process logs.
sum_stat() {
  local name=$1
  shift
  sed -n "s/^stat::$name: *//p" "$@" | awk '{ sum += $1; n++ }
    END { if (n) print sum; else print "?" }'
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
  dir=$campaign/$target
  if [[ -f $dir/log ]]; then
    logs=("$dir/log")
    coverage_log=$dir/log
  else
    logs=("$dir"/log.[0-9]*)
    coverage_log=$dir/log.corpus
  fi
  inputs=$(sum_stat number_of_executed_units "${logs[@]}")
  rate=$(sum_stat average_exec_per_sec "${logs[@]}")
  coverage=$(grep -o 'cov: [0-9]*' "$coverage_log" | tail -1 | cut -d' ' -f2)
  findings=$(find "$dir/findings" -type f | wc -l)
  printf '%-24s %14s %10s %8s %9s\n' "$target" "$inputs" "$rate" \
    "${coverage:-?}" "$findings"
done
echo "campaign: $(( ($(date +%s) - start) / 60 )) minutes, $jobs jobs" \
  "${FUZZ_FORKS:+(forks: $FUZZ_FORKS)}"
