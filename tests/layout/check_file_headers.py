#!/usr/bin/env python3
"""Every source, header, build and resource file of the production folders
opens with a comment that says what the file is for.

  check_file_headers.py SOURCE_ROOT

The comment must come first: after a "#!" line, an XML declaration or an
encoding line only.  Fails naming each file that opens with anything else
(code, a blank line, an include).  Pictures and icons are not read.
"""

import os
import sys

FOLDERS = ("app", "ui", "control", "speech", "servo", "settings", "framework", "res",
           "tools", "bench")
# How a comment opens, by the file's kind.
COMMENT = {
    ".c": ("//", "/*"), ".cpp": ("//", "/*"), ".h": ("//", "/*"), ".rc": ("//", "/*"),
    ".in": ("//", "/*"), ".py": ('"""', "#"), ".cmake": ("#",), ".txt": ("#",),
    ".manifest": ("<!--",), ".ini": (";",),
}
SKIP_DIRS = {"__pycache__"}


def opening(lines):
    """The first line that is neither a "#!", an XML declaration nor a
    coding line."""
    for line in lines:
        if line.startswith("#!") or line.startswith("<?xml"):
            continue
        if line.startswith("# -*-") or line.startswith("# coding"):
            continue
        return line
    return ""


def missing(root):
    found = []
    for folder in FOLDERS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
            dirnames[:] = sorted(d for d in dirnames if d not in SKIP_DIRS)
            for name in sorted(filenames):
                ext = os.path.splitext(name)[1]
                # A template is the kind of file it makes (NGauge.manifest.in).
                inner = os.path.splitext(name[:-3])[1] if ext == ".in" else ""
                if inner in COMMENT:
                    ext = inner
                if ext not in COMMENT:
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8-sig", errors="replace") as f:
                    first = opening(f.read(4096).splitlines())
                if not first.startswith(COMMENT[ext]):
                    found.append((os.path.relpath(path, root), first))
    return found


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    found = missing(argv[1])
    for path, first in found:
        print("%s: no header comment; it opens with %r" % (path, first[:60]))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
