#!/usr/bin/env python3
"""The coverage gate: reads gcovr's JSON report of the program's code and
fails when a line or branch of any of its rooms is neither executed nor
marked, or when a room is missing from the report (a filter gone wrong
would otherwise pass by measuring nothing).

A mark is one of gcovr's exclusion comments, GCOVR_EXCL_LINE,
GCOVR_EXCL_BR_LINE, GCOVR_EXCL_START / GCOVR_EXCL_STOP or
GCOVR_EXCL_BR_START / GCOVR_EXCL_BR_STOP, and every one but a STOP carries its
reason on the same line, after one of the kinds below and a colon:

    if (n < 0) return;  // GCOVR_EXCL_BR_LINE broken kernel: write(2) to a pipe never returns below -1

Prints the summary per room, the marks grouped by kind, then each line and
branch left over as file:line, so that whoever added it can act on it."""
import argparse
import collections
import json
import os
import re
import sys

KINDS = {
    "unreachable": "unreachable by construction",
    "other platform": "compiled for another platform or C library only",
    "signal death": "a death by a signal, which no build can record",
    "broken kernel": "a defensive branch that only a broken kernel could take",
    "unrecorded": "reached only under limits that libgcov needs itself",
}
MARK = re.compile(r"GCOVR_EXCL_(LINE|BR_LINE|START|STOP|BR_START|BR_STOP)\b(.*)")
REASON = re.compile(r"\s+(%s):\s*(\S.{8,})" % "|".join(re.escape(k) for k in KINDS))
PROGRAM_DIRS = ("check", "text_io", "run", "storage", "failures", "json", "lot", "platform")


def room_of(path):
    return path.split("/", 1)[0]


def read_marks(root):
    """Every mark in the program's sources: (kind, file, line, text), and the faulty ones."""
    marks, faults = [], []
    for top in PROGRAM_DIRS:
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="surrogateescape") as source:
                    for number, text in enumerate(source, 1):
                        for found in MARK.finditer(text):
                            if found.group(1).endswith("STOP"):
                                continue
                            reason = REASON.match(found.group(2))
                            if reason is None:
                                faults.append("%s:%d: a mark without its kind and reason (%s)"
                                              % (rel, number, ", ".join(KINDS)))
                                continue
                            marks.append((reason.group(1), rel, number, reason.group(2).strip()))
    return marks, faults


VIEW = re.compile(r"^[^/]+/rooms/[^/]+/(.*)$")


def merged_files(report):
    """The report's files by source name: a header seen through a room's view
    (<build>/rooms/<room>/<room>/...) is the source file it links to, its
    counts merged with those of the other names it goes by."""
    files = {}
    for entry in report["files"]:
        view = VIEW.match(entry["file"])
        path = view.group(1) if view else entry["file"]
        lines, functions = files.setdefault(path, ({}, {}))
        for line in entry["lines"]:
            seen = lines.get(line["line_number"])
            if seen is None:
                lines[line["line_number"]] = dict(line, branches=[dict(b) for b in line.get("branches", [])])
                continue
            seen["count"] = max(seen["count"], line["count"])
            seen["gcovr/excluded"] = seen.get("gcovr/excluded") or line.get("gcovr/excluded")
            for index, branch in enumerate(line.get("branches", [])):
                if index < len(seen["branches"]):
                    seen["branches"][index]["count"] = max(seen["branches"][index]["count"], branch["count"])
        for function in entry.get("functions", []):
            key = (function.get("lineno"), function["name"])
            seen = functions.setdefault(key, dict(function))
            seen["execution_count"] = max(seen["execution_count"], function["execution_count"])
    return [{"file": path, "lines": [lines[n] for n in sorted(lines)], "functions": list(functions.values())}
            for path, (lines, functions) in sorted(files.items())]


def measure(report):
    """Per room: [lines hit, lines, functions hit, functions, branches hit, branches], and the gaps."""
    rooms = collections.defaultdict(lambda: [0] * 6)
    gaps = collections.defaultdict(list)
    for entry in merged_files(report):
        path = entry["file"]
        figures = rooms[room_of(path)]
        for line in entry["lines"]:
            if line.get("gcovr/noncode") or line.get("gcovr/excluded"):
                continue
            figures[1] += 1
            if line["count"] > 0:
                figures[0] += 1
            else:
                gaps[room_of(path)].append("%s:%d: line never executed" % (path, line["line_number"]))
            for index, branch in enumerate(line.get("branches", [])):
                figures[5] += 1
                if branch["count"] > 0:
                    figures[4] += 1
                elif line["count"] > 0:
                    gaps[room_of(path)].append("%s:%d: branch %d never taken" % (path, line["line_number"], index))
                else:
                    gaps[room_of(path)].append("%s:%d: branch %d never taken (its line never executed)"
                                               % (path, line["line_number"], index))
        for function in entry.get("functions", []):
            figures[3] += 1
            if function["execution_count"] > 0:
                figures[2] += 1
    return rooms, gaps


def percent(hit, total):
    return "%6.1f %%" % (100.0 * hit / total) if total else "     -  "


def summary_table(rooms):
    rows = ["%-10s %22s %22s %22s" % ("room", "lines", "functions", "branches")]
    total = [0] * 6
    for room in sorted(rooms):
        f = rooms[room]
        total = [a + b for a, b in zip(total, f)]
        rows.append("%-10s %s" % (room, " ".join("%6d/%-6d%s" % (f[i], f[i + 1], percent(f[i], f[i + 1]))
                                                 for i in (0, 2, 4))))
    rows.append("%-10s %s" % ("all", " ".join("%6d/%-6d%s" % (total[i], total[i + 1], percent(total[i], total[i + 1]))
                                               for i in (0, 2, 4))))
    return "\n".join(rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--list-rooms", action="store_true", help="print the rooms held, one a line, and stop")
    parser.add_argument("--root")
    parser.add_argument("--json")
    parser.add_argument("--summary", help="where to write the summary too")
    args = parser.parse_args()
    if args.list_rooms:
        print("\n".join(PROGRAM_DIRS))
        return 0
    if args.root is None or args.json is None:
        parser.error("--root and --json are needed to measure")
    with open(args.json, encoding="utf-8") as f:
        report = json.load(f)
    rooms, gaps = measure(report)
    marks, faults = read_marks(args.root)

    text = [summary_table(rooms), "", "Marked places, by kind:"]
    by_kind = collections.defaultdict(list)
    for kind, path, number, reason in marks:
        by_kind[kind].append("  %s:%d: %s" % (path, number, reason))
    for kind in KINDS:
        text.append("%s (%s): %d" % (kind, KINDS[kind], len(by_kind[kind])))
        text.extend(by_kind[kind])
    report_text = "\n".join(text)
    print(report_text)
    if args.summary:
        with open(args.summary, "w", encoding="utf-8") as f:
            f.write(report_text + "\n")

    failed = list(faults)
    failed.extend("room %s: no file of it measured" % room for room in PROGRAM_DIRS if room not in rooms)
    for room in sorted(gaps):
        failed.extend(gaps[room])
    if failed:
        print("\ncoverage gate: neither executed nor marked (mark with `// GCOVR_EXCL_... <kind>: <reason>`,"
              " kinds: %s):" % ", ".join(KINDS), file=sys.stderr)
        for fault in failed:
            print(fault, file=sys.stderr)
        return 1
    print("\ncoverage gate: every line and branch of the rooms (%s) executed or marked" % ", ".join(PROGRAM_DIRS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
