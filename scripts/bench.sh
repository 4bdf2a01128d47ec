#!/usr/bin/env bash
# Builds the release build, runs every benchmark program under <build>/bench three times and prints one
# table of the rows that compare the product with an anchor measured in the same run (median ratios).
# VOR_BENCH_BUILD names another build folder, VOR_BENCH_RUNS another number of runs; further arguments go
# to every benchmark program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
build=${VOR_BENCH_BUILD:-build/release}
runs=${VOR_BENCH_RUNS:-3}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOR_TESTS=OFF -DVOR_BENCH=ON
cmake --build "$build"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for run in $(seq 1 "$runs"); do
  for b in "$build"/bench/*; do
    [ -f "$b" ] && [ -x "$b" ] || continue
    echo "== run $run: $(basename "$b")"
    "$b" --benchmark_out="$out/$(basename "$b").$run.json" --benchmark_out_format=json "$@"
  done
done
python3 scripts/bench_table.py "$out"/*.json
