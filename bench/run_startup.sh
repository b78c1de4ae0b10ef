#!/usr/bin/env bash
# Builds Release in the configuration scripts/run.sh makes (the README's run command, a
# development build in build/release), starts the development server there on a free port, and
# runs the start-up benchmark under Xvfb: first the first screen of a fresh user, timed for the
# library's application role and for the program the user starts, each round beside a bare
# window of the same round (interleaved); then a signed-in merchant's start to the drawn
# dashboard, again beside a bare window of each round. Exits non-zero when a target is missed.
#     bench/run_startup.sh [rounds]        (BUILD=<folder> for another Release build folder)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-10}
build=${BUILD:-build/release}

# The same settings as scripts/run.sh, with the benchmarks on.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPENVIRA_DEVELOPMENT_BUILD=ON -DPENVIRA_BUILD_BENCH=ON \
  -DPENVIRA_IBAN_SERVICE_URL=http://127.0.0.1:3006 -DPENVIRA_DRIVER_LOCATION_URL=http://127.0.0.1:3006 \
  -DPENVIRA_OAUTH_AUTHORIZATION_ENDPOINT=http://127.0.0.1:3006/o/oauth2/v2/auth \
  -DPENVIRA_OAUTH_REDIRECT_URI=http://127.0.0.1:3006/auth/google-business-callback >/dev/null
cmake --build "$build" --parallel 2 --target bench_startup bench_bare_window bench_first_frame_probe \
  Penvira_Ravevidi penvira-devserver PlatformModules

tmp=$(mktemp -d)
# A desktop session's runtime folder is a memory file system (/run/user/<uid>): the instance
# lock and socket go there, and a lock on a busy disk would wait for its flush.
runtime=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$tmp" "$runtime"
}
trap cleanup EXIT

# Any free port (the development server picks it and names it), its own token key and outbox:
# a server the developer runs on 3006 is left alone.
"$build"/devserver/penvira-devserver --port 0 --token-key "$tmp/token.key" --outbox "$tmp/outbox" \
  >"$tmp/devserver.log" 2>&1 &
server=$!
origin=""
for _ in $(seq 100); do
  origin=$(sed -n 's/.*penvira-devserver listening on \(http:\/\/[^ ]*\).*/\1/p' "$tmp/devserver.log" | head -n 1)
  [ -n "$origin" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$origin" ]; then
  echo "penvira-devserver did not start:" >&2
  cat "$tmp/devserver.log" >&2
  exit 2
fi
echo "development server: $origin"
# Every process started below (the benchmark's roles and the program) asks this server.
export PENVIRA_LOCAL_BACKEND_URLS="$origin"

program="$PWD/$build/host/Penvira_Ravevidi"
probe="$PWD/$build/bench/libbench_first_frame_probe.so"
echo "load: $(uptime)"
# Each phase is a user of its own: its own preferences, and a private session bus with an
# unlocked keyring, as on a desktop where the user is logged in. The first has nothing stored;
# the second keeps the merchant's session.
status=0
for phase in first-screen signed-in; do
  home="$tmp/$phase"
  mkdir -p "$home" "$runtime/$phase" && chmod 700 "$runtime/$phase"
  flags=(--host "$program" --probe "$probe")
  [ "$phase" = signed-in ] && flags=(--signed-in)
  echo
  echo "== $phase"
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$runtime/$phase" \
    xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- bash -c '
      printf "bench-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
      build=$1; shift
      "$build"/bench/bench_startup "$@"' _ "$build" "$rounds" "${flags[@]}" || status=$?
done
echo "load: $(uptime)"
exit $status
