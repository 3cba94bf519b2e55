#!/usr/bin/env bash
# Runs the conversation page's benchmark of a release build under a virtual
# display, with the machine's load before and after (the figures depend on it).
# usage: bench/ui/run-conversation-bench.sh [build folder, default build/rel] [benchmark options]
set -euo pipefail
build=${1:-build/rel}
shift || true
# Chromium refuses its sandbox as root: only then do the reply views go
# without it.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
echo "load before: $(uptime)"
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/morlane_bench_ConversationPageBench" "$@"
echo "load after: $(uptime)"
