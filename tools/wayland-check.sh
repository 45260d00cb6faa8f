#!/bin/sh
# Runs the desktop program on Qt's Wayland platform under a headless Weston:
# the desktop tests (keys by position, full screen, the Zapper's pointer,
# dialogs, signals...), then the program itself on the demo, ended by
# SIGTERM, which must exit 0 and write Quivela.cfg.
#   tools/wayland-check.sh [BUILD_DIRECTORY]   (default: build)
set -eu
build=$(cd "${1:-build}" && pwd)
runtime=$(mktemp -d)
chmod 700 "$runtime"
weston_pid=
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null || true
    rm -rf "$runtime"
}
trap cleanup EXIT

XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket=quivela-wayland --idle-time=0 \
    --width=1280 --height=1024 >"$runtime/weston.log" 2>&1 &
weston_pid=$!
tries=0
while [ ! -S "$runtime/quivela-wayland" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ] || ! kill -0 "$weston_pid" 2>/dev/null; then
        echo "wayland-check: weston did not start" >&2
        cat "$runtime/weston.log" >&2
        exit 1
    fi
    sleep 0.1
done

export XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=quivela-wayland QT_QPA_PLATFORM=wayland SDL_AUDIODRIVER=dummy
unset DISPLAY

# The tests of dialog positions skip themselves there: a Wayland client
# cannot place its windows.
timeout 900 "$build/tests/desktop/quivela_desktop_tests"

scratch="$runtime/program"
mkdir "$scratch"
(cd "$scratch" && exec "$build/src/shell/quivela" "$build/resources/demo/quivela-demo.nes") &
program_pid=$!
# SIGTERM once the program catches it (its handler comes first at start-up),
# then a few seconds of running.
tries=0
until grep -q '^SigCgt:.*[4567cdef]...$' "/proc/$program_pid/status" 2>/dev/null; do
    tries=$((tries + 1))
    if [ $tries -gt 300 ] || ! kill -0 "$program_pid" 2>/dev/null; then
        echo "wayland-check: quivela did not start" >&2
        exit 1
    fi
    sleep 0.1
done
sleep 2
kill -TERM "$program_pid"
tries=0
while kill -0 "$program_pid" 2>/dev/null; do
    tries=$((tries + 1))
    if [ $tries -gt 300 ]; then
        echo "wayland-check: quivela still runs 30 s after SIGTERM" >&2
        exit 1
    fi
    sleep 0.1
done
status=0
wait "$program_pid" || status=$?
program_pid=
if [ "$status" -ne 0 ] || [ ! -s "$scratch/Quivela.cfg" ]; then
    echo "wayland-check: quivela did not end cleanly on SIGTERM (status $status)" >&2
    exit 1
fi
echo "wayland-check: passed"
