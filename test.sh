#!/usr/bin/env bash
# Installs what is missing, builds the tests with the sanitizers and runs them all.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

build=build/test
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORLANE_SANITIZE=ON -DMORLANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"

# A sanitizer finding is a failure, never a warning.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300
