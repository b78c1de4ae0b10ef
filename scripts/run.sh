#!/usr/bin/env bash
# Sets up, builds Release into build/release, starts the development server in the background
# and runs the application; the server stops when the application quits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --parallel 6 --target Penvira_Ravevidi penvira-devserver

server=""
stop_server() { [ -n "$server" ] && kill "$server" 2>/dev/null || true; }
trap stop_server EXIT INT TERM

build/release/devserver/penvira-devserver &
server=$!

build/release/host/Penvira_Ravevidi "$@"
