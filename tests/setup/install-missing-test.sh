#!/usr/bin/env bash
# scripts/install-missing.sh against stand-ins for id, dpkg-query, sudo and apt-get on a PATH of
# their own: what it runs, with which environment, and what it prints where it cannot install.
# The stand-in sudo resets the environment as the real one does, so a DEBIAN_FRONTEND set before
# it does not reach apt-get. Usage: install-missing-test.sh <install-missing.sh>
set -euo pipefail

script=$(realpath "$1")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qc-install-missing.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The tools the script may run besides the stand-ins, and nothing else (no real sudo).
tools=$scratch/tools
mkdir "$tools"
for tool in bash env grep cat; do
    ln -s "$(command -v "$tool")" "$tools/$tool"
done
# dpkg-query: the packages named in $INSTALLED are installed.
cat >"$tools/dpkg-query" <<'STUB'
#!/bin/bash
for p in $INSTALLED; do [ "$p" = "${@: -1}" ] && { echo 'install ok installed'; exit 0; }; done
exit 1
STUB
cat >"$tools/id" <<'STUB'
#!/bin/bash
echo "$FAKE_UID"
STUB
# apt-get: notes its arguments, its user and the DEBIAN_FRONTEND it was given.
cat >"$tools/apt-get" <<'STUB'
#!/bin/bash
echo "apt-get $* as ${AS:-caller} frontend=${DEBIAN_FRONTEND:-unset}" >>"$LOG"
STUB
# sudo: -n true succeeds only with $SUDO_NOPASSWD; -v (asking for a password) fails; a command
# runs with the environment reset.
cat >"$tools/sudo" <<'STUB'
#!/bin/bash
case "$1" in
    -n) [ -n "${SUDO_NOPASSWD:-}" ]; exit ;;
    -v) echo "sudo -v" >>"$LOG"; exit 1 ;;
esac
exec env -i PATH="$PATH" LOG="$LOG" AS=root "$@"
STUB
# Only the stand-ins: a chmod through the links would change the real tools.
chmod +x "$tools/dpkg-query" "$tools/id" "$tools/apt-get" "$tools/sudo"

# run <case> <env>...: runs the script on the packages a b c with stdin not a terminal; leaves
# its status, output and the stand-ins' log in $status, $out and $log.
run() {
    local name=$1
    shift
    : >"$scratch/$name.log"
    status=0
    out=$(env -i PATH="$tools" LOG="$scratch/$name.log" DEBIAN_FRONTEND=noninteractive "$@" \
        "$tools/bash" "$script" a b c </dev/null 2>&1) || status=$?
    log=$(cat "$scratch/$name.log")
}

run nothing-missing INSTALLED="a b c" FAKE_UID=1000
[ "$status" -eq 0 ] && [ -z "$log" ] && [ -z "$out" ] || fail "nothing missing: $status, $out, $log"

run as-root INSTALLED="b" FAKE_UID=0
[ "$status" -eq 0 ] || fail "as root: status $status: $out"
[ "$log" = "apt-get -o DPkg::Lock::Timeout=900 update -qq as caller frontend=noninteractive
apt-get -o DPkg::Lock::Timeout=900 install -y -qq a c as caller frontend=noninteractive" ] ||
    fail "as root, apt-get ran as: $log"

run sudo-without-password INSTALLED="" FAKE_UID=1000 SUDO_NOPASSWD=1
[ "$status" -eq 0 ] || fail "through sudo: status $status: $out"
[ "$log" = "apt-get -o DPkg::Lock::Timeout=900 update -qq as root frontend=noninteractive
apt-get -o DPkg::Lock::Timeout=900 install -y -qq a b c as root frontend=noninteractive" ] ||
    fail "through sudo, apt-get ran as: $log"

# A password is needed and there is no terminal to ask on: the line to run, and no apt-get.
run sudo-needs-password INSTALLED="a" FAKE_UID=1000
[ "$status" -eq 1 ] || fail "sudo needs a password: status $status"
[ -z "$log" ] || fail "sudo needs a password, yet it ran: $log"
grep -qx 'Run as root: apt-get update && apt-get install -y b c' <<<"$out" ||
    fail "sudo needs a password, printed: $out"

rm "$tools/sudo"
run no-sudo INSTALLED="" FAKE_UID=1000
[ "$status" -eq 1 ] && [ -z "$log" ] || fail "no sudo: status $status, $log"
grep -qx 'Run as root: apt-get update && apt-get install -y a b c' <<<"$out" ||
    fail "no sudo, printed: $out"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "install-missing checks passed"
