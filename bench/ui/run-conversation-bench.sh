#!/usr/bin/env bash
# Runs the conversation page's benchmark of a release build under a virtual
# display, with the machine's load before and after (the figures depend on it).
# usage: bench/ui/run-conversation-bench.sh [build folder, default build/rel] [benchmark options]
set -euo pipefail
build=${1:-build/rel}
shift || true
source "$(dirname "$0")/../support/bench-env.sh"
bench_load before
bench_display "$build/bench/morlane_bench_ConversationPageBench" "$@"
bench_load after
