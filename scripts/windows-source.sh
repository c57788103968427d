#!/usr/bin/env bash
# Writes the corresponding source of the Qt that the Windows packages carry, as the LGPL asks of
# whoever ships them, into one archive beside the packages:
#
#   scripts/windows-source.sh <folder>   writes <folder>/quarnel-clean-<version>-win64-qt-source.tar
#
# The archive holds the Debian source package the DLLs were built from (the qt6-base version of
# this machine's qt6-base-dev, which scripts/build-qt-mingw.sh builds and keys its cache by), that
# script and the toolchain file it builds with, and a README.txt with the steps to rebuild the
# DLLs. The Debian source files are already compressed, so the archive is a plain tar, with
# fixed names, order, owners and times.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/.." && pwd)
if [ $# -ne 1 ]; then
    echo "usage: $0 <folder>" >&2
    exit 2
fi
mkdir -p "$1"
out_dir=$(cd "$1" && pwd)

version=$(sed -n 's/^project(quarnel-clean VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || { echo "No project version in CMakeLists.txt" >&2; exit 1; }
qt_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
name=quarnel-clean-$version-win64-qt-source

"$here/build-qt-mingw.sh" --add-deb-src
# The packages carry the cached build of exactly this script and toolchain file (its key): the
# source written here is then what they were built from.
if ! "$here/build-qt-mingw.sh" --print-prefix >/dev/null 2>&1; then
    echo "warning: no cached Qt for this script and toolchain file; the source written is that of" \
         "the Qt the next Windows build makes" >&2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quarnel-windows-source.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/$name/debian-source" "$work/$name/build"
# apt checks the files against the signed archive's checksums.
(cd "$work/$name/debian-source" && apt-get source --download-only -qq "qt6-base=$qt_version")
cp "$source_dir/scripts/build-qt-mingw.sh" "$work/$name/build/"
cp "$source_dir/cmake/mingw-w64-x86_64.cmake" "$work/$name/build/"

cat >"$work/$name/README.txt" <<EOF
The corresponding source of the Qt DLLs in Quarnel clean $version for 64-bit Windows
(Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll and the Qt plugins in platforms\\ and styles\\).

debian-source/   the Debian source package qt6-base $qt_version, unmodified: its .dsc, the
                 upstream source (.orig.tar.xz) and Debian's changes (.debian.tar.xz)
build/           the two files that built the DLLs from it:
                 build-qt-mingw.sh        the build (the configure options are in it)
                 mingw-w64-x86_64.cmake   the CMake toolchain file for mingw-w64

To rebuild the DLLs, on Debian 12 with the packages qt6-base-dev (version $qt_version, for
the host tools), g++-mingw-w64-x86-64-posix, mingw-w64-tools, cmake, ninja-build, dpkg-dev:

  dpkg-source -x debian-source/qt6-base_*.dsc qtbase
  cmake -S qtbase -B build-qt -G Ninja \\
      -DCMAKE_TOOLCHAIN_FILE=\$PWD/build/mingw-w64-x86_64.cmake \\
      -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DCMAKE_INSTALL_PREFIX=\$PWD/qt \\
      -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \\
      <the -DQT_BUILD_* and -DFEATURE_* options of build/build-qt-mingw.sh>
  cmake --build build-qt && cmake --install build-qt

or place build-qt-mingw.sh in scripts/ and mingw-w64-x86_64.cmake in cmake/ of a Quarnel clean
source tree and run scripts/build-qt-mingw.sh there, which does the same. The DLLs in qt/bin and
qt/plugins then replace the ones beside quarnel-clean.exe, which loads them from its own folder.
EOF

epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || date +%s)}
tar -C "$work" --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner \
    --mode='u+rw,go+r,go-w' -cf "$work/$name.tar" "$name"
mv -f "$work/$name.tar" "$out_dir/$name.tar"
echo "$out_dir/$name.tar"
(cd "$work/$name" && find . -type f | LC_ALL=C sort | sed 's|^\./|  |')
