#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) and runs each one: first over its
# committed seeds in fuzz/seeds/<target>/ and what earlier runs found, then fuzzing from a fixed seed for the
# given time. A crash or a leak, in the seeds or found now, fails the script; the input that caused it is kept
# in build/fuzz/crashes/.
# Usage: fuzz/run.sh [seconds per target, default 5] [target ...]   (targets: build/fuzz/targets.txt)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-5}
shift || true
out=build/fuzz
CC=clang CXX=clang++ cmake -S fuzz -B "$out" -G Ninja > /dev/null
cmake --build "$out" -j"${FUZZ_JOBS:-$(( $(nproc) < 3 ? $(nproc) : 3 ))}"

# The targets that read files allocate stream buffers for every input; with AddressSanitizer's default 256 MB
# quarantine each one lands on fresh pages, which cost them three quarters of their time. A use after free
# within an input is still caught.
export ASAN_OPTIONS="quarantine_size_mb=16${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < "$out/targets.txt"
fi
mkdir -p "$out/crashes" "$out/logs"
failed=()
for name in "${targets[@]}"; do
  mkdir -p "$out/corpus/$name"
  log="$out/logs/$name.log"
  # New inputs go into the first folder (build/), never into the committed seeds.
  if "$out/${name}_fuzz" -seed=1 -max_total_time="$seconds" -timeout=10 -close_fd_mask=1 \
      -artifact_prefix="$out/crashes/$name-" "$out/corpus/$name" "fuzz/seeds/$name" > "$log" 2>&1; then
    echo "fuzz: $name ok ($(grep -Eo 'Done [0-9]+ runs' "$log" || echo 'no run count'))"
  else
    echo "fuzz: $name FAILED, see $log"
    tail -n 40 "$log"
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}"
  exit 1
fi
