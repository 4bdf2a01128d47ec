#!/usr/bin/env bash
# Runs every benchmark program under <build>/bench three times and prints one table of the rows that
# compare the product with an anchor measured in the same run (median ratios).
#
#   bash scripts/bench.sh                    # makes the release build first, then measures it
#   bash scripts/bench.sh build/release      # measures that build as it is, without building
#   bash scripts/bench.sh build/release -- --benchmark_filter=Echo   # arguments for every program
#
# Each program runs under taskset on two processors of its own, the two least busy when it starts (or
# VOR_BENCH_CPUS, e.g. "6,7"); a two-sided benchmark puts one side on each (bench/BenchCpus.h).
# VOR_BENCH_RUNS sets the number of runs, VOR_BENCH_ONLY the programs to run (names, blank-separated).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${VOR_BENCH_BUILD:-build/release}
rebuild=1
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
  build=$1
  rebuild=0
  shift
fi
[ "${1:-}" = "--" ] && shift
runs=${VOR_BENCH_RUNS:-3}

if [ "$rebuild" = 1 ]; then
  scripts/deps.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOR_TESTS=OFF -DVOR_BENCH=ON -DCMAKE_UNITY_BUILD=ON
  cmake --build "$build"
fi
[ -d "$build/bench" ] || { echo "no benchmark programs in $build/bench" >&2; exit 1; }

# The two processors that were idle longest over half a second.
idle_cpus() {
  local before after
  before=$(grep '^cpu[0-9]' /proc/stat)
  sleep 0.5
  after=$(grep '^cpu[0-9]' /proc/stat)
  paste <(echo "$before") <(echo "$after") |
    awk '{ n = NF / 2; print $(n + 5) + $(n + 6) - $5 - $6, substr($1, 4) }' |
    sort -k1,1nr -k2,2n | head -2 | awk '{ print $2 }' | sort -n | paste -sd,
}

wanted() {
  [ -z "${VOR_BENCH_ONLY:-}" ] && return 0
  local name
  for name in $VOR_BENCH_ONLY; do
    [ "$name" = "$1" ] && return 0
  done
  return 1
}

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for run in $(seq 1 "$runs"); do
  for b in "$build"/bench/*; do
    [ -f "$b" ] && [ -x "$b" ] || continue
    name=$(basename "$b")
    wanted "$name" || continue
    cpus=${VOR_BENCH_CPUS:-$(idle_cpus)}
    echo "== run $run: $name on processors $cpus"
    taskset -c "$cpus" "$b" --benchmark_out="$out/$name.$run.json" --benchmark_out_format=json "$@"
  done
done
python3 scripts/bench_table.py "$out"/*.json
