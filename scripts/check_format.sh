#!/usr/bin/env bash
# Holds the C++ lines a change touches to .clang-format. The tree is not all of one style yet, so the lines a
# change leaves alone (and files it only moves) are not held to it. The change is everything since
# scripts/change_base.sh's commit, committed or not: on a branch since it left main, on main the last commit.
# Prints what clang-format would make of the touched lines and fails when that differs.
set -euo pipefail
cd "$(dirname "$0")/.."

base=$(scripts/change_base.sh)
echo "check_format: the lines changed since $(git log -1 --format='%h %s' "$base")"
changes=$(git diff -U0 -M --no-color "$base" -- '*.cpp' '*.h' | clang-format-diff -p1)
if [ -n "$changes" ]; then
  printf '%s\n' "$changes"
  echo "The lines above are not in the tree's style (.clang-format); clang-format-diff -p1 -i mends them." >&2
  exit 1
fi
