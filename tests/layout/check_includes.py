#!/usr/bin/env python3
"""Checks the walls between the modules against allowed_includes.txt.

A module is a folder (app, ui, control, ... bench, tools, tests/testbed);
allowed_includes.txt beside this script names, for each, the modules it
depends on and which of those its headers hand on.  The build keeps the
walls with the compiler, and this check keeps the list honest:

  The build.  Every module has an include root of its own in the build tree
  (ngauge_walls() in the top CMakeLists.txt), holding that one folder, and
  a target sees the root of a module only by linking it.  A module links
  PUBLIC exactly the modules its headers include, PRIVATE the rest, so a
  header reaches a consumer only through a module that hands it on: a
  module that includes what it does not link does not compile.

  This check.  From the sources alone (it needs no build):
    1. every literal #include "dir/..." names its own module or one it
       depends on (or is a file exception, FILE -> HEADER);
    2. every module it reaches, following the included headers through
       other modules' headers as the compiler does, is a dependency too.
       ui/NGaugeDlg.cpp includes only control/TrainController.h, but that
       header includes speech/SpeechHelpers.h, so ui reaches speech and must
       say so: the list then shows every module a module's code can see;
    3. a module's "exports" are exactly the modules its headers include
       (those it must link PUBLIC, for the build to let its consumers
       compile), and every dependency listed is included or reached, so
       that the list holds no edge the code has dropped.
    4. the files include one another in no circle.  A header and the
       source of the same name are one unit (framework/Wnd.h and Wnd.cpp
       are framework/Wnd): a unit whose code includes a second whose code
       includes the first cannot be understood, built or tested alone.
  An include that climbs out of its folder ("../") or names no folder for a
  header of another folder fails too: the compiler would find it beside the
  file whatever the include roots say.

Prints each fault with the file, the line and the edge, and fails if there
is any.  Usage: check_includes.py [REPO]
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The longest name first, so that tests/testbed/... is that module and not
# some "tests".
MODULES = ["tests/testbed", "app", "ui", "control", "speech", "servo", "settings",
           "framework", "res", "bench", "tools"]
SOURCE_ENDINGS = (".h", ".cpp", ".rc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def module_of(path):
    """The module a repository path lies in, or None outside every module."""
    for module in MODULES:
        if path == module or path.startswith(module + "/"):
            return module
    return None


class Rules:
    """allowed_includes.txt: dependencies, exports and file exceptions."""

    def __init__(self, path):
        self.deps, self.exports, self.files = {}, {}, set()
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                line = line.split("#", 1)[0].strip()
                if not line:
                    continue
                if "->" in line:
                    source, header = (part.strip() for part in line.split("->", 1))
                    self.files.add((source, header))
                    continue
                if ":" not in line:
                    sys.exit(f"{path}:{number}: neither 'MODULE: ...', "
                             "'MODULE exports: ...' nor 'FILE -> HEADER'")
                name, targets = line.split(":", 1)
                words = name.split()
                table = self.deps
                if len(words) == 2 and words[1] == "exports":
                    table = self.exports
                elif len(words) != 1:
                    sys.exit(f"{path}:{number}: '{name}' is not a module")
                if words[0] not in MODULES:
                    sys.exit(f"{path}:{number}: '{words[0]}' is not a module")
                table[words[0]] = set(targets.split())
        for module, exported in self.exports.items():
            for target in sorted(exported - self.deps.get(module, set())):
                sys.exit(f"{path}: {module} exports {target}, which is not among "
                         "its dependencies")


class Source:
    """One file's quoted includes: (line number, header as written)."""

    def __init__(self, repo, path):
        self.path = path
        self.module = module_of(path)
        self.includes = []
        with open(os.path.join(repo, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if m:
                    self.includes.append((number, m.group(1)))


def read_sources(repo):
    """{repository path: Source} for every source file of every module."""
    sources = {}
    for module in MODULES:
        for dirpath, _, names in os.walk(os.path.join(repo, module)):
            for name in sorted(names):
                if name.endswith(SOURCE_ENDINGS):
                    path = os.path.relpath(os.path.join(dirpath, name), repo)
                    path = path.replace(os.sep, "/")
                    if module_of(path) == module:
                        sources[path] = Source(repo, path)
    return sources


def resolve(source, header):
    """The repository path an include names (a bare name: beside the file)."""
    if "/" in header:
        return header
    return os.path.dirname(source.path) + "/" + header


def unit_of(path):
    """The unit a file belongs to: its path without the ending."""
    return os.path.splitext(path)[0]


def circles(sources):
    """Circles of includes between units, each as (its units from the
    smallest round to it again, [file:line of the include of each edge]).
    A graph with any circle gives at least one; a clear one gives none."""
    edges = {}  # unit -> {unit: "file:line"}, the first include that makes the edge
    for source in sources.values():
        for number, header in source.includes:
            target = resolve(source, header)
            if target not in sources:
                continue  # a system header, or one the build makes
            a, b = unit_of(source.path), unit_of(target)
            if a != b:
                edges.setdefault(a, {}).setdefault(b, f"{source.path}:{number}")
    found = []
    seen = set()
    # Depth first from each unit in order; a unit on the path met again
    # closes a circle.  Each circle is told once, rotated to start at its
    # smallest unit, so that the report does not depend on the walk.
    state = {}  # unit -> 1 on the path, 2 done

    def walk(unit, path):
        state[unit] = 1
        path.append(unit)
        for target in sorted(edges.get(unit, {})):
            if state.get(target) == 1:
                ring = path[path.index(target):]
                start = ring.index(min(ring))
                ring = ring[start:] + ring[:start]
                if tuple(ring) not in seen:
                    seen.add(tuple(ring))
                    wheres = [edges[ring[i]][ring[(i + 1) % len(ring)]]
                              for i in range(len(ring))]
                    found.append((ring + [ring[0]], wheres))
            elif state.get(target) is None:
                walk(target, path)
        path.pop()
        state[unit] = 2

    for unit in sorted(edges):
        if unit not in state:
            walk(unit, [])
    return found


def check(repo, rules):
    """Every fault of the walls, one line each."""
    sources = read_sources(repo)
    found = []
    for module in MODULES:
        if module not in rules.deps:
            found.append(f"{module}/: no rule in allowed_includes.txt")
    if found:
        return found

    # 1. Literal includes, and what each module's headers hand on.
    exported = {module: set() for module in MODULES}
    used = {module: set() for module in MODULES}
    for source in sources.values():
        for number, header in source.includes:
            where = f"{source.path}:{number}"
            if "/" not in header and os.path.exists(os.path.join(repo, resolve(source, header))):
                continue
            if ".." in header.split("/"):
                found.append(f"{where}: #include \"{header}\" climbs out of its folder; "
                             "name the header from the repository root")
                continue
            target = module_of(header) if "/" in header else source.module
            if target is None:
                if "/" in header:
                    found.append(f"{where}: #include \"{header}\" lies in no module")
                continue  # made by the build (ngauge-version.h)
            if target == source.module:
                continue
            if (source.path, header) in rules.files:
                continue
            used[source.module].add(target)
            if source.path.endswith(".h"):
                exported[source.module].add(target)
            if target not in rules.deps[source.module]:
                found.append(f"{where}: {source.module} -> {target} "
                             f"(#include \"{header}\") is not an allowed edge")

    # 2. What each include reaches through the headers behind it.  A file
    # exception grants its header with all that header brings.
    def chain(path, seen):
        """[(module, [header, ...])] reached from the file at `path`."""
        out = []
        source = sources.get(path)
        if source is None:
            return out
        for _, header in source.includes:
            if (source.path, header) in rules.files:
                continue
            target = resolve(source, header)
            if target in seen:
                continue
            seen.add(target)
            if module_of(target):
                out.append((module_of(target), [target]))
            out += [(m, [target] + rest) for m, rest in chain(target, seen)]
        return out

    for source in sources.values():
        for number, header in source.includes:
            if (source.path, header) in rules.files:
                continue
            first = resolve(source, header)
            told = {source.module, module_of(first)}  # the latter: step 1's
            for target, path in chain(first, {first}):
                if target in told:
                    continue
                told.add(target)
                used[source.module].add(target)
                if target in rules.deps[source.module]:
                    continue
                through = " -> ".join([first] + path)
                found.append(f"{source.path}:{number}: {source.module} reaches {target} "
                             f"through {through}, and {target} is not among "
                             f"{source.module}'s dependencies")

    # 3. The list against the code: exports as the headers have them, and
    # no dependency left that nothing uses.
    for module in MODULES:
        listed = rules.exports.get(module, set())
        for target in sorted(exported[module] - listed):
            found.append(f"{module}: a header includes {target}, so {module} hands it "
                         f"on (links it PUBLIC): add it to '{module} exports:'")
        for target in sorted(listed - exported[module]):
            found.append(f"{module} exports {target}, but no header of {module} "
                         f"includes it: link it PRIVATE and drop it from '{module} exports:'")
        for target in sorted(rules.deps[module] - used[module]):
            found.append(f"{module}: {target} is listed, but nothing in {module} "
                         "includes or reaches it")

    # 4. No circle between units.
    for ring, wheres in circles(sources):
        found.append(f"include circle: {' -> '.join(ring)} ({', '.join(wheres)})")
    return sorted(set(found), key=found.index)


def main():
    repo = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", ".."))
    rules = Rules(os.path.join(HERE, "allowed_includes.txt"))
    found = check(repo, rules)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} fault(s) in the walls between the modules")
        return 1
    print("every include edge is allowed, and every module names what it reaches")
    return 0


if __name__ == "__main__":
    sys.exit(main())
