#!/bin/sh
# Usage: run_in_home.sh <program> [argument ...]
# Runs a test program with an empty folder of its own as HOME, TMPDIR and XDG_RUNTIME_DIR, removed afterwards:
# the suites of one program run side by side, and what one leaves in the home, the temporary or the runtime
# folder must meet neither another nor the next run. The folder's path stays short, as local socket names are
# made under XDG_RUNTIME_DIR.
folder=$(mktemp -d "/tmp/vortest.XXXXXX") || exit 1
trap 'rm -rf "$folder"' EXIT
trap 'exit 143' TERM INT HUP
HOME=$folder TMPDIR=$folder XDG_RUNTIME_DIR=$folder "$@"
