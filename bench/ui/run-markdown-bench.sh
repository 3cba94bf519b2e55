#!/usr/bin/env bash
# Runs the reply-view benchmark of a release build under a virtual display.
# usage: bench/ui/run-markdown-bench.sh [build folder, default build/release]
set -euo pipefail
build=${1:-build/release}
# Chromium refuses its sandbox as root: only then does the benchmark's web
# view go without it.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/morlane_bench_MarkdownViewBench"
