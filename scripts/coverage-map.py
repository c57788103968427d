#!/usr/bin/env python3
"""The map of what the tests reach, from gcovr's JSON report: line and branch coverage per folder
of the program, then every function that no test entered, by file.

Usage: coverage-map.py <gcovr.json>

gcovr reports per file; the summary per folder, and the list of functions with a count of zero,
are added up here from its report.
"""
import json
import subprocess
import sys
from collections import defaultdict


def demangled(names):
    """The names as C++ spells them (c++filt); gcov reports the linker's."""
    if not names:
        return []
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True,
                         check=True).stdout
    return out.splitlines()


def main(path):
    with open(path, encoding="utf-8") as report:
        files = json.load(report)["files"]
    totals = defaultdict(lambda: [0, 0, 0, 0])  # lines, lines hit, branches, branches taken
    unentered = defaultdict(list)
    for entry in files:
        name = entry["file"]
        folder = name.split("/", 1)[0] if "/" in name else "."
        lines = [line for line in entry["lines"] if not line.get("gcovr/noncode")]
        t = totals[folder]
        t[0] += len(lines)
        t[1] += sum(1 for line in lines if line["count"] > 0)
        for line in lines:
            for branch in line.get("branches", []):
                t[2] += 1
                t[3] += 1 if branch["count"] > 0 else 0
        for function in entry.get("functions", []):
            if function["execution_count"] == 0:
                unentered[name].append((function["lineno"], function["name"]))

    def percent(hit, total):
        return f"{100.0 * hit / total:5.1f}%" if total else "    -"

    print(f"{'folder':<10} {'lines':>13} {'':>6}  {'branches':>13} {'':>6}")
    all_t = [0, 0, 0, 0]
    for folder in sorted(totals):
        t = totals[folder]
        all_t = [a + b for a, b in zip(all_t, t)]
        print(f"{folder:<10} {t[1]:>6}/{t[0]:<6} {percent(t[1], t[0])}  "
              f"{t[3]:>6}/{t[2]:<6} {percent(t[3], t[2])}")
    print(f"{'all':<10} {all_t[1]:>6}/{all_t[0]:<6} {percent(all_t[1], all_t[0])}  "
          f"{all_t[3]:>6}/{all_t[2]:<6} {percent(all_t[3], all_t[2])}")
    print()
    count = sum(len(v) for v in unentered.values())
    print(f"functions no test enters: {count}")
    for name in sorted(unentered):
        functions = sorted(set(unentered[name]))
        for (lineno, _), readable in zip(functions, demangled([f for _, f in functions])):
            print(f"  {name}:{lineno}: {readable}")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
