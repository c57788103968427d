#!/usr/bin/env bash
# scripts/wine-sandbox.sh <build dir> <command> [<argument>...]
#
# Runs the command (ctest --preset windows, say) with everything Wine does confined: under
# bubblewrap the machine is read-only except the build directory, which holds the Wine prefix and
# the tests' trees, and a scratch /tmp of the run's own. wineserver, which performs a Wine
# program's deletions, is started inside, and everything started inside ends with the command.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 <build dir> <command> [<argument>...]" >&2; exit 2; }
build=$(cd "$1" && pwd -P)
shift
# One sandbox at a time per build: a second wineserver on the same prefix would undo the first's
# registry.
exec 9>"$build/.wine-sandbox.lock"
flock 9
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qc-wine.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Inside, the build's Wine (wine-run) starts the server and Wine's services first, and makes the
# prefix on a first run, before the command's programs run side by side; afterwards it ends the
# server.
# The scratch /tmp first: the source tree and the build are bound after it, so that a clone under
# /tmp stays visible inside.
bwrap --ro-bind / / --dev /dev --proc /proc \
    --bind "$scratch" /tmp --ro-bind "$PWD" "$PWD" --bind "$build" "$build" \
    --unshare-pid --die-with-parent \
    --setenv QC_WINE_SANDBOX 1 --setenv TMPDIR /tmp \
    --chdir "$PWD" \
    -- /bin/sh -c '
        wine=$0/wine-run
        [ -x "$wine" ] || exec "$@"
        "$wine" hostname.exe </dev/null >/dev/null 2>&1
        status=0
        "$@" || status=$?
        # The server keeps the registry in memory: ended in its own way it writes it back, where
        # the end of the sandbox would kill it.
        "$wine" --end-server
        exit $status' "$build" "$@"
