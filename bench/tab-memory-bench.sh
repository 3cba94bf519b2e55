#!/usr/bin/env bash
# Memory that comes back: the proportional set size (PSS) of the desktop
# program's whole process tree (the program, the web engine's zygotes and
# renderers, summed from /proc/*/smaps_rollup) measured from outside on a
# throw-away test desktop, at one tab with a short reply, at twenty tabs with
# a short reply each (from a loopback server), and back at one tab some
# seconds after closing the other nineteen; three runs.
#
# usage: bench/tab-memory-bench.sh [runs] [settle seconds]
#   targets: twenty tabs within 1.3x of one tab; back within 10 % of one tab
# The first tab's close button is clicked at MORLANE_TAB_CLOSE_AT (x,y in the
# panel; the default fits the test desktop's fonts).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/support/bench-env.sh

runs=${1:-3}
settle=${2:-5}
build=${MORLANE_BENCH_BUILD:-build/rel}
close_at=${MORLANE_TAB_CLOSE_AT:-129,17}
bench_build "$build" -- morlane morlane_tab_memory_probe

probe=$PWD/$build/bench/morlane_tab_memory_probe
program=$PWD/$build/app/morlane
bench_load before
for run in $(seq 1 "$runs"); do
    # A new user each run: a desktop of its own.
    # The per-process lines first (which process holds what), then the
    # figures.
    output=$(bench_desktop "$probe" --settle-seconds "$settle" --close-at "$close_at" \
        "$program" 2>/dev/null)
    echo "$output" | head -n -1 | sed "s/^/  /"
    echo "run $run: $(echo "$output" | tail -n 1)"
done
bench_load after
