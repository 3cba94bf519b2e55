#!/usr/bin/env bash
# Runs the reply-view benchmark of a release build under a virtual display.
# usage: bench/ui/run-markdown-bench.sh [build folder, default build/release]
set -euo pipefail
build=${1:-build/release}
source "$(dirname "$0")/../support/bench-env.sh"
bench_display "$build/bench/morlane_bench_MarkdownViewBench"
