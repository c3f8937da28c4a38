#!/usr/bin/env python3
"""Make dist/NGauge-<version>-win32.zip and -win64.zip from the built trees.

One zip per Windows tree, win32 (i686) and win64 (x86_64), each holding
the same files but for the program's bitness: what a Windows user needs
and nothing of the build machine:

  NGauge.exe            stripped; built with the source and build folders
                        mapped away, so no path of this machine is inside
  dired.ini             the sample settings, every key with a comment above
                        it: the defaults, but for the recommended keywords
                        and MATCH=WHOLE; in Shift_JIS with CR LF
  お読みください.txt    the README's Japanese usage section, and
  README-en.txt         its English one, as plain text: UTF-8 with a
                        byte-order mark and CR LF, which every Notepad opens
  LICENSE.txt           the licence, CR LF

Beside each zip, not in it, goes its unstripped NGauge.exe with its debug
information, for reading crash reports.  The version comes from the CMake
project (the configure step writes it into the build tree).

The programs come from the release trees, <build>/release-win32 and
-win64, which scripts/build-release makes and brings up to date first:
built with NDEBUG, unlike the test trees, whose asserts run in every test.

Every entry is an ordinary file of mode 0644 made on Unix, so that unzip
on Linux and macOS unpacks it as such (a zip from Python otherwise says
nothing of its mode, and some tools then make files nobody may read).
"""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import unicodedata
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The README's sections that become the read-me files.
README_SECTIONS = (
    ("お読みください.txt", "## 使い方（Windows）"),
    ("README-en.txt", "## Using it on Windows"),
)


def crlf(text):
    return text.replace("\r\n", "\n").replace("\n", "\r\n")


def readme_section(readme, heading):
    """The section under `heading`, up to the next heading of its level,
    as plain text: no code fences, backticks or emphasis marks."""
    lines = readme.splitlines()
    try:
        start = lines.index(heading)
    except ValueError:
        sys.exit("package: README.md has no section %r" % heading)
    body = []
    for line in lines[start + 1:]:
        if line.startswith("## "):
            break
        body.append(line)
    while body and not body[0].strip():
        body.pop(0)
    title = heading[3:]
    out = [title, "=" * text_width(title), ""]
    for line in body:
        if line.strip().startswith("```"):
            continue
        # A picture means nothing in a text file: its line goes, with the
        # blank line that set it apart.
        if re.fullmatch(r"\s*!\[[^\]]*\]\([^)]*\)\s*", line):
            if out and not out[-1].strip():
                out.pop()
            continue
        # A sub-heading becomes a title underlined with dashes.
        if line.startswith("### "):
            sub = line[4:]
            out.extend([sub, "-" * text_width(sub)])
            continue
        line = line.replace("`", "")
        line = re.sub(r"\*\*(.+?)\*\*", r"\1", line)
        line = re.sub(r"\[([^\]]+)\]\([^)]*\)", r"\1", line)
        out.append(line)
    while out and not out[-1].strip():
        out.pop()
    return "\n".join(out) + "\n"


def sample_settings():
    """settings/dired-sample.ini (kept in UTF-8 in the repository) as the
    program's users' systems read it: Shift_JIS, CR LF."""
    with open(os.path.join(ROOT, "settings", "dired-sample.ini"), encoding="utf-8") as f:
        return crlf(f.read()).encode("cp932")


def pe_time_stamp(exe):
    """The TimeDateStamp of a PE file's header."""
    with open(exe, "rb") as f:
        head = f.read(4096)
    (pe,) = struct.unpack_from("<I", head, 0x3C)
    if head[pe:pe + 4] != b"PE\0\0":
        sys.exit("package: %s is not a PE file" % exe)
    return struct.unpack_from("<I", head, pe + 8)[0]


def text_width(text):
    """Columns in a fixed-width font: East Asian wide characters take two."""
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


# Each Windows tree and the MinGW-w64 target whose strip fits its program.
TREES = (("win32", "i686-w64-mingw32"), ("win64", "x86_64-w64-mingw32"))

# The Unix mode of every entry, in the high half of external_attr: a
# regular file (S_IFREG) readable by all, writable by its owner.
FILE_ATTR = 0o100644 << 16
ZIP_UNIX = 3  # create_system: the mode above is a Unix one


def zip_entry(name, when):
    info = zipfile.ZipInfo(name, date_time=when)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.create_system = ZIP_UNIX
    info.external_attr = FILE_ATTR
    return info


def build_release_tree(build, tree):
    """<build>/release-<tree>'s NGauge.exe, built or brought up to date."""
    env = dict(os.environ, NGAUGE_BUILD=build)
    made = subprocess.run([os.path.join(ROOT, "scripts", "build-release"), tree], env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if made.returncode != 0:
        sys.exit("package: building the release tree %s failed:\n%s" % (tree, made.stdout))
    return os.path.join(build, "release-" + tree)


def build_package(build, dist, tree, target):
    tree_dir = build_release_tree(build, tree)
    exe = os.path.join(tree_dir, "NGauge.exe")
    with open(os.path.join(tree_dir, "ngauge-version.txt")) as f:
        version = f.read().strip()
    name = "NGauge-%s-%s" % (version, tree)
    os.makedirs(dist, exist_ok=True)

    # The unstripped program stays beside the zip.
    debug_copy = os.path.join(dist, name + "-debug.exe")
    shutil.copyfile(exe, debug_copy)
    stripped = os.path.join(dist, name + ".exe.tmp")
    # The stripped copy keeps the link's time stamp (strip would write the
    # time of the strip): a crash dump names a module by its time stamp
    # and size, and that must lead to the debug copy.
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(pe_time_stamp(exe)))
    subprocess.check_call([target + "-strip", "-o", stripped, exe], env=env)

    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    with open(os.path.join(ROOT, "LICENSE"), encoding="utf-8") as f:
        licence = f.read()

    zip_path = os.path.join(dist, name + ".zip")
    tmp_zip = zip_path + ".tmp"
    when = time.localtime()[:6]
    with open(stripped, "rb") as f:
        program = f.read()
    with zipfile.ZipFile(tmp_zip, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zip_entry("NGauge.exe", when), program)
        z.writestr(zip_entry("dired.ini", when), sample_settings())
        for file_name, heading in README_SECTIONS:
            text = crlf(readme_section(readme, heading))
            z.writestr(zip_entry(file_name, when), b"\xef\xbb\xbf" + text.encode("utf-8"))
        z.writestr(zip_entry("LICENSE.txt", when), crlf(licence).encode("ascii"))
    os.replace(tmp_zip, zip_path)
    os.remove(stripped)
    return zip_path, debug_copy


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, os.environ.get("NGAUGE_BUILD") or "build"),
                        help="the build root (default: build, or $NGAUGE_BUILD)")
    parser.add_argument("--dist", default=os.path.join(ROOT, "dist"),
                        help="where the zips go (default: dist)")
    args = parser.parse_args()
    for tree, target in TREES:
        zip_path, debug_copy = build_package(args.build, args.dist, tree, target)
        with zipfile.ZipFile(zip_path) as z:
            for info in z.infolist():
                print("  %9d  %s" % (info.file_size, info.filename))
        print("%s (%d bytes)" % (os.path.relpath(zip_path, ROOT), os.path.getsize(zip_path)))
        print("%s (unstripped, for crash reports)" % os.path.relpath(debug_copy, ROOT))


if __name__ == "__main__":
    main()
