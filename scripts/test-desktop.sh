#!/usr/bin/env bash
# Runs a command on a throw-away desktop session inside the current X display
# (start it under `xvfb-run -a -s "-screen 0 1280x1024x24 -noreset"`): a window
# manager (openbox), a tray host (trayer), a private D-Bus session with its
# own unlocked secret service (gnome-keyring), and HOME and the XDG folders in
# a temporary folder, so nothing touches the developer's own settings, keyring
# or documents. Everything started here is stopped by its process id when the
# command ends; the command's exit status is this script's.
#
# usage: xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" scripts/test-desktop.sh <command> [args...]
set -euo pipefail

[ $# -gt 0 ] || { echo "usage: test-desktop.sh <command> [args...]" >&2; exit 2; }
[ -n "${DISPLAY:-}" ] || { echo "test-desktop: no X display (run it under xvfb-run)" >&2; exit 2; }

# The web engine cannot start its sandbox as root, and the program never runs
# it without one. As root, the whole desktop and the command run as an
# ordinary user instead, in a user namespace of their own, as users run the
# program: files of the calling user are this user's there.
if [ "$(id -u)" -eq 0 ]; then
    # The engine's sandbox makes a namespace of its own inside this one.
    if ! unshare --user --map-user=1000 --map-group=1000 unshare --user true 2>/dev/null; then
        echo "test-desktop: as root the tests run as an ordinary user in a user namespace," \
            "and this system does not allow one (unshare --user)" >&2
        exit 2
    fi
    exec unshare --user --map-user=1000 --map-group=1000 "$0" "$@"
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/morlane-desktop.XXXXXX")
pids=()

stop_all() {
    # Last started, first stopped; each by the id it was started with.
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
    done
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$root"
}
trap stop_all EXIT

# Polls `test` every 50 ms for at most `seconds`; fails with `what` otherwise.
wait_for() {  # seconds what test...
    local seconds=$1 what=$2
    shift 2
    local tries=$((seconds * 20))
    until "$@" >/dev/null 2>&1; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || { echo "test-desktop: $what did not start" >&2; return 1; }
        sleep 0.05
    done
}

export HOME=$root/home
export XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data XDG_CACHE_HOME=$root/cache
export XDG_STATE_HOME=$root/state XDG_RUNTIME_DIR=$root/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset XDG_CONFIG_DIRS XDG_DATA_DIRS XDG_CURRENT_DESKTOP XDG_SESSION_TYPE

# A private session bus; its address comes back on a pipe once it listens.
mkfifo "$root/bus-address"
dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus" \
    --print-address=3 3>"$root/bus-address" 2>"$root/bus.log" &
pids+=($!)
read -r DBUS_SESSION_BUS_ADDRESS <"$root/bus-address"
export DBUS_SESSION_BUS_ADDRESS

# The secret service. "--unlock" reads the login keyring's password from
# standard input: one empty line creates and unlocks it (no input at all
# creates no keyring, and every write would then wait for a prompt).
printf '\n' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
pids+=($!)
wait_for 30 "the secret service" dbus-send --session --print-reply --dest=org.freedesktop.DBus \
    /org/freedesktop/DBus org.freedesktop.DBus.GetNameOwner string:org.freedesktop.secrets

# A window manager and a tray host on the given display.
start_desktop() {  # display
    DISPLAY=$1 openbox --sm-disable >/dev/null 2>&1 &
    pids+=($!)
    wait_for 30 "the window manager on $1" \
        sh -c "DISPLAY=$1 xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"
    DISPLAY=$1 trayer --edge top --align right --widthtype request --height 24 \
        --SetDockType true --transparent false >/dev/null 2>&1 &
    pids+=($!)
}
start_desktop "$DISPLAY"

# A second display for the tests that need the keyboard focus or a quiet
# screen (the window manager gives the focus to every new window, so the
# other tests' windows would take it from them at random). Those tests run
# one at a time and move to this display themselves (MORLANE_FOCUS_DISPLAY).
mkfifo "$root/focus-display"
# -noreset: an X server with no clients left resets, and a window manager
# connecting during that reset is turned away; the readiness polls below
# connect and leave before it is up.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$root/focus-display" \
    >"$root/focus-xvfb.log" 2>&1 &
pids+=($!)
read -r focus_number <"$root/focus-display"
export MORLANE_FOCUS_DISPLAY=":$focus_number"
start_desktop "$MORLANE_FOCUS_DISPLAY"

export MORLANE_TEST_DESKTOP=1

set +e
"$@"
status=$?
set -e
exit "$status"
