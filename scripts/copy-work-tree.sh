#!/usr/bin/env bash
# Copies the files git knows of in the clone <source> (tracked, and untracked but not ignored, as
# they stand in the work tree, so uncommitted changes go too; a tracked file deleted there is left
# out) into the existing folder <dest>, under their paths. The one copy the package builds
# (build-deb.sh) and the second build that checks them (reproducible.sh) both start from.
# Usage: copy-work-tree.sh <source> <dest>
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 <source> <dest>" >&2
    exit 2
fi
source_dir=$1
dest=$2

(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard) |
    while IFS= read -r -d '' file; do
        if [ -e "$source_dir/$file" ]; then
            printf '%s\0' "$file"
        fi
    done |
    tar -C "$source_dir" --null -T - -cf - | tar -C "$dest" -xf -
