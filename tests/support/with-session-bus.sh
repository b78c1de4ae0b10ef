#!/usr/bin/env bash
# Runs one test on a private D-Bus session bus of its own, so it can offer and use services
# (a stand-in desktop portal) without touching the user's session.
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/runtime" && chmod 700 "$tmp/runtime"
export XDG_RUNTIME_DIR="$tmp/runtime" HOME="$tmp"
exec dbus-run-session -- "$@"
