#!/bin/sh
# tests/app/with-display.sh <command> [<argument>...]
#
# Runs the command on an X display of its own (Xvfb, 1024 x 768, the number chosen by the
# server), which ends with it; the exit status is the command's. For the Windows tests that need
# real windows, which Wine shows only on a display.
set -eu
dir=$(mktemp -d "${TMPDIR:-/tmp}/qc-display.XXXXXX")
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$dir/number" >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true; rm -rf "$dir"' EXIT
# The server writes its number once it accepts clients: within 20 s, or it did not start.
tries=0
until grep -q . "$dir/number" 2>/dev/null; do
    tries=$((tries + 1))
    if [ $tries -gt 200 ] || ! kill -0 $server 2>/dev/null; then
        echo "with-display.sh: Xvfb did not start" >&2
        exit 1
    fi
    sleep 0.1
done
DISPLAY=:$(head -n 1 "$dir/number")
export DISPLAY
status=0
"$@" || status=$?
exit $status
