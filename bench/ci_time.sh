#!/usr/bin/env bash
# Times the CI command (.ci/run) as CI's smallest machine would run it: from a fresh clone, on two cores
# (taskset -c 0,1), without ccache. Prints the wall time, the processor time (user + system of every process
# it waited for) and the five slowest CTest entries. The figures mean something only on an otherwise idle
# machine.
# Usage: bench/ci_time.sh [revision, default HEAD]   (KEEP=1 keeps the clone; CORES=0,1 picks the cores)
set -euo pipefail
cd "$(dirname "$0")/.."

revision=$(git rev-parse "${1:-HEAD}")
cores=${CORES:-0,1}
work=$(mktemp -d "${TMPDIR:-/tmp}/vorlan-ci-time.XXXXXX")
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT

git clone --quiet --no-local --no-checkout . "$work/clone"
git -C "$work/clone" checkout --quiet --detach "$revision"
log="$work/run.log"
echo "ci_time: revision $revision on cores $cores, log $log"

set +e
TIMEFORMAT='%R %U %S'
{ time (cd "$work/clone" && CCACHE_DISABLE=1 taskset -c "$cores" .ci/run > "$log" 2>&1); } 2> "$work/times"
status=$?
set -e

read -r wall user system < "$work/times"
processor=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
minutes() { awk -v t="$1" 'BEGIN { printf "%.1f", t / 60 }'; }
echo "ci_time: .ci/run exit status $status"
echo "ci_time: wall time $(minutes "$wall") min (${wall} s)"
echo "ci_time: processor time $(minutes "$processor") min (user ${user} s, system ${system} s)"
echo "ci_time: slowest CTest entries:"
# "  12/300 Test  #40: shell_tests.MainWindowTest ......   Passed   41.20 sec"
grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$log" \
  | sed -E 's/^.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec.*$/\2 \1/' | sort -rn | head -n 5 \
  | while read -r seconds name; do printf '  %8.1f s  %s\n' "$seconds" "$name"; done
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log"
fi
exit "$status"
