#!/usr/bin/env python3
"""docs/architecture.md against the tree: fails naming every module folder
and every CTest test the document's tables leave out, and every one they
name that is not there any more.

  check_architecture.py SOURCE_ROOT [CTEST BUILD_ROOT]

The module folders are the top-level folders of the sources, and the
folders under tools/, less those that hold no module (NOT_MODULES) and
hidden ones (.ci, .git).  The
module table ("## Modules") must name each in its first column, as
`app/` or `tools/servo-sim/`.

The tests are what `ctest -N` lists in each tree of BUILD_ROOT (native,
win32, win64; those present).  The test table ("## Where the tests are")
must name each in backticks, where `*.name` stands for the test in every
tree and a `win32.name` also for its `win64.name` (the 64-bit tree runs the
same tests).  The table must also name each tests/<folder>/<folder>-tests.cmake.
Without CTEST and BUILD_ROOT only the folders are checked.
"""

import os
import re
import subprocess
import sys

DOC = "docs/architecture.md"
TREES = ("native", "win32", "win64")
# Top-level folders that are not modules of the program, and why.
NOT_MODULES = {
    "cmake": "toolchain files",
    "docs": "documentation",
    "scripts": "the developer's commands",
    "tests": "the tests (the test table)",
    "tools": "a folder of tools, each a module of its own",
}


def section_tables(text, heading):
    """The body rows (lists of cells) of every table under `## heading`."""
    lines = text.splitlines()
    try:
        start = lines.index("## " + heading)
    except ValueError:
        return None
    rows, in_table = [], False
    for line in lines[start + 1:]:
        if line.startswith("## "):
            break
        if not line.startswith("|"):
            in_table = False
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if not in_table:
            in_table = True  # the header row
        elif not all(re.fullmatch(r":?-+:?", c) for c in cells):
            rows.append(cells)
    return rows


def ticked(cell):
    return re.findall(r"`([^`]+)`", cell)


def module_folders(root):
    folders = set()
    for name in os.listdir(root):
        path = os.path.join(root, name)
        if not os.path.isdir(path) or name in NOT_MODULES:
            continue
        if name.startswith(".") or name == "__pycache__":
            continue  # version control, caches
        if name.startswith("build") or name == "dist":
            continue  # build roots and downloads made inside the checkout
        folders.add(name + "/")
    tools = os.path.join(root, "tools")
    for name in os.listdir(tools):
        if os.path.isdir(os.path.join(tools, name)) and name != "__pycache__":
            folders.add("tools/" + name + "/")
    return folders


def registered_tests(ctest, build_root):
    """{tree: set of test names} for the trees present under build_root."""
    tests = {}
    for tree in TREES:
        tree_dir = os.path.join(build_root, tree)
        if not os.path.isfile(os.path.join(tree_dir, "CTestTestfile.cmake")):
            continue
        out = subprocess.run([ctest, "-N", "--test-dir", tree_dir], check=True,
                             capture_output=True, text=True).stdout
        tests[tree] = set(re.findall(r"^\s*Test\s+#\d+: (\S+)$", out, re.M))
    return tests


def documented(name, patterns):
    """Whether one of the table's names stands for test `name`.  No other
    wildcard is taken: `win32.system.*` would let a new test in unsaid."""
    tree, _, rest = name.partition(".")
    spellings = {name, "*." + rest}
    if tree == "win64":
        spellings.add("win32." + rest)
    return not spellings.isdisjoint(patterns)


def check(root, ctest=None, build_root=None):
    """The document's omissions and stale names, as lines of a report."""
    with open(os.path.join(root, DOC), encoding="utf-8") as f:
        text = f.read()
    problems = []

    modules = section_tables(text, "Modules")
    if modules is None:
        return [DOC + ": no '## Modules' table"]
    named = {t for row in modules for t in ticked(row[0])}
    for folder in sorted(module_folders(root) - named):
        problems.append("module folder %s is not in the module table" % folder)
    for folder in sorted(f for f in named if not os.path.isdir(os.path.join(root, f))):
        problems.append("the module table names %s, which does not exist" % folder)

    tests_table = section_tables(text, "Where the tests are")
    if tests_table is None:
        return problems + [DOC + ": no '## Where the tests are' table"]
    names = [t for row in tests_table for cell in row[1:] for t in ticked(cell)]
    files = {n for n in names if n.endswith(".cmake")}
    patterns = [n for n in names if re.fullmatch(r"(\*|native|win32|win64)\.[\w.]+", n)]
    tests_dir = os.path.join(root, "tests")
    for folder in sorted(os.listdir(tests_dir)):
        reg = "tests/%s/%s-tests.cmake" % (folder, folder)
        if os.path.isfile(os.path.join(root, reg)) and reg not in files:
            problems.append("%s is not in the test table" % reg)
    for reg in sorted(f for f in files if not os.path.isfile(os.path.join(root, f))):
        problems.append("the test table names %s, which does not exist" % reg)

    if ctest and build_root:
        trees = registered_tests(ctest, build_root)
        if not trees:
            problems.append("no CTest tree under %s" % build_root)
        every = set().union(*trees.values()) if trees else set()
        for name in sorted(every):
            if not documented(name, patterns):
                problems.append("test %s is not in the test table" % name)
        # A name of a tree that was not built cannot be judged.
        for pattern in patterns:
            tree = pattern.partition(".")[0]
            if tree != "*" and tree not in trees:
                continue
            if not any(documented(n, [pattern]) for n in every):
                problems.append("the test table names %s, which no tree registers" % pattern)
    return problems


def main(argv):
    if len(argv) not in (2, 4):
        sys.stderr.write(__doc__)
        return 2
    problems = check(*argv[1:])
    for p in problems:
        print("%s: %s" % (DOC, p))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
