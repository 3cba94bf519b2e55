#!/usr/bin/env bash
# The panel's hot key on a Wayland session: the program runs in a headless
# weston with XWayland and binds its shortcuts at a stand-in for the desktop
# portal on a private bus; each press is the portal's Activated signal, timed
# to the panel mapped on XWayland. Twenty presses, their median and slowest.
#
# usage: bench/portal-hotkey-bench.sh [presses]
#   target: under 50 ms, as the X11 hot key
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/support/bench-env.sh

presses=${1:-20}
build=${MORLANE_BENCH_BUILD:-build/rel}
bench_build "$build" -- morlane morlane_portal_probe

bench_load before
"$PWD/$build/bench/morlane_portal_probe" --presses "$presses" "$PWD/$build/app/morlane"
bench_load after
