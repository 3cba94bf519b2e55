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
./scripts/install-deps.sh

presses=${1:-20}
build=${MORLANE_BENCH_BUILD:-build/rel}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORLANE_BUILD_TESTS=OFF \
  -DMORLANE_BUILD_BENCH=ON -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build "$build" -j "${MORLANE_BENCH_JOBS:-3}" --target morlane morlane_portal_probe >/dev/null

# Chromium refuses its sandbox as root: only then do the program's web views
# go without it.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$PWD/$build/bench/morlane_portal_probe" --presses "$presses" "$PWD/$build/app/morlane"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
