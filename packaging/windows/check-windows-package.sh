#!/usr/bin/env bash
# Checks the Windows installer and the portable zip under Wine, in a fresh Wine prefix of the
# check's own: the installer installs silently into Program Files with its Start-menu shortcut
# and its Apps & features entry, the installed program starts and closes and keeps its INI file
# in %LOCALAPPDATA%\quarnel-clean, the uninstaller removes everything it installed and nothing of
# the user's; the zip's program, unpacked into a folder of its own, runs without any search path
# set and keeps its INI file beside it. The installer's and the uninstaller's wizards, gone
# through with every page's default taken (by wizard-probe.exe, which the Windows build makes),
# show the wizard's name alone as every page's title, and the Finish page's "Run Quarnel clean"
# starts the installed program. Prints the sizes of the installer and the zip.
#
# Usage: check-windows-package.sh <quarnel-clean-<version>-win64.exe> <...-win64.zip>
#            <wizard-probe.exe>
#
# Wine performs deletions in wineserver: the whole run (wine, wineserver, the X server it draws
# on) happens inside bubblewrap, with the machine read-only but for the scratch folder, a /tmp
# and a network of the run's own, and ends with it.
set -euo pipefail

if [ "${1:-}" != --inside ]; then
    if [ $# -ne 3 ] || [ ! -f "$1" ] || [ ! -f "$2" ] || [ ! -f "$3" ]; then
        echo "usage: $0 <installer.exe> <portable.zip> <wizard-probe.exe>" >&2
        exit 2
    fi
    installer=$(realpath "$1")
    zip=$(realpath "$2")
    probe=$(realpath "$3")
    echo "== sizes"
    for artifact in "$installer" "$zip"; do
        printf '%s: %s bytes (%s)\n' "$(basename "$artifact")" "$(stat -c %s "$artifact")" \
            "$(du -h --apparent-size "$artifact" | cut -f1)"
    done
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/quarnel-windows-package.XXXXXX")
    sandbox() {
        bwrap --ro-bind / / --dev /dev --proc /proc --tmpfs /tmp \
            --bind "$scratch" "$scratch" \
            --unshare-pid --unshare-net --die-with-parent \
            --setenv HOME "$scratch/home" --setenv TMPDIR /tmp \
            -- "$@"
    }
    # The clean-up runs confined to the scratch folder, as every removal in the tests does.
    cleanup() {
        sandbox find "$scratch" -mindepth 1 -delete || true
        rmdir "$scratch" || true
    }
    trap cleanup EXIT
    mkdir "$scratch/home" "$scratch/artifacts"
    # Copies, so that artifacts and this script anywhere (under /tmp too, which the sandbox has
    # of its own: a clone there, say) are seen inside.
    cp "$installer" "$zip" "$probe" "$scratch/artifacts/"
    cp "$(realpath "$0")" "$scratch/check-windows-package.sh"
    cp "$(dirname "$(realpath "$0")")/version-texts.py" "$scratch/version-texts.py"
    sandbox "$scratch/check-windows-package.sh" --inside "$scratch" \
        "$scratch/artifacts/$(basename "$installer")" \
        "$scratch/artifacts/$(basename "$zip")" "$scratch/artifacts/$(basename "$probe")"
    exit
fi

# Inside the sandbox.
scratch=$2
installer=$3
zip=$4
probe=$5
version=$(basename "$installer" | sed -n 's/^quarnel-clean-\(.*\)-win64\.exe$/\1/p')
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

export WINEPREFIX=$scratch/prefix
export WINEDEBUG=-all
# No Mono or Gecko download for a new prefix.
export WINEDLLOVERRIDES='mscoree,mshtml='
export LANG=C.UTF-8
unset LC_ALL WINEPATH QT_QPA_PLATFORM

# The X server of this run (its network is the run's own, so display 0 is free).
Xvfb :0 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=:0
for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done
xdpyinfo >/dev/null 2>&1 || { echo "FAIL: no X server" >&2; exit 1; }

echo "== a fresh Wine prefix"
timeout 300 wine wineboot --init >/dev/null 2>&1 || fail "wineboot failed"
wineserver -w

# A Windows path in this prefix as a path here.
unix_path() {
    winepath -u "$1" 2>/dev/null
}
local_app_data=$(unix_path "$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')")
program_files=$(unix_path 'C:\Program Files')
programs=$(unix_path "$(wine cmd /c 'echo %ProgramData%' 2>/dev/null | tr -d '\r')")/Microsoft/Windows/Start\ Menu/Programs
[ -d "$local_app_data" ] && [ -d "$program_files" ] || fail "prefix lacks its folders"

# The program's main window once one shows, within 60 s and while the process $1 (when given)
# runs; nothing when none does.
main_window() {
    local pid=${1:-} window
    for _ in $(seq 600); do
        window=$(xdotool search --onlyvisible --name '^Quarnel project cleaner$' 2>/dev/null |
            head -n 1)
        [ -n "$window" ] && echo "$window" && return 0
        [ -z "$pid" ] || kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
}

# Starts the program, waits for its main window, asks it to close as a user would (WM_CLOSE:
# taskkill without /F) and waits for its end; fails unless it ends by itself with status 0.
run_and_close() {
    local exe=$1 window status=0 pid
    wine "$exe" >/dev/null 2>&1 &
    pid=$!
    window=$(main_window "$pid")
    if [ -z "$window" ]; then
        fail "$exe: no main window"
        kill "$pid" 2>/dev/null || true
        wait "$pid" || true
        return
    fi
    wine taskkill /IM quarnel-clean.exe >/dev/null 2>&1 || fail "taskkill failed"
    for _ in $(seq 300); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        fail "$exe: still running after WM_CLOSE"
        kill "$pid" 2>/dev/null || true
    fi
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "$exe: ended with status $status"
}

# The files of the zip's folder: what the installer must install too.
zip_files=$(unzip -Z1 "$zip" | grep -v '/$' | sed 's|^[^/]*/||' | LC_ALL=C sort)
echo "$zip_files" | grep -qx quarnel-clean.exe || fail "zip holds no quarnel-clean.exe"

echo "== notices"
# Every DLL shipped is named in the notice file, and every licence text it names is shipped.
notices=$(unzip -p "$zip" '*/THIRD-PARTY-NOTICES.txt' 2>/dev/null | tr -d '\r')
[ -n "$notices" ] || fail "zip holds no THIRD-PARTY-NOTICES.txt"
echo "$zip_files" | grep -qx LICENSE.txt || fail "zip holds no LICENSE.txt"
while IFS= read -r dll; do
    windows_name=${dll//\//\\}
    grep -qiF -- "$windows_name" <<<"$notices" || fail "$dll is not named in THIRD-PARTY-NOTICES.txt"
done < <(echo "$zip_files" | grep -i '\.dll$')
named=$(grep -o 'licenses\\[A-Za-z0-9._-]*\.txt' <<<"$notices" | sed 's|\\|/|' | LC_ALL=C sort -u)
[ -n "$named" ] || fail "THIRD-PARTY-NOTICES.txt names no licence text"
for text in $named; do
    echo "$zip_files" | grep -qxF "$text" || fail "$text is named in the notices but not shipped"
done
echo "$(echo "$zip_files" | grep -ci '\.dll$') DLLs named, licence texts: $(echo $named)"

echo "== version resources"
# Explorer's Details of the installer name the program's product, version and company.
unzip -p "$zip" '*/quarnel-clean.exe' >"$scratch/program.exe"
version_texts() {
    "$scratch/version-texts.py" "$1" | tr -d '\r' | grep -E '^(ProductName|ProductVersion|CompanyName|LegalCopyright)='
}
installer_texts=$(version_texts "$installer")
echo "$installer_texts"
[ -n "$installer_texts" ] || fail "the installer has no version resource"
[ "$installer_texts" = "$(version_texts "$scratch/program.exe")" ] ||
    fail "the installer's version texts differ from the program's:
$(diff <(version_texts "$scratch/program.exe") <(echo "$installer_texts") || true)"

echo "== install (/S)"
timeout 300 wine "$installer" /S >/dev/null 2>&1 || fail "installer ended with status $?"
wineserver -w
dir="$program_files/Quarnel clean"
installed=$(cd "$dir" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
echo "$installed"
expected=$(printf '%s\nUninstall.exe\n' "$zip_files" | LC_ALL=C sort)
[ "$installed" = "$expected" ] || fail "installed files differ from the zip's and the uninstaller:
$(diff <(echo "$expected") <(echo "$installed") || true)"

echo "== Start menu"
shortcut="$programs/Quarnel clean/Quarnel clean.lnk"
ls "$programs/Quarnel clean" 2>/dev/null || true
[ -f "$shortcut" ] || fail "no shortcut $shortcut"
# A shell link holds its target's path as text.
grep -aq 'Quarnel clean\\quarnel-clean.exe' "$shortcut" 2>/dev/null ||
    fail "the shortcut does not point at the installed program"

echo "== Apps & features"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quarnel clean'
entry=$(wine reg query "$key" 2>/dev/null | tr -d '\r') || fail "no uninstall entry $key"
echo "$entry"
value() {
    awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^  */, ""); print }' <<<"$entry"
}
type_of() {
    awk -v name="$1" '$1 == name { print $2 }' <<<"$entry"
}
# Windows reads these two as DWORDs.
for flag in NoModify NoRepair; do
    [ "$(type_of $flag)" = REG_DWORD ] && [ "$(value $flag)" = 0x1 ] ||
        fail "$flag: $(type_of $flag) $(value $flag)"
done
[ "$(value DisplayName)" = "Quarnel clean" ] || fail "DisplayName: $(value DisplayName)"
[ "$(value DisplayVersion)" = "$version" ] || fail "DisplayVersion: $(value DisplayVersion)"
[ -n "$(value Publisher)" ] || fail "no Publisher"
[ "$(value UninstallString)" = '"C:\Program Files\Quarnel clean\Uninstall.exe"' ] ||
    fail "UninstallString: $(value UninstallString)"
[ "$(value DisplayIcon)" = 'C:\Program Files\Quarnel clean\quarnel-clean.exe' ] ||
    fail "DisplayIcon: $(value DisplayIcon)"
size_kib=$(value EstimatedSize)
installed_kib=$(du -sk "$dir" | cut -f1)
if [[ "$size_kib" =~ ^0x[0-9a-fA-F]+$ ]]; then
    size_kib=$((size_kib))
    # Within a tenth of what du counts (it rounds every file up to a block).
    [ $((size_kib * 10)) -ge $((installed_kib * 9)) ] &&
        [ $((size_kib * 10)) -le $((installed_kib * 11)) ] ||
        fail "EstimatedSize $size_kib KiB, installed $installed_kib KiB"
else
    fail "EstimatedSize: $size_kib"
fi

echo "== the installed program"
run_and_close 'C:\Program Files\Quarnel clean\quarnel-clean.exe'
ini="$local_app_data/quarnel-clean/quarnel-clean.ini"
grep -q 'AppPositionX=' "$ini" 2>/dev/null && echo "settings stored in %LOCALAPPDATA%\\quarnel-clean" ||
    fail "no settings in $ini"
ls "$dir"/*.ini "$dir"/*.log 2>/dev/null && fail "files written beside the installed program"

echo "== an upgrade while the program runs"
# The installed program is started, then the installer (or uninstaller) given by the arguments
# runs: it must close the program through its main window, which stores its settings on the way
# (the INI is removed first, so that its return shows the store), and go on.
while_running() {
    local what=$1 running window status=0
    shift
    rm -f "$ini"
    wine 'C:\Program Files\Quarnel clean\quarnel-clean.exe' >/dev/null 2>&1 &
    running=$!
    window=$(main_window "$running")
    [ -n "$window" ] || fail "$what: the installed program shows no main window"
    timeout 300 wine "$@" >/dev/null 2>&1 || fail "$what ended with status $?"
    # The server ends with the last program: with the uninstaller's copy of itself, and with the
    # program, unless that was left running.
    timeout 60 wineserver -w || true
    if kill -0 "$running" 2>/dev/null; then
        fail "$what: the program still runs"
        kill "$running" 2>/dev/null || true
    fi
    wait "$running" || status=$?
    [ "$status" -eq 0 ] || fail "$what: the program ended with status $status"
    grep -q 'AppPositionX=' "$ini" 2>/dev/null || fail "$what: the program stored no settings"
}
# Without the entry's UninstallString the older version is not removed first, so that only the
# installer's own step can close the program (the uninstaller's is tried below).
wine reg delete "$key" /v UninstallString /f >/dev/null 2>&1 || fail "could not clear UninstallString"
while_running "the upgrade" "$installer" /S
upgraded=$(cd "$dir" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$upgraded" = "$expected" ] || fail "files after the upgrade differ:
$(diff <(echo "$expected") <(echo "$upgraded") || true)"

echo "== uninstall (/S)"
# A log file of the user's beside the settings: the uninstaller must leave both.
user_log="$local_app_data/quarnel-clean/quarnel-clean.log"
mkdir -p "$(dirname "$user_log")"
echo "a line of the user's" >>"$user_log"
# The uninstaller runs a copy of itself from the temporary folder; wineserver -w waits for it.
# The program it closes stores its settings, which the uninstaller must leave.
while_running "the uninstaller" "$dir/Uninstall.exe" /S
[ ! -e "$dir" ] || fail "left behind: $(cd "$dir" && find . | sed 's|^\./||' | tr '\n' ' ')"
[ ! -e "$programs/Quarnel clean" ] || fail "Start-menu folder left behind"
wine reg query "$key" >/dev/null 2>&1 && fail "uninstall entry left behind"
[ -f "$user_log" ] || fail "the uninstaller removed the user's log file"
[ -f "$ini" ] || fail "the uninstaller removed the user's settings"

echo "== the wizards"
# Starts the command $3... and goes through the wizard it shows, titled $1, with the probe; checks
# that every page's title is $1 alone and that there were at least $2 pages.
go_through() {
    local title=$1 pages pages_seen status=0 run
    shift
    local least=$1
    shift
    wine "$@" >/dev/null 2>&1 &
    run=$!
    pages=$(timeout 240 wine "$probe" "$title" 2>&1 | tr -d '\r') || fail "$title: $pages"
    wait "$run" || status=$?
    [ "$status" -eq 0 ] || fail "$title: ended with status $status"
    echo "$pages"
    pages_seen=$(grep -c '^page ' <<<"$pages" || true)
    [ "$pages_seen" -ge "$least" ] || fail "$title: $pages_seen pages, not $least or more"
    grep '^page ' <<<"$pages" | grep -vq " title \"$title\"\$" &&
        fail "$title: a page's title is not \"$title\" alone"
    return 0
}
rm -f "$ini"
# Welcome, licence, folder, Start-menu folder, the files, Finish.
go_through "Quarnel clean Setup" 6 "$installer"
# The program "Run Quarnel clean" started (through the shell, so not a child of this script) is
# closed as a user closes it.
if [ -n "$(main_window)" ]; then
    wine taskkill /IM quarnel-clean.exe >/dev/null 2>&1 || fail "taskkill failed"
    for _ in $(seq 300); do
        xdotool search --onlyvisible --name '^Quarnel project cleaner$' >/dev/null 2>&1 || break
        sleep 0.1
    done
    xdotool search --onlyvisible --name '^Quarnel project cleaner$' >/dev/null 2>&1 &&
        fail "the program the Finish page started did not close"
    timeout 60 wineserver -w || true
    grep -q 'AppPositionX=' "$ini" 2>/dev/null ||
        fail "the program the Finish page started stored no settings"
else
    fail "the Finish page's \"Run Quarnel clean\" started no program"
fi
# The confirmation and the removal of the files.
go_through "Quarnel clean Uninstall" 2 "$dir/Uninstall.exe"
timeout 60 wineserver -w || true
[ ! -e "$dir" ] || fail "the uninstaller's wizard left $dir behind"

echo "== the portable zip"
portable=$scratch/portable
mkdir "$portable"
(cd "$portable" && unzip -q "$zip")
folder=$(find "$portable" -mindepth 1 -maxdepth 1 -type d)
[ "$(echo "$folder" | wc -l)" -eq 1 ] || fail "the zip holds more than one folder"
echo "unpacked into $folder"
rm -rf "$(dirname "$ini")"
run_and_close "$folder/quarnel-clean.exe"
grep -q 'AppPositionX=' "$folder/quarnel-clean.ini" 2>/dev/null &&
    echo "settings stored beside the portable program" ||
    fail "no settings beside the portable program"
[ ! -e "$(dirname "$ini")" ] || fail "the portable program wrote into $(dirname "$ini")"

wineserver -k || true
if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "Windows package checks passed"
