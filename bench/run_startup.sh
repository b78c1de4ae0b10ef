#!/usr/bin/env bash
# Builds Release, starts the development server, and runs the start-up benchmark under Xvfb:
# first the first screen of a fresh user against a bare window, then a signed-in merchant's
# start to the drawn dashboard, each round beside a bare window of the same round.
#     bench/run_startup.sh [rounds]        (BUILD=<folder> for another Release build folder)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-10}
build=${BUILD:-build/release}

# A development build, like scripts/run.sh: the application probes the development server.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPENVIRA_BUILD_BENCH=ON -DPENVIRA_DEVELOPMENT_BUILD=ON >/dev/null
cmake --build "$build" --parallel 2 --target bench_startup bench_bare_window penvira-devserver PlatformModules

tmp=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

"$build"/devserver/penvira-devserver >"$tmp/devserver.log" 2>&1 &
server=$!
sleep 0.5
kill -0 "$server" 2>/dev/null || echo "note: penvira-devserver is not running (see $tmp/devserver.log)" >&2

echo "load: $(uptime)"
# Each phase is a user of its own: its own preferences, and a private session bus with an
# unlocked keyring, as on a desktop where the user is logged in. The first has nothing stored;
# the second keeps the merchant's session.
status=0
for phase in first-screen signed-in; do
  home="$tmp/$phase"
  mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
  flag=""
  [ "$phase" = signed-in ] && flag="--signed-in"
  echo
  echo "== $phase"
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" \
    xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- bash -c '
      printf "bench-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
      "$2"/bench/bench_startup "$0" $1' "$rounds" "$flag" "$build" || status=$?
done
exit $status
