#!/usr/bin/env bash
# Start-up of the desktop program: starts the release build of morlane ten
# times on a virtual X display (with a window manager and a private keyring,
# as a desktop has) and reports each time from exec to its window mapped,
# their median, and the program's proportional set size (PSS) once it has
# idled for a few seconds after start.
#
# usage: bench/startup-bench.sh [runs]   (target: median under 500 ms)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

runs=${1:-10}
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORLANE_BUILD_TESTS=OFF \
  -DMORLANE_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target morlane morlane_startup_probe >/dev/null

probe=$PWD/$build/bench/morlane_startup_probe
program=$PWD/$build/app/morlane
xvfb-run -a -s "-screen 0 1280x1024x24" scripts/test-desktop.sh bash -c '
  set -euo pipefail
  times=()
  for i in $(seq 1 '"$runs"'); do
    # The first start creates the settings and database files, as on a new
    # desktop; the others open them.
    line=$("'"$probe"'" 3 "'"$program"'" 2>/dev/null | tail -n 1)
    echo "start $i: $line"
    times+=("$(sed -n "s/.*mapped_ms=\([0-9.]*\).*/\1/p" <<<"$line")")
  done
  printf "%s\n" "${times[@]}" | sort -n | awk "{ a[NR] = \$1 } END {
    m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
    printf \"median exec-to-mapped-window: %.1f ms over %d starts\n\", m, NR }"
'
