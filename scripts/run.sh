#!/usr/bin/env bash
# Builds the release build (with the benchmarks) and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOR_TESTS=OFF -DVOR_BENCH=ON
cmake --build "$build"
exec "$build/bin/Vorlan" "$@"
