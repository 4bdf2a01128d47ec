#!/usr/bin/env bash
# Builds the release build (with the benchmarks) and starts the program; with --demo, starts the local demo
# server and two programs signed in as two demo users instead (scripts/demo.py).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOR_TESTS=OFF -DVOR_BENCH=ON
cmake --build "$build"
if [ "${1:-}" = "--demo" ]; then
  shift
  exec python3 scripts/demo.py --program "$build/bin/Vorlan" "$@"
fi
exec "$build/bin/Vorlan" "$@"
