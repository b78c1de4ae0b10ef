#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang and libFuzzer and runs each for the given time
# (seconds, default 60) on a working corpus seeded from its checked-in one.
#     scripts/fuzz.sh [seconds] [target ...]
# clang 14 miscompiles coverage for coroutines; Debian's clang-16 does not. A finding stops
# the run with the target's name and leaves the reproducer in build/fuzz/findings/<target>/;
# copy it into fuzz/<target>/corpus/ once fixed, so CTest checks it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
bash scripts/setup.sh fuzz

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-16 \
  -DPENVIRA_FUZZ=ON -DPENVIRA_DEVELOPMENT_BUILD=ON -DPENVIRA_BUILD_BENCH=OFF >/dev/null
# At most three at a time by default (the machine is shared); FUZZ_JOBS sets another number.
jobs=${FUZZ_JOBS:-$(( $(nproc) > 3 ? 3 : $(nproc) ))}
nice cmake --build build/fuzz --parallel "$jobs" --target fuzz_targets

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for folder in fuzz/*/; do
    [ -d "$folder/corpus" ] && targets+=("$(basename "$folder")")
  done
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0 QT_QPA_PLATFORM=offscreen
# One target per job.
run_target() {
  local target=$1 work=build/fuzz/corpus/$1 findings=build/fuzz/findings/$1 log=build/fuzz/$1.log
  local binary=build/fuzz/fuzz/fuzz_$target
  mkdir -p "$work" "$findings"
  if [ ! -x "$binary" ]; then
    echo "$target: not built (no fuzz/$target/*.cpp?)"
    return 1
  fi
  if "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -artifact_prefix="$findings/" \
       -print_final_stats=1 "$work" "fuzz/$target/corpus" >"$log" 2>&1; then
    local runs
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
    echo "$target: no finding in ${seconds}s, $runs runs ($(( runs / (seconds > 0 ? seconds : 1) )) per second)"
  else
    echo "$target: FINDING (see $log and $findings/)"
    return 1
  fi
}

status=0
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
