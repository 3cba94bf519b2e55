#!/usr/bin/env bash
# Runs the screenshot benchmark of a release build on virtual screens of
# 1280 × 1024 and 3840 × 2160.
# usage: bench/ui/run-screen-grab-bench.sh [build folder, default build/rel]
set -euo pipefail
build=${1:-build/rel}
source "$(dirname "$0")/../support/bench-env.sh"
for screen in 1280x1024 3840x2160; do
  echo "== screen $screen"
  bench_display "$screen" "$build/bench/morlane_bench_ScreenGrabBench"
done
