#!/bin/sh
# CPack's NSIS generator runs this in place of makensis. The installer must be built on the
# 64-bit stub: a 64-bit Windows without 32-bit support (a 64-bit-only Wine among them) runs the
# default 32-bit one as a no-op that reports success. CPack splits its extra makensis arguments
# at spaces, so the option that chooses the stub is given here.
#
# The installer records the time of each file it carries: CPack writes the page settings it
# reserves (NSIS.InstallOptions.ini) afresh for every package, beside the script, so they get
# the fixed time the staged files have (packaging/windows/FixedFileTimes.cmake).
for arg in "$@"; do
    case "$arg" in
    *.nsi)
        ini=$(dirname "$arg")/NSIS.InstallOptions.ini
        if [ -f "$ini" ]; then
            epoch=${SOURCE_DATE_EPOCH:-315619200}
            touch -d "@$epoch" "$ini"
        fi ;;
    esac
done
exec makensis "-XTarget amd64-unicode" "$@"
