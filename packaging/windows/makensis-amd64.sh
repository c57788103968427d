#!/bin/sh
# CPack's NSIS generator runs this in place of makensis. The installer must be built on the
# 64-bit stub: a 64-bit Windows without 32-bit support (a 64-bit-only Wine among them) runs the
# default 32-bit one as a no-op that reports success. CPack splits its extra makensis arguments
# at spaces, so the option that chooses the stub is given here.
exec makensis "-XTarget amd64-unicode" "$@"
