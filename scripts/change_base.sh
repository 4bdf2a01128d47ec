#!/usr/bin/env bash
# Prints the commit a change is measured from, for the checks of the lines and files it touches (committed or
# not): VOR_CHANGE_BASE when set (CI may name the last commit it passed); on a branch, where it left main; on
# main itself, or a commit main holds, the commit before HEAD, so that the last change is checked there too (a
# merge's first parent: everything it brought in). Fails when there is no such commit (a clone of one commit).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -n "${VOR_CHANGE_BASE:-}" ]; then
  git rev-parse --verify --quiet "${VOR_CHANGE_BASE}^{commit}" || {
    echo "change_base: VOR_CHANGE_BASE=$VOR_CHANGE_BASE names no commit" >&2
    exit 1
  }
  exit 0
fi

head=$(git rev-parse HEAD)
main=$(git rev-parse --verify --quiet main || git rev-parse --verify --quiet origin/main || true)
if [ -n "$main" ]; then
  base=$(git merge-base HEAD "$main" || true)
  if [ -n "$base" ] && [ "$base" != "$head" ]; then
    echo "$base"
    exit 0
  fi
fi
git rev-parse --verify --quiet 'HEAD~1^{commit}' || {
  echo "change_base: HEAD has no parent to compare with; fetch more history or set VOR_CHANGE_BASE" >&2
  exit 1
}
