#!/usr/bin/env python3
"""Writes the portable zip of the Windows package with nothing in it that depends on the build:
the entries in a fixed order (folders before what they hold, names by their bytes), every time
from SOURCE_DATE_EPOCH (in UTC), the permissions as 0644 and 0755 (0755 for folders and .exe
files), no owner and no extra fields.

    fixed-zip.py <staged folder> <zip> <epoch>

The zip holds the staged folder itself, by its name, as its one top folder. CPack's own zip
takes the order in which the file system lists each folder and the builder's user and group ids;
Python's zipfile lets each entry be written as stated.
"""
import os
import sys
import time
import zipfile


def main():
    staged, out, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
    # A zip holds times from 1980 on, as local date and time: UTC here.
    date_time = time.gmtime(max(epoch, 315619200))[:6]
    top = os.path.basename(os.path.normpath(staged))
    entries = []
    for root, dirs, files in os.walk(staged):
        rel = os.path.relpath(root, staged)
        prefix = top if rel == "." else top + "/" + rel.replace(os.sep, "/")
        entries.append((prefix + "/", None))
        for name in files:
            entries.append((prefix + "/" + name, os.path.join(root, name)))
    entries.sort(key=lambda entry: entry[0].encode())
    temporary = out + ".part"
    with zipfile.ZipFile(temporary, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for name, path in entries:
            info = zipfile.ZipInfo(name, date_time)
            info.create_system = 3  # Unix, so that the permissions below are read
            if path is None:
                info.external_attr = (0o40755 << 16) | 0x10
                archive.writestr(info, b"")
                continue
            mode = 0o755 if name.lower().endswith(".exe") else 0o644
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as data:
                archive.writestr(info, data.read())
    os.replace(temporary, out)


if __name__ == "__main__":
    main()
