#!/usr/bin/env python3
"""No two IDs of res/resource.h share a value within their kind.

The resource compiler takes two strings of one number without a word, and
the later one wins: a status text then shows a box's message.  IDs are
grouped by their prefix (IDS_ strings, IDD_ templates, IDC_ controls, IDM_
menu commands, IDR_ icons); within a group every value must be its own.
Usage: check_resource_ids.py [resource.h]; exits 1 naming each clash.
"""

import os
import re
import sys

DEFINE = re.compile(r"^\s*#define\s+(ID[A-Z]?_\w+)\s+(0x[0-9A-Fa-f]+|\d+)\b")


def clashes(lines):
    """[(kind, value, [names])] for every value two names of a kind share."""
    seen = {}
    for line in lines:
        m = DEFINE.match(line)
        if not m:
            continue
        name, value = m.group(1), int(m.group(2), 0)
        kind = name.split("_", 1)[0]
        seen.setdefault((kind, value), []).append(name)
    return [(kind, value, names) for (kind, value), names in sorted(seen.items())
            if len(names) > 1]


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    path = argv[1] if len(argv) > 1 else os.path.join(root, "res", "resource.h")
    with open(path, encoding="utf-8") as f:
        lines = f.readlines()
    if not any(DEFINE.match(l) for l in lines):
        print("%s: no IDs found" % path)
        return 1
    found = clashes(lines)
    for kind, value, names in found:
        print("%s: %s IDs share the value %d: %s" % (path, kind, value, ", ".join(names)))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
