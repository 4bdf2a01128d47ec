#!/usr/bin/env bash
# Builds the program in the release build (only the program and what it loads; scripts/bench.sh builds the
# benchmarks) and starts it; with --demo, starts the local demo servers and programs signed in as demo users
# instead (scripts/demo.py; its options, e.g. --users 3, follow --demo).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOR_TESTS=OFF -DCMAKE_UNITY_BUILD=ON
cmake --build "$build" --target Vorlan
if [ "${1:-}" = "--demo" ]; then
  shift
  exec python3 scripts/demo.py --program "$build/bin/Vorlan" "$@"
fi
exec "$build/bin/Vorlan" "$@"
