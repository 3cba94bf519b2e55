# shellcheck shell=bash
# What the benchmark scripts (bench/*.sh, bench/ui/*.sh) do before they
# measure, sourced by each:
#   bench_build FOLDER [OPTION...] -- TARGET...
#                                             the packages the build needs,
#                                             then a release tree in FOLDER,
#                                             with the benchmarks and without
#                                             the tests, configured (OPTIONs
#                                             are added) and TARGETs built
#   bench_display [WxH] COMMAND...            COMMAND on a virtual X screen
#                                             (1280x1024 unless given)
#   bench_desktop COMMAND...                  COMMAND on a throw-away test
#                                             desktop: a virtual X screen, a
#                                             window manager, a tray host and a
#                                             private keyring
#   bench_load WHEN                           the machine's load averages, as
#                                             the figures depend on them
# MORLANE_BENCH_JOBS sets how many compile jobs a build runs (3 unless set).
#
# The program's web views keep their sandbox, which cannot start as root: as
# root, what runs on a screen runs as an ordinary user in a user namespace of
# its own (scripts/test-desktop.sh does the same for the desktop).
as_ordinary_user=()
if [ "$(id -u)" -eq 0 ]; then as_ordinary_user=(unshare --user --map-user=1000 --map-group=1000); fi

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

bench_build() {
  "$bench_root/scripts/install-deps.sh"
  local folder=$1
  shift
  local options=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    options+=("$1")
    shift
  done
  [ "${1:-}" = "--" ] && shift
  # ccache makes a bench's second build quick; a machine without it builds
  # from scratch.
  if command -v ccache >/dev/null; then
    options=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache "${options[@]}")
  fi
  local log
  log=$(mktemp)
  # Quiet when it works; the whole output when it does not.
  if ! { cmake -S "$bench_root" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DMORLANE_BUILD_TESTS=OFF -DMORLANE_BUILD_BENCH=ON "${options[@]}" &&
    cmake --build "$folder" -j "${MORLANE_BENCH_JOBS:-3}" --target "$@"; } >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "building $* in $folder failed" >&2
    return 1
  fi
  rm -f "$log"
}

bench_display() {
  local screen=1280x1024
  if [[ ${1:-} =~ ^[0-9]+x[0-9]+$ ]]; then
    screen=$1
    shift
  fi
  xvfb-run -a -s "-screen 0 ${screen}x24 -noreset" "${as_ordinary_user[@]}" "$@"
}

bench_desktop() {
  bench_display "$bench_root/scripts/test-desktop.sh" "$@"
}

bench_load() {
  echo "load $1: $(cut -d' ' -f1-3 /proc/loadavg)"
}
