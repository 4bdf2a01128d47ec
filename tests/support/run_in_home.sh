#!/bin/sh
# Usage: run_in_home.sh <program> [argument ...]
# Runs a test program with an empty folder of its own as HOME and TMPDIR, removed afterwards: the suites of
# one program run side by side, and what one leaves in the home or the temporary folder must meet neither
# another nor the next run. The folder's path stays short, as local socket names are made under TMPDIR.
folder=$(mktemp -d "/tmp/vortest.XXXXXX") || exit 1
trap 'rm -rf "$folder"' EXIT
trap 'exit 143' TERM INT HUP
HOME=$folder TMPDIR=$folder "$@"
