#!/usr/bin/env python3
"""Checks that the production folders include only what they may.

Reads every #include "..." in the production folders and compares each
edge (folder -> folder of the included header) against the list in
allowed_includes.txt beside this script.  Prints every edge that the list
does not hold, naming the file, the line and the header, and fails if there
is any.  Usage: check_includes.py [REPO]
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FOLDERS = ["app", "ui", "control", "speech", "servo", "settings", "framework", "res"]
SOURCE_ENDINGS = (".h", ".cpp", ".rc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_rules(path):
    """The allowed folder edges {folder: set} and file edges {(file, header)}."""
    folders, files = {}, set()
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            if "->" in line:
                source, header = (part.strip() for part in line.split("->", 1))
                files.add((source, header))
            elif ":" in line:
                folder, targets = line.split(":", 1)
                folders[folder.strip()] = set(targets.split())
            else:
                sys.exit(f"{path}:{number}: neither 'FOLDER: ...' nor 'FILE -> HEADER'")
    return folders, files


def violations(repo, folders, files):
    """Every include edge of the production folders that the rules lack."""
    found = []
    for folder in FOLDERS:
        if folder not in folders:
            found.append(f"{folder}/: no rule in allowed_includes.txt")
            continue
        for dirpath, _, names in os.walk(os.path.join(repo, folder)):
            for name in sorted(names):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                path = os.path.join(dirpath, name)
                source = os.path.relpath(path, repo).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        header = m.group(1)
                        target = header.split("/", 1)[0] if "/" in header else folder
                        if target == folder or target in folders[folder]:
                            continue
                        if (source, header) in files:
                            continue
                        found.append(f"{source}:{number}: {folder} -> {target} "
                                     f"(#include \"{header}\") is not an allowed edge")
    return found


def main():
    repo = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", ".."))
    folders, files = read_rules(os.path.join(HERE, "allowed_includes.txt"))
    found = violations(repo, folders, files)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include edge(s) not allowed")
        return 1
    print("every include edge is allowed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
