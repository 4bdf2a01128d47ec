#!/usr/bin/env bash
# Builds the release build and runs every benchmark program under build/release/bench.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOR_TESTS=OFF -DVOR_BENCH=ON
cmake --build "$build"
for b in "$build"/bench/*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
