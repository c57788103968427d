#!/usr/bin/env bash
# Builds the Debian package from debian/ as a distribution builds it, with dpkg-buildpackage -us
# -uc -b, in a copy of the files git knows of (tracked, and untracked but not ignored, as they
# stand in the work tree, so uncommitted changes are built too; in a fresh clone, the commit)
# under <folder>/src. The package, its -dbgsym package, the .buildinfo and the .changes land in
# <folder>. The time stamps are the changelog's date, as in any Debian build. Before it, the
# source package (.dsc) is made from the same copy, with an upstream tarball of everything but
# debian/, so that lintian can look at the source too.
# Usage: build-deb.sh <folder> [dpkg-buildpackage option...]
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 <folder> [dpkg-buildpackage option...]" >&2
    exit 2
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
shift

rm -rf "$out/src"
rm -f "$out"/quarnel-clean_* "$out"/quarnel-clean-dbgsym_*
mkdir "$out/src"
"$source_dir/scripts/copy-work-tree.sh" "$source_dir" "$out/src"

cd "$out/src"
upstream=$(dpkg-parsechangelog -SVersion | sed 's/-[^-]*$//')
stamp=$(dpkg-parsechangelog -STimestamp)
rm -f "$out"/quarnel-clean_"$upstream".orig.tar.xz
tar -C "$out/src" --exclude=./debian --sort=name --mtime="@$stamp" --owner=0 --group=0 \
    --numeric-owner --transform="s|^\.|quarnel-clean-$upstream|" -cf - . |
    xz -9 >"$out/quarnel-clean_$upstream.orig.tar.xz"
(cd "$out" && dpkg-source -b src)
env -u SOURCE_DATE_EPOCH dpkg-buildpackage -us -uc -b -j"${CMAKE_BUILD_PARALLEL_LEVEL:-4}" "$@"
