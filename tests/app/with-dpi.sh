#!/bin/sh
# tests/app/with-dpi.sh <dots per inch> <wine-run> <program> [<argument>...]
#
# Runs the Windows program under Wine at another resolution than the prefix's 96 dots per inch:
# the user's LogPixels set for the run and removed afterwards, however it ends. The prefix is
# shared, so CTest runs such a test alone (RUN_SERIAL).
set -eu
dpi=$1
wine=$2
shift 2
key='HKCU\Control Panel\Desktop'
"$wine" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
trap '"$wine" reg delete "$key" /v LogPixels /f >/dev/null 2>&1 || true' EXIT
status=0
"$wine" "$@" || status=$?
exit $status
