#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# A development build: the tests stand in for the backend on this machine over plain HTTP.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPENVIRA_SANITIZE=ON -DPENVIRA_BUILD_BENCH=OFF \
  -DPENVIRA_DEVELOPMENT_BUILD=ON
cmake --build build/test --parallel "$(nproc)"
ctest --test-dir build/test --output-on-failure --parallel "$(nproc)"
