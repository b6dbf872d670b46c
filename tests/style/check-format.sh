#!/usr/bin/env bash
# Every C++ source of the tree is formatted as .clang-format says (clang-format 14, Debian 12's).
# Exits 77 (skipped) where that formatter is not installed.
set -euo pipefail
root=$1
formatter=$(command -v clang-format-14 || true)
if [ -z "$formatter" ]; then
    echo "clang-format-14 is not installed: format not checked" >&2
    exit 77
fi
cd "$root"
find src tools tests bench -name '*.cpp' -o -name '*.h' | sort | xargs "$formatter" --dry-run --Werror
