#!/usr/bin/env bash
# Times the test command as CI meets it at its smallest: a fresh clone of this checkout's HEAD,
# nothing cached, two cores. Prints wall and CPU minutes for configure, build and tests.
#
#   scripts/ci-time.sh            # cores 0 and 1
#   CORES=0-5 scripts/ci-time.sh  # another set of cores (the figure is then not CI's)
#
# The clone goes to a temporary folder that is removed afterwards (KEEP=1 keeps it).
set -euo pipefail
cd "$(dirname "$0")/.."
cores=${CORES:-0,1}
jobs=$(taskset -c "$cores" nproc)
bash scripts/setup.sh

work=$(mktemp -d)
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
git clone -q --no-hardlinks "$PWD" "$work/src"
cd "$work/src"
export CCACHE_DISABLE=1

# Runs one step pinned to the cores; prints wall and CPU (user + system) minutes of it and of
# every process it waited for.
step() {
  local name=$1; shift
  local report="$work/$name.time"
  if ! /usr/bin/time -f '%e %U %S' -o "$report" taskset -c "$cores" "$@" >"$work/$name.log" 2>&1; then
    tail -n 40 "$work/$name.log" >&2
    echo "ci-time: $name failed (log: $work/$name.log)" >&2
    KEEP=1
    trap - EXIT
    exit 1
  fi
  read -r wall user sys <"$report"
  awk -v n="$name" -v w="$wall" -v u="$user" -v s="$sys" \
    'BEGIN { printf "%-10s %6.1f min wall  %7.1f CPU-min (user %.1f, system %.1f)\n", n, w/60, (u+s)/60, u/60, s/60 }'
  echo "$wall $user $sys" >>"$work/total"
}

# The same configure, build and test steps as scripts/test.sh.
step configure cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPENVIRA_SANITIZE=ON \
  -DPENVIRA_BUILD_BENCH=OFF -DPENVIRA_DEVELOPMENT_BUILD=ON
step build cmake --build build/test --parallel "$jobs"
step tests ctest --test-dir build/test --output-on-failure --parallel "$jobs"
grep -E 'tests passed|tests failed' "$work/tests.log" || true
awk '{ w += $1; c += $2 + $3 } END { printf "total      %6.1f min wall  %7.1f CPU-min on %d cores\n", w/60, c/60, '"$jobs"' }' "$work/total"
