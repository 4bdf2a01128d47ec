#!/usr/bin/env bash
# Holds the C++ lines a change touches to .clang-format. The tree is not all of one style yet, so the lines a
# change leaves alone (and files it only moves) are not held to it. The change is everything since the branch
# left main, committed or not; VOR_FORMAT_BASE names another base. Prints what clang-format would make of the
# touched lines and fails when that differs.
set -euo pipefail
cd "$(dirname "$0")/.."

base=${VOR_FORMAT_BASE:-$(git merge-base HEAD main 2>/dev/null || git rev-parse HEAD)}
changes=$(git diff -U0 -M --no-color "$base" -- '*.cpp' '*.h' | clang-format-diff -p1)
if [ -n "$changes" ]; then
  printf '%s\n' "$changes"
  echo "The lines above are not in the tree's style (.clang-format); clang-format-diff -p1 -i mends them." >&2
  exit 1
fi
