#!/usr/bin/env bash
# Checks the Debian packages that dpkg-buildpackage built (make package): lintian at --pedantic
# reports nothing but the tags only a real upload can answer, and unpacked into a scratch root the
# package holds exactly the expected files, a stripped and hardened program that still carries
# its version note, valid metadata, and a program that keeps its files in the XDG folders; the
# -dbgsym package holds the program's debug symbols under its build id.
# Usage: check-package.sh <package.changes>
set -euo pipefail

if [ $# -ne 1 ] || [ ! -f "$1" ] || [[ "$1" != *.changes ]]; then
    echo "usage: $0 <package.changes>" >&2
    exit 2
fi
changes=$(realpath "$1")
folder=$(dirname "$changes")
version=$(sed -n 's/^Version: //p' "$changes")
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
deb=$folder/quarnel-clean_${version}_${arch}.deb
dbgsym=$folder/quarnel-clean-dbgsym_${version}_${arch}.deb
for file in "$deb" "$dbgsym"; do
    [ -f "$file" ] || { echo "$changes: no $(basename "$file") beside it" >&2; exit 2; }
done
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quarnel-package.XXXXXX")
# The clean-up runs confined to the scratch folder, as every removal in the tests does.
cleanup() {
    bwrap --ro-bind / / --dev /dev --proc /proc --bind "$scratch" "$scratch" \
        find "$scratch" -mindepth 1 -delete
    rmdir "$scratch"
}
trap cleanup EXIT

echo "== lintian"
# The binary packages and the source package beside them. Every tag at --pedantic fails, except
# those only a real upload can answer: the first upload of a package closes the bug that asked for
# it (an ITP), which has no number before then; a watch file and debian/upstream/metadata name
# where releases, the repository and the bug tracker are published, which is not settled yet.
upload_only=initial-upload-closes-no-bugs,debian-watch-file-is-missing
upload_only+=,upstream-metadata-file-is-missing
dsc=$folder/quarnel-clean_$version.dsc
[ -f "$dsc" ] || { echo "$changes: no $(basename "$dsc") beside it" >&2; exit 2; }
lintian_status=0
lintian_output=$(lintian --pedantic --display-info --display-experimental \
    --fail-on error,warning,info,pedantic --suppress-tags "$upload_only" "$changes" "$dsc" 2>&1) ||
    lintian_status=$?
grep -v 'running with root privileges' <<<"$lintian_output" || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports tags"

echo "== control"
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
suggests=$(dpkg-deb -f "$deb" Suggests)
echo "Version: $version"
echo "Depends: $depends"
echo "Recommends: $recommends"
echo "Suggests: $suggests"
# libqt6gui6 holds Qt's X platform plugin; qt6-wayland the Wayland one, which the program runs
# without (it prefers X); trash-cli the commands the manual page points to.
has() {
    grep -Eq "(^|, )$2( |,|$)" <<<"$1"
}
for dependency in fonts-liberation2 libqt6gui6 libqt6widgets6 libqt6svg6 libxcb1; do
    has "$depends" "$dependency" || fail "no dependency on $dependency"
done
has "$recommends" qt6-wayland || fail "qt6-wayland not recommended"
has "$suggests" trash-cli || fail "trash-cli not suggested"

echo "== files"
root=$scratch/root
mkdir "$root"
dpkg -x "$deb" "$root"
expected="usr/bin/quarnel-clean
usr/share/applications/org.example.quarnel.clean.desktop
usr/share/doc/quarnel-clean/changelog.Debian.gz
usr/share/doc/quarnel-clean/copyright
usr/share/icons/hicolor/128x128/apps/quarnel-clean.png
usr/share/icons/hicolor/16x16/apps/quarnel-clean.png
usr/share/icons/hicolor/24x24/apps/quarnel-clean.png
usr/share/icons/hicolor/256x256/apps/quarnel-clean.png
usr/share/icons/hicolor/32x32/apps/quarnel-clean.png
usr/share/icons/hicolor/48x48/apps/quarnel-clean.png
usr/share/icons/hicolor/64x64/apps/quarnel-clean.png
usr/share/icons/hicolor/scalable/apps/quarnel-clean.svg
usr/share/man/man1/quarnel-clean.1.gz
usr/share/metainfo/org.example.quarnel.clean.metainfo.xml"
actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)
echo "$actual"
[ "$actual" = "$expected" ] || fail "files differ from the expected list:
$(diff <(echo "$expected") <(echo "$actual") || true)"

echo "== icons"
# Each theme icon is a PNG of the size its folder names (width and height from the IHDR chunk).
for side in 16 24 32 48 64 128 256; do
    png=$root/usr/share/icons/hicolor/${side}x${side}/apps/quarnel-clean.png
    header=$(od -An -tx1 -N24 "$png" | tr -d ' \n')
    [ "${header:0:16}" = 89504e470d0a1a0a ] && [ "${header:24:8}" = 49484452 ] ||
        fail "$png is not a PNG"
    size="$((16#${header:32:8}))x$((16#${header:40:8}))"
    [ "$size" = "${side}x${side}" ] || fail "$png is $size, not ${side}x${side}"
done

echo "== program"
exe=$root/usr/bin/quarnel-clean
[ -x "$exe" ] || fail "program not executable"
sections=$(readelf -SW "$exe")
grep -q '\.symtab' <<<"$sections" && fail "program not stripped"
grep -q '\.note\.quarnel\.version' <<<"$sections" || fail "version note stripped"
readelf -lW "$exe" | grep -q GNU_RELRO || fail "no RELRO"
readelf -dW "$exe" | grep -q 'BIND_NOW' || fail "no BIND_NOW"
readelf -hW "$exe" | grep -q 'DYN (Position-Independent' || fail "not position-independent"
symbols=$(readelf -W --dyn-syms "$exe")
grep -q '__stack_chk_fail' <<<"$symbols" || fail "no stack protector"
grep -Eq '__[a-z]+_chk@' <<<"$symbols" || fail "no fortified functions"

echo "== debug symbols"
# The -dbgsym package holds usr/lib/debug/.build-id/<2 digits>/<rest>.debug for the program's
# build id, with the symbol table the program was stripped of.
build_id=$(readelf -nW "$exe" | sed -n 's/.*Build ID: *\([0-9a-f]*\).*/\1/p')
debug_file=usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
[ -n "$build_id" ] || fail "program has no build id"
dpkg-deb -x "$dbgsym" "$scratch/dbgsym"
[ -f "$scratch/dbgsym/$debug_file" ] || fail "no $debug_file in the -dbgsym package"
readelf -SW "$scratch/dbgsym/$debug_file" 2>/dev/null | grep -q '\.symtab' ||
    fail "$debug_file holds no symbols"
[ "$(dpkg-deb -f "$dbgsym" Depends)" = "quarnel-clean (= $version)" ] ||
    fail "-dbgsym package depends on: $(dpkg-deb -f "$dbgsym" Depends)"

echo "== metadata"
metainfo=$root/usr/share/metainfo/org.example.quarnel.clean.metainfo.xml
entry=$root/usr/share/applications/org.example.quarnel.clean.desktop
appstreamcli validate --no-net "$metainfo" || fail "AppStream metadata invalid"
# desktop-file-validate, with the one line that Debian 12's validator says of SingleMainWindow.
out=$(cmake -DENTRY="$entry" -P "$(dirname "$0")/ValidateDesktopEntry.cmake" 2>&1) ||
    fail "desktop entry: $out"
# The component id names the desktop entry, and the entry names the window class (the command's
# name) and the command.
id=$(sed -n 's|^ *<id>\(.*\)</id>$|\1|p' "$metainfo")
[ "$id" = org.example.quarnel.clean ] || fail "component id: $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the launchable is not the entry named after the component id"
grep -qx 'StartupWMClass=quarnel-clean' "$entry" || fail "desktop entry names no window class"
grep -qx 'Exec=quarnel-clean' "$entry" || fail "desktop entry does not run quarnel-clean"
tr -d '\n' <"$metainfo" | grep -Eq '<developer id="[a-z0-9.]+"> *<name>[^<]+</name> *</developer>' ||
    fail "no developer element with an id and a name"

echo "== manual page"
man1=$root/usr/share/man/man1/quarnel-clean.1.gz
gzip -t "$man1" || fail "manual page damaged"
zcat "$man1" | grep -q '^\.TH QUARNEL-CLEAN 1 ' || fail "manual page is not of section 1"
lint=$(zcat "$man1" | mandoc -Tlint -W all 2>&1) || fail "mandoc -Tlint: $lint"
[ -z "$lint" ] || fail "mandoc -Tlint: $lint"
# The page as it reads, its lines joined.
page=$(zcat "$man1" | mandoc -Tascii | col -b | tr -s ' \n' '  ')
for text in 'SEE ALSO' 'trash-list(1)' 'trash-restore(1)' 'OPTIONS' '-h, --help' '-v, --version' \
    'exits with status 2 without opening a display' '2 for an unknown option' \
    'Matching files are deleted for good; matching directories are moved to the' \
    'does not exist or is not a directory' 'root of the file system'; do
    grep -qF -- "$text" <<<"$page" || fail "manual page lacks: $text"
done
first=$(zcat "$root/usr/share/doc/quarnel-clean/changelog.Debian.gz" | head -n 1)
[ "$first" = "quarnel-clean ($version) unstable; urgency=medium" ] ||
    fail "changelog names another version: $first"
head -n 1 "$root/usr/share/doc/quarnel-clean/copyright" |
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "copyright file is not machine-readable"

echo "== options"
help=$(env -i PATH=/usr/bin:/bin "$exe" --help) || fail "--help ended with an error"
grep -q '^Usage: quarnel-clean \[-h | --help | -v | --version\]$' <<<"$help" || fail "--help: $help"
status=0
refused=$(env -i PATH=/usr/bin:/bin "$exe" --bogus 2>&1 >/dev/null) || status=$?
[ "$status" -eq 2 ] && grep -q "^quarnel-clean: unknown option '--bogus'$" <<<"$refused" ||
    fail "--bogus: status $status, $refused"
printed=$(env -i PATH=/usr/bin:/bin "$exe" --version) || fail "--version ended with an error"
[ "$printed" = "quarnel-clean $(dpkg-deb -f "$deb" Version | sed 's/-[^-]*$//')" ] ||
    fail "--version: $printed"

echo "== the installed program keeps its files in the XDG folders"
home=$scratch/home
mkdir -p "$home/config/quarnel-clean" "$home/state" "$home/runtime"
chmod 700 "$home/runtime"
printf '[Logging]\r\nLogToFile=1\r\n' >"$home/config/quarnel-clean/quarnel-clean.ini"
log=$home/state/quarnel-clean/quarnel-clean.log
# Started, and ended as a session ends it, inside the confinement, which the signal does not
# cross.
status=0
bwrap --ro-bind / / --dev /dev --proc /proc --bind "$scratch" "$scratch" \
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/config" \
    XDG_STATE_HOME="$home/state" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen \
    bash -c '"$1" & program=$!
             for _ in $(seq 200); do
                 grep -q "Application started" "$2" 2>/dev/null && break
                 sleep 0.05
             done
             kill -TERM "$program"
             wait "$program"' run "$exe" "$log" || status=$?
[ "$status" -eq 0 ] || fail "program ended with status $status"
grep -q 'Application started' "$log" 2>/dev/null || fail "no log line in $log"
grep -q 'AppPositionX=' "$home/config/quarnel-clean/quarnel-clean.ini" ||
    fail "settings not stored in the XDG folder"
[ "$(ls "$root/usr/bin")" = quarnel-clean ] || fail "files beside the installed program"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "package checks passed"
