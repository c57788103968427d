#!/usr/bin/python3
# Prints the texts of a Windows executable's version resource, one NAME=VALUE a line, as
# Explorer's Properties, Details shows them; nothing for a file that has none.
import sys

import pefile

pe = pefile.PE(sys.argv[1])
for info in getattr(pe, "FileInfo", []):
    for entry in info:
        for table in getattr(entry, "StringTable", []):
            for name, value in table.entries.items():
                print(f"{name.decode()}={value.decode()}")
