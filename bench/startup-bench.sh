#!/usr/bin/env bash
# Start-up of the desktop program, measured from outside on a virtual X
# display with a window manager, a tray host and a private keyring, as a
# desktop has:
#  - cold starts: exec to the panel mapped, ten times, and their median (the
#    first start makes the settings and database files, the others open them);
#  - the panel's hot key (Ctrl+Alt+Space through the X test extension) to the
#    panel mapped, twenty presses, their median and slowest;
#  - the processor time of the idle program over 60 s and the proportional
#    set size (PSS) of its process tree with one empty page.
#
# usage: bench/startup-bench.sh [cold runs]
#   targets: cold start under 500 ms, hot key under 50 ms, idle CPU near zero
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/support/bench-env.sh

runs=${1:-10}
build=${MORLANE_BENCH_BUILD:-build/rel}
bench_build "$build" -- morlane morlane_startup_probe

probe=$PWD/$build/bench/morlane_startup_probe
program=$PWD/$build/app/morlane
bench_desktop bash -c '
  set -euo pipefail
  times=()
  for i in $(seq 1 '"$runs"'); do
    line=$("'"$probe"'" --idle-seconds 1 "'"$program"'" 2>/dev/null | tail -n 1)
    echo "cold start $i: $line"
    times+=("$(sed -n "s/.*mapped_ms=\([0-9.]*\).*/\1/p" <<<"$line")")
  done
  printf "%s\n" "${times[@]}" | sort -n | awk "{ a[NR] = \$1 } END {
    m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
    printf \"median exec-to-panel-mapped: %.1f ms over %d starts\n\", m, NR }"
  echo "hot key and idle: $("'"$probe"'" --presses 20 --idle-seconds 60 "'"$program"'" 2>/dev/null | tail -n 1)"
'
