#!/usr/bin/env bash
# Installs those of the named Debian packages that are missing: as root directly, otherwise
# through sudo. sudo is asked first whether it can work without a password (sudo -n); where it
# cannot, it asks for the password when there is a terminal to ask on. Where there is no sudo, no
# terminal, or sudo refuses, the one apt-get line to run as root is printed instead, and the
# script fails. DEBIAN_FRONTEND goes to apt-get through env, since sudo drops the caller's
# environment. Usage: install-missing.sh <package>...
set -euo pipefail

missing=()
for package in "$@"; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" = 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1 &&
    { sudo -n true 2>/dev/null || { [ -t 0 ] && sudo -v; }; }; then
    as_root=(sudo)
else
    echo "Run as root: apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
fi
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900)
"${apt[@]}" update -qq
"${apt[@]}" install -y -qq "${missing[@]}"
