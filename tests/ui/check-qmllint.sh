#!/usr/bin/env bash
# Every QML file of the window passes Qt's linter against the module's own types, with no warning.
set -uo pipefail
build=$1
output=$(cmake --build "$build" --target zorvane_ui_qmllint 2>&1)
status=$?
if [ $status -ne 0 ] || grep -q '^Warning' <<<"$output"; then
    grep -A3 '^Warning' <<<"$output" || echo "$output"
    exit 1
fi
