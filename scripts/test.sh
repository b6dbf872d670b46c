#!/usr/bin/env bash
# Sets up a Debian 12 machine and runs every test once: the window's tests on the normal build, the
# engine's tests on the AddressSanitizer and UndefinedBehaviorSanitizer build, then a bounded fuzzing
# run of the archive extractor. Each build compiles only the tests it runs; the sanitizer build is
# unoptimised (-O0), which the sanitizers check as well and which compiles four times faster.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"

started=$SECONDS
stage() { echo "== $1 (at $((SECONDS - started)) s)"; }

stage "build"
scripts/build.sh build -DZORVANE_TESTS=window
stage "window tests"
ctest --test-dir build --output-on-failure -j 2

stage "sanitizer build"
scripts/build.sh build-asan -DZORVANE_SANITIZE=ON -DZORVANE_BUILD_APP=OFF -DZORVANE_TESTS=engine \
    -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1"
stage "engine tests, sanitized"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j 2

if [ -x scripts/fuzz-archive.sh ]; then
    stage "fuzzing the archive extractor"
    scripts/fuzz-archive.sh
fi
stage "done"
