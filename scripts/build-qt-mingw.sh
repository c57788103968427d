#!/usr/bin/env bash
# Qt 6 (Core, Gui, Widgets) and GoogleTest for 64-bit Windows, cross-built with mingw-w64 from
# Debian's own sources into a cache outside the clone:
#
#   ${XDG_CACHE_HOME:-$HOME/.cache}/quarnel-clean/qt-<key>
#
# The key is a hash of this script, the toolchain file and the versions of the packages the
# build uses, so a change to any of them builds afresh and an unchanged machine reuses the cache.
# The build runs in a temporary folder beside the cache entry, which is renamed into place only
# once it is complete; a lock lets a second caller wait for the first one's build.
#
#   scripts/build-qt-mingw.sh                 build when missing, print the prefix
#   scripts/build-qt-mingw.sh --print-prefix  print the prefix; fail when it is not built
#   scripts/build-qt-mingw.sh --add-deb-src   only make the qt6-base source known to apt
#
# The source comes from a deb-src entry derived from the machine's own apt sources (the same
# URIs, suites and components); the Qt version is the host's qt6-base-dev, whose moc, rcc and uic
# the cross build runs.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/.." && pwd)
toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/quarnel-clean

# What the cached build depends on besides this script and the toolchain file.
key_packages=(qt6-base-dev qt6-base-dev-tools g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
              binutils-mingw-w64-x86-64 googletest cmake ninja-build)

run_root() {
    if [ "$(id -u)" = 0 ]; then "$@"
    elif command -v sudo >/dev/null 2>&1; then sudo "$@"
    else echo "Run as root: $*" >&2; return 1; fi
}

versions() {
    for p in "${key_packages[@]}"; do
        dpkg-query -W -f='${Package} ${Version}\n' "$p" 2>/dev/null || echo "$p missing"
    done
}

key=$( { sha256sum < "$0"; sha256sum < "$toolchain"; versions; } | sha256sum | cut -c1-16)
prefix=$cache_root/qt-$key

# A deb-src twin of each deb entry in the deb822 sources file: written once, beside it.
add_deb_src() {
    if [ -n "$(apt-cache showsrc qt6-base 2>/dev/null)" ]; then
        return 0
    fi
    local sources=/etc/apt/sources.list.d/debian.sources
    local target=/etc/apt/sources.list.d/quarnel-clean-deb-src.sources
    [ -r "$sources" ] || { echo "No $sources to derive a deb-src entry from" >&2; return 1; }
    local entry
    entry=$(awk '
        /^[[:space:]]*#/ { next }
        /^[[:space:]]*$/ { if (n) print ""; n = 0; next }
        /^Types:/ { print "Types: deb-src"; n++; next }
        { print; n++ }
        END { if (n) print "" }' "$sources")
    printf '%s\n' "$entry" | run_root tee "$target" >/dev/null
    run_root apt-get -o DPkg::Lock::Timeout=900 update -qq
}

case "${1:-}" in
    --print-prefix)
        if [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
            echo "$prefix"; exit 0
        fi
        echo "No cross-built Qt at $prefix: run scripts/build-qt-mingw.sh (or make windows)" >&2
        exit 1 ;;
    --add-deb-src)
        add_deb_src; exit 0 ;;
    "") ;;
    *) echo "usage: $0 [--print-prefix | --add-deb-src]" >&2; exit 2 ;;
esac

mkdir -p "$cache_root"
exec 9>"$cache_root/qt-$key.lock"
flock 9
if [ -d "$prefix" ]; then
    echo "$prefix"
    exit 0
fi

add_deb_src

work=$(mktemp -d "$cache_root/tmp.qt-$key.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "Building Qt and GoogleTest for mingw-w64 in $work" >&2

# Qt's qt.toolchain.cmake records the toolchain file's absolute path: the cache keeps its own copy.
toolchain_copy=$prefix.toolchain.cmake
cp "$toolchain" "$work/toolchain.cmake"
mv -f "$work/toolchain.cmake" "$toolchain_copy"

qt_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
(cd "$work" && apt-get source --download-only -qq "qt6-base=$qt_version" >&2)
dpkg-source -x "$work"/qt6-base_*.dsc "$work/qtbase" >&2

dest=$work/dest
cmake -S "$work/qtbase" -B "$work/build-qt" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain_copy" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_tabletevent=OFF \
    -DFEATURE_opengl=ON -DFEATURE_opengl_desktop=ON >&2
cmake --build "$work/build-qt" >&2
DESTDIR=$dest cmake --install "$work/build-qt" >&2

cmake -S /usr/src/googletest -B "$work/build-gtest" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain_copy" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" >&2
cmake --build "$work/build-gtest" >&2
DESTDIR=$dest cmake --install "$work/build-gtest" >&2

versions > "$dest$prefix/quarnel-clean-build.txt"
mv "$dest$prefix" "$prefix"
echo "$prefix"
