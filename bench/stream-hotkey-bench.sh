#!/usr/bin/env bash
# The panel's hot key while a reply streams fast, measured from outside on
# the real program on a virtual X display with a window manager, a tray host
# and a private keyring: the probe's own AI server streams the reply at the
# chosen rate and the hot key puts the panel away and calls it up again
# throughout, each call-up timed to the panel mapped.
#
# usage: bench/stream-hotkey-bench.sh [chunks per second, default 40000] [seconds, default 8]
#   target: call-up under 50 ms p99 at 40,000 chunks a second
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/support/bench-env.sh

rate=${1:-40000}
seconds=${2:-8}
build=${MORLANE_BENCH_BUILD:-build/rel}
bench_build "$build" -- morlane morlane_stream_hotkey_probe

bench_load before
bench_desktop "$PWD/$build/bench/morlane_stream_hotkey_probe" --rate "$rate" --seconds "$seconds" \
  "$PWD/$build/app/morlane"
bench_load after
