#!/usr/bin/env bash
# Sets up, builds Release into build/release, starts the development server in the background
# and runs the application; the server stops when the application quits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# A development build: the outside services it may reach on this machine are served by the
# development server.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPENVIRA_DEVELOPMENT_BUILD=ON \
  -DPENVIRA_IBAN_SERVICE_URL=http://127.0.0.1:3006 -DPENVIRA_DRIVER_LOCATION_URL=http://127.0.0.1:3006 \
  -DPENVIRA_AI_SERVICE_URL=http://127.0.0.1:3006 \
  -DPENVIRA_OAUTH_AUTHORIZATION_ENDPOINT=http://127.0.0.1:3006/o/oauth2/v2/auth \
  -DPENVIRA_OAUTH_REDIRECT_URI=http://127.0.0.1:3006/auth/google-business-callback >/dev/null
cmake --build build/release --parallel "$(nproc)" --target Penvira_Ravevidi penvira-devserver

server=""
fixtures=$(mktemp -d)
stop_server() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$fixtures"
}
trap stop_server EXIT INT TERM

# The sign-up's capture without a camera or a real document: drawn pictures for the picture
# camera, and a key made for this run that only the server's AI stand-in takes (never printed).
build/release/devserver/penvira-devserver --draw-verification-fixtures "$fixtures"
ai_key=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')

log=$(mktemp)
PENVIRA_DEV_AI_KEY="$ai_key" build/release/devserver/penvira-devserver >"$log" 2>&1 &
server=$!
# The application probes the backend once at start: let the server listen first.
for _ in $(seq 50); do
  grep -q "listening on" "$log" && break
  kill -0 "$server" 2>/dev/null || { cat "$log" >&2; exit 1; }
  sleep 0.1
done
cat "$log"
rm -f "$log"

# No GPS on a development machine: the driver drives a short recorded track (the caller's
# PENVIRA_NMEA_REPLAY, such as devserver/tracks/picked-up-order.nmea, wins).
# PENVIRA_CAMERA_IMAGES set (even empty) by the caller wins: empty means the machine's camera.
PENVIRA_NMEA_REPLAY="${PENVIRA_NMEA_REPLAY:-$PWD/devserver/tracks/driver-route.nmea}" PENVIRA_AI_KEY="$ai_key" \
  PENVIRA_CAMERA_IMAGES="${PENVIRA_CAMERA_IMAGES-$fixtures}" build/release/host/Penvira_Ravevidi "$@"
