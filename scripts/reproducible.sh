#!/usr/bin/env bash
# Builds the packages a second time, from the same files in another folder, and compares them
# byte for byte with the ones already built in this clone:
#
#   scripts/reproducible.sh windows   build-win/quarnel-clean-<version>-win64.zip and .exe
#   scripts/reproducible.sh deb       build-deb/quarnel-clean_<version>_<arch>.deb and its -dbgsym
#                                     package; the second build is made with nocheck (no tests
#                                     built or run), which must not change a byte either
#
# The copy holds the files git knows of (tracked, and untracked but not ignored) as they stand in
# the work tree, so uncommitted changes are built too (the Debian build makes its copy itself,
# scripts/build-deb.sh). The Windows build has the SOURCE_DATE_EPOCH the first one had (the last
# commit's time, unless it was set), reuses the cached Qt and builds no tests; the Debian build
# takes the changelog's date. On a difference the second packages are kept in
# <build folder>/second/ and what differs inside them is listed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/.." && pwd)
kind=${1:-}

case "$kind" in
    windows)
        build=build-win
        patterns=('quarnel-clean-*-win64.zip' 'quarnel-clean-*-win64.exe')
        made_by="make windows-package" ;;
    deb)
        build=build-deb
        patterns=('quarnel-clean_*.deb' 'quarnel-clean-dbgsym_*.deb')
        made_by="make package" ;;
    *)
        echo "usage: $0 windows|deb" >&2
        exit 2 ;;
esac

first=()
for pattern in "${patterns[@]}"; do
    # shellcheck disable=SC2206 # the pattern is meant to expand
    found=("$source_dir/$build"/$pattern)
    if [ ${#found[@]} -ne 1 ] || [ ! -f "${found[0]}" ]; then
        echo "No single $build/$pattern: run $made_by first" >&2
        exit 1
    fi
    first+=("${found[0]}")
done

copy=$(mktemp -d "${TMPDIR:-/tmp}/quarnel-reproducible.XXXXXX")
trap 'rm -rf "$copy"' EXIT
start=$(date +%s)
case "$kind" in
    windows)
        if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
            SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct)
        fi
        export SOURCE_DATE_EPOCH
        mkdir "$copy/src"
        "$here/copy-work-tree.sh" "$source_dir" "$copy/src"
        second_dir=$copy/src/$build
        echo "== the second build, in $copy/src (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
        (cd "$copy/src" &&
            cmake --preset windows -DBUILD_TESTING=OFF >/dev/null &&
            env -u SOURCE_DATE_EPOCH QT_RCC_SOURCE_DATE_OVERRIDE=1 cmake --build --preset windows &&
            cd build-win && TZ=UTC cpack >/dev/null) ;;
    deb)
        second_dir=$copy/$build
        echo "== the second build, in $second_dir/src"
        DEB_BUILD_OPTIONS=nocheck DEB_BUILD_PROFILES=nocheck \
            "$here/build-deb.sh" "$second_dir" >/dev/null ;;
esac
echo "built in $(($(date +%s) - start)) s"

failures=0
for file in "${first[@]}"; do
    name=$(basename "$file")
    second=$second_dir/$name
    if [ ! -f "$second" ]; then
        echo "FAIL: the second build made no $name" >&2
        failures=$((failures + 1))
        continue
    fi
    if cmp -s "$file" "$second"; then
        echo "same bytes: $name ($(stat -c %s "$file") bytes, sha256 $(sha256sum <"$file" | cut -c1-16))"
        continue
    fi
    failures=$((failures + 1))
    echo "FAIL: $name differs between $build/ and a second build" >&2
    cmp "$file" "$second" | head -n 1 >&2 || true
    mkdir -p "$source_dir/$build/second"
    cp "$second" "$source_dir/$build/second/"
    # What differs inside, where the package can be unpacked here.
    unpacked=$copy/unpacked
    mkdir -p "$unpacked/first" "$unpacked/second"
    case "$name" in
        *.zip)
            unzip -q "$file" -d "$unpacked/first"
            unzip -q "$second" -d "$unpacked/second"
            diff <(unzip -Zl "$file" | sed 1d) <(unzip -Zl "$second" | sed 1d) >&2 || true ;;
        *.deb)
            dpkg-deb -x "$file" "$unpacked/first"
            dpkg-deb -x "$second" "$unpacked/second"
            diff <(dpkg-deb -c "$file") <(dpkg-deb -c "$second") >&2 || true ;;
    esac
    diff -rq "$unpacked/first" "$unpacked/second" >&2 || true
    rm -rf "$unpacked"
    echo "the second build's $name is kept in $build/second/" >&2
done
[ "$failures" -eq 0 ] || exit 1
echo "reproducible: the second build gave the same bytes"
