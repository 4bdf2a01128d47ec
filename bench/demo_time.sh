#!/usr/bin/env bash
# Times the README's demo command (scripts/run.sh --demo) from a fresh clone without ccache: from the start to
# the moment both demo programs are signed in (the scripted server tells the first the second came online).
# Prints the wall time and the slowest build steps of the clone's .ninja_log. Needs a
# display (DISPLAY, or QT_QPA_PLATFORM=offscreen); the figures mean something only on an otherwise idle
# machine.
# Usage: bench/demo_time.sh [revision, default HEAD]   (KEEP=1 keeps the clone; CORES=0-7 picks the cores)
set -euo pipefail
cd "$(dirname "$0")/.."

revision=$(git rev-parse "${1:-HEAD}")
cores=${CORES:-0-$(($(nproc) - 1))}
work=$(mktemp -d "${TMPDIR:-/tmp}/vorlan-demo-time.XXXXXX")
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT

git clone --quiet --no-local --no-checkout . "$work/clone"
git -C "$work/clone" checkout --quiet --detach "$revision"
echo "demo_time: revision $revision on cores $cores, log $work/run.log"

start=$(date +%s.%N)
(cd "$work/clone" && CCACHE_DISABLE=1 exec taskset -c "$cores" bash scripts/run.sh --demo --home "$work/demo") \
  > "$work/run.log" 2>&1 &
demo=$!
until grep -qE '^PRESENCE [0-9]+ online' "$work/demo/server.log" 2> /dev/null; do
  if ! kill -0 "$demo" 2> /dev/null; then
    tail -n 60 "$work/run.log"
    exit 1
  fi
  sleep 1
done
end=$(date +%s.%N)
# run.sh ends as the demo itself, whose Ctrl-C ends its programs and servers.
kill -INT "$demo"
wait "$demo" || true
echo "demo_time: two signed-in windows after $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f min (%.0f s)", (b - a) / 60, b - a }')"
echo "demo_time: slowest build steps:"
awk -F'\t' '!/^#/ { printf "  %8.1f s  %s\n", ($2 - $1) / 1000, $4 }' "$work/clone/build/release/.ninja_log" \
  | sort -rn | head -n 10
