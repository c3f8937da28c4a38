#!/usr/bin/env python3
"""The downloads as a Windows user gets them: scripts/package.py builds
dist/NGauge-<version>-win32.zip and -win64.zip from this build root, and
each zip is unpacked into a fresh folder and used from there.

- Each zip holds exactly the five files, the unstripped program lies
  beside it, and the packaged program is stripped.
- Every entry is an ordinary file of mode 0644 made on Unix, which unzip
  on Linux and macOS unpacks as such.
- Each program comes from a release tree, built with NDEBUG: it calls no
  assert, where the test tree's program does.
- The win32 zip's program is a 32-bit one (PE32, Intel 80386), the win64
  zip's a 64-bit one (PE32+, x86-64), as the PE header says.
- No path of the build machine is inside either program.
- The program carries the version block of the CMake project's version and
  the manifest (the resources test, run on the packaged 32-bit copy; the
  64-bit program's version block is read from its bytes).
- Each text file is what its encoding says: dired.ini Shift_JIS with CR LF,
  the read-mes UTF-8 with a byte-order mark and CR LF, the licence CR LF.
  The two zips' text files are the same bytes.
- The sample dired.ini reads as the defaults but for the keywords, which
  are the settings dialog's recommended set, and MATCH=WHOLE, through the
  program's own settings functions (ngauge-sample-settings-check.exe) and
  through the program itself: started from the folder on the servo
  simulator, it sends torque on and the STOP position for angle 0 on COM1;
  前進, 後進 and 止まれ choose their commands, and chatter that holds the
  defaults' one-character keywords (名前を呼んで, 午後の列車) moves nothing.  (This tree's bed
  is a 32-bit prefix: the 64-bit program runs in the win64 tree's tests.)

Paths come from CTest (tests/package/package-tests.cmake):
  NGAUGE_BUILD_ROOT      the build root the zip is made from
  NGAUGE_VERSION         the CMake project's version
  NGAUGE_SAMPLE_CHECK    ngauge-sample-settings-check.exe
  NGAUGE_RESOURCES_TEST  test_resources.exe
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

import systest
import winebed
from systest import (IDC_COMPORT, IDC_RESULT, IDCANCEL, TORQUE_OFF, TORQUE_ON, position_packet)
from winebed.resources import fixed_part

ROOT = systest.ROOT
BUILD = os.path.abspath(os.environ.get("NGAUGE_BUILD_ROOT") or os.path.join(ROOT, "build"))
VERSION = os.environ.get("NGAUGE_VERSION", "")
DIST = os.path.join(ROOT, "dist")

# Each zip's tree, the MinGW-w64 target whose tools read its program, and
# what its PE header must say: the COFF Machine field and the optional
# header's magic (PE32 or PE32+).
TREES = {
    "win32": ("i686-w64-mingw32", 0x014C, 0x10B),  # Intel 80386, PE32
    "win64": ("x86_64-w64-mingw32", 0x8664, 0x20B),  # x86-64, PE32+
}

README_JA = "お読みください.txt"
README_EN = "README-en.txt"
FILES = {"NGauge.exe", "dired.ini", README_JA, README_EN, "LICENSE.txt"}
BOM = b"\xef\xbb\xbf"

# What a Windows user's read-me must never show: developer commands, a
# menu entry's mnemonic mark as the resource script writes it, and the
# jargon the first read-mes used for the keyword length limit.
NOT_FOR_USERS = ("scripts/", "(&", "ANSI", "511", "SAPI", "Wine")


def line_ends(data):
    """(CR LF pairs, bare LFs, bare CRs) in the bytes."""
    crlf = data.count(b"\r\n")
    return crlf, data.count(b"\n") - crlf, data.count(b"\r") - crlf


def section_names(exe, target):
    out = subprocess.run([target + "-objdump", "-h", exe], stdout=subprocess.PIPE,
                         text=True, check=True).stdout
    return {m.group(1) for m in re.finditer(r"^\s*\d+\s+(\S+)", out, re.M)}


def machine_paths():
    """Every path of this machine that must not be inside the program, in
    each form a compiler or Wine could have written it."""
    roots = {ROOT, os.path.realpath(ROOT), BUILD, os.path.realpath(BUILD), "/work", "/root",
             os.path.expanduser("~")}
    forms = set()
    for root in roots:
        if not root or root == "/":
            continue
        for text in (root, root.replace("/", "\\"), winebed.windows_path(root)):
            forms.add(text.encode("utf-8"))
            forms.add(text.encode("utf-16-le"))
    return forms


def pe_header(exe):
    """(Machine, TimeDateStamp, the optional header's magic) of a PE file."""
    with open(exe, "rb") as f:
        head = f.read(4096)
    (pe,) = struct.unpack_from("<I", head, 0x3C)
    assert head[pe:pe + 4] == b"PE\0\0", exe
    machine, _, stamp = struct.unpack_from("<HHI", head, pe + 4)
    (magic,) = struct.unpack_from("<H", head, pe + 24)
    return machine, stamp, magic


def pe_time_stamp(exe):
    return pe_header(exe)[1]


def fixed_version(exe_bytes):
    """The file and product version of the VS_FIXEDFILEINFO, each as four
    numbers."""
    at = exe_bytes.find(struct.pack("<I", 0xFEEF04BD))
    assert at >= 0, "no VS_FIXEDFILEINFO in the program"
    _, _, fms, fls, pms, pls = struct.unpack_from("<6I", exe_bytes, at)
    split = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    return split(fms, fls), split(pms, pls)


def screen_texts():
    """The texts a user sees on the program's controls and menu entries,
    as the screen shows them (the mnemonic's & dropped): the main dialog's
    labels and buttons, the settings dialog's buttons and check boxes, the
    system menu's entries, the voice status line's texts.  Read from the resource script, so that a
    renamed control fails here until the read-mes follow."""
    res = systest.RES
    texts = set()
    for dialog, classes in (("IDD_MAIN", ("Static", "Button")), ("IDD_SETTINGS", ("Button",))):
        for c in res.dialog(dialog).controls:
            if c.text and c.window_class in classes:
                texts.add(c.text.replace("&", ""))
    for name in ("IDS_ABOUTBOX", "IDS_SETTINGS"):
        texts.add(res.string(name).replace("&", ""))
    # The voice status line's texts, those without a placeholder (the one
    # with an error code is named by its fixed part in the read-mes).
    for name, text in res.strings.items():
        if name.startswith("IDS_VOICE_") and fixed_part(text) == text:
            texts.add(text)
    return texts


class PackageTest(systest.SystemTestCase):

    @classmethod
    def setUpClass(cls):
        cls.made = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "package.py"),
                                   "--build", BUILD, "--dist", DIST],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        # tree -> its unpacked folder (None where there is no zip)
        cls.folders = {}
        for tree in TREES:
            cls.folders[tree] = None
            if cls.made.returncode == 0 and os.path.exists(cls.zip_path(tree)):
                cls.folders[tree] = tempfile.mkdtemp(prefix="ngauge-package-%s-" % tree)
                with zipfile.ZipFile(cls.zip_path(tree)) as z:
                    z.extractall(cls.folders[tree])
        cls.folder = cls.folders["win32"]

    @classmethod
    def tearDownClass(cls):
        for folder in cls.folders.values():
            if folder:
                shutil.rmtree(folder, ignore_errors=True)

    @staticmethod
    def name(tree):
        return "NGauge-%s-%s" % (VERSION, tree)

    @classmethod
    def zip_path(cls, tree):
        return os.path.join(DIST, cls.name(tree) + ".zip")

    @classmethod
    def debug_path(cls, tree):
        return os.path.join(DIST, cls.name(tree) + "-debug.exe")

    def setUp(self):
        super().setUp()
        self.assertEqual(self.made.returncode, 0, "scripts/package.py:\n" + self.made.stdout)
        for tree, folder in self.folders.items():
            self.assertIsNotNone(folder, "no %s" % self.zip_path(tree))

    def path(self, name, tree="win32"):
        return os.path.join(self.folders[tree], name)

    def read(self, name, tree="win32"):
        with open(self.path(name, tree), "rb") as f:
            return f.read()

    def test_zip_holds_the_five_files_and_the_debug_copy_lies_beside_it(self):
        self.assertRegex(VERSION, r"^\d+\.\d+\.\d+\.\d+$", "the CMake project's version")
        for tree, (target, _, _) in TREES.items():
            with self.subTest(tree=tree):
                self.check_zip_and_debug_copy(tree, target)

    def check_zip_and_debug_copy(self, tree, target):
        with zipfile.ZipFile(self.zip_path(tree)) as z:
            self.assertIsNone(z.testzip())
            infos = z.infolist()
        self.assertEqual({i.filename for i in infos}, FILES)
        self.assertEqual(len(infos), len(FILES), "a file twice in the zip")
        # The Japanese name is marked as UTF-8, so that unzip tools decode
        # it as such.
        ja = [i for i in infos if i.filename == README_JA][0]
        self.assertTrue(ja.flag_bits & 0x800, "the name of %s is not marked UTF-8" % README_JA)

        exe = self.path("NGauge.exe", tree)
        debug = self.debug_path(tree)
        self.assertTrue(os.path.exists(debug), "no unstripped copy beside the zip")
        self.assertFalse(any(s.startswith(".debug") for s in section_names(exe, target)),
                         "the packaged program holds debug information")
        self.assertIn(".debug_info", section_names(debug, target), "the copy beside the zip")
        # The same program: the stripped one is the debug copy less its
        # debug information, with the same time stamp, by which a crash
        # dump finds the debug copy.
        self.assertEqual(pe_time_stamp(exe), pe_time_stamp(debug))
        stripped = os.path.join(self.root, "restripped-%s.exe" % tree)
        env = dict(os.environ, SOURCE_DATE_EPOCH=str(pe_time_stamp(debug)))
        subprocess.run([target + "-strip", "-o", stripped, debug], env=env, check=True)
        with open(stripped, "rb") as f:
            self.assertEqual(f.read(), self.read("NGauge.exe", tree))

    def test_entries_unpack_as_ordinary_files_on_unix(self):
        for tree in TREES:
            with zipfile.ZipFile(self.zip_path(tree)) as z:
                infos = z.infolist()
            for info in infos:
                with self.subTest(tree=tree, entry=info.filename):
                    self.assertEqual(info.create_system, 3, "not marked as made on Unix")
                    mode = info.external_attr >> 16
                    want = 0o040755 if info.is_dir() else 0o100644
                    self.assertEqual(oct(mode), oct(want))
                    # What unzip makes of it, in the folder it unpacked to.
                    if not info.is_dir():
                        got = os.stat(self.unzip(tree, info.filename)).st_mode
                        self.assertEqual(oct(got & 0o170777), oct(want))

    def unzip(self, tree, entry):
        """The path of `entry` unpacked by the Unix unzip tool, whose modes
        come from the zip (Python's extractall ignores them)."""
        folder = os.path.join(self.root, "unzip-" + tree)
        if not os.path.isdir(folder):
            os.makedirs(folder)
            subprocess.run(["unzip", "-q", self.zip_path(tree), "-d", folder], check=True)
        return os.path.join(folder, entry)

    def test_each_program_is_built_without_asserts(self):
        """The program that ships comes from a release tree built with
        NDEBUG: it calls none of the runtime's assert entries and leaves the
        runtime's error mode alone (the test trees' reporting of a failed
        assert on stderr is not in it).  The test tree's program, from the
        same sources, calls both: the check sees asserts where there are."""
        for tree, (target, _, _) in TREES.items():
            tested = os.path.join(BUILD, tree, "NGauge.exe")
            with self.subTest(tree=tree, exe="the test tree's"):
                names = systest.imported_names(tested, target)
                self.assertTrue(names & systest.ASSERT_IMPORTS, "no assert in %s" % tested)
                self.assertIn("_set_error_mode", names)
            for exe in (self.path("NGauge.exe", tree), self.debug_path(tree)):
                with self.subTest(tree=tree, exe=os.path.basename(exe)):
                    names = systest.imported_names(exe, target)
                    self.assertEqual(names & systest.ASSERT_IMPORTS, set(), "built without NDEBUG")
                    self.assertNotIn("_set_error_mode", names)

    def test_each_program_is_of_its_zips_bitness(self):
        for tree, (_, machine, magic) in TREES.items():
            for exe in (self.path("NGauge.exe", tree), self.debug_path(tree)):
                with self.subTest(tree=tree, exe=os.path.basename(exe)):
                    got_machine, _, got_magic = pe_header(exe)
                    self.assertEqual(hex(got_machine), hex(machine))
                    self.assertEqual(hex(got_magic), hex(magic))

    def test_no_path_of_the_build_machine_in_the_program(self):
        for tree in TREES:
            for exe in (self.path("NGauge.exe", tree), self.debug_path(tree)):
                with open(exe, "rb") as f:
                    data = f.read()
                for form in machine_paths():
                    with self.subTest(tree=tree, exe=os.path.basename(exe), path=form):
                        self.assertNotIn(form, data)

    def test_version_block_and_manifest(self):
        numbers = tuple(int(n) for n in VERSION.split("."))
        text = ", ".join(str(n) for n in numbers).encode("utf-16-le")
        for tree in TREES:
            with self.subTest(tree=tree):
                data = self.read("NGauge.exe", tree)
                self.assertEqual(fixed_version(data), (numbers, numbers))
                self.assertIn(b"\0\0" + text + b"\0\0", data, "the version block's text")
        # Everything the resources test checks, on the copy in the zip
        # (the manifest taken by the loader among it).
        env = dict(self.bed.env)
        env["NGAUGE_EXE_UNDER_TEST"] = winebed.windows_path(self.path("NGauge.exe"))
        run = subprocess.run(winebed.wine_command([os.environ["NGAUGE_RESOURCES_TEST"]]), env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        out = run.stdout.decode("utf-8", "replace")
        self.assertEqual(run.returncode, 0, out)
        self.assertIn("Resources.ManifestAsksForStylesAndDpiAndTheLoaderTakesIt", out)
        self.assertIn("Resources.VersionBlock", out)
        self.assertNotIn("FAILED", out)

    def test_both_zips_carry_the_same_texts(self):
        for name in sorted(FILES - {"NGauge.exe"}):
            with self.subTest(file=name):
                self.assertEqual(self.read(name, "win64"), self.read(name, "win32"))

    def test_text_files_are_what_their_encodings_say(self):
        ini = self.read("dired.ini")
        self.assertFalse(ini.startswith(BOM), "dired.ini has a byte-order mark")
        text = ini.decode("cp932")  # strict: fails on any byte Shift_JIS lacks
        self.assertEqual(line_ends(ini)[1:], (0, 0), "dired.ini: a line end other than CR LF")
        self.assertTrue(ini.endswith(b"\r\n"))
        # Every key under its section, each with a Japanese comment above it.
        lines = text.split("\r\n")
        section = None
        keys = []
        for i, line in enumerate(lines):
            if line.startswith("["):
                section = line
            elif "=" in line and not line.startswith(";"):
                keys.append((section, line.split("=")[0]))
                self.assertTrue(lines[i - 1].startswith(";"), "no comment above %r" % line)
                self.assertTrue(re.search(r"[\u3040-\u30ff\u4e00-\u9fff]", lines[i - 1]),
                                "the comment above %r is not in Japanese" % line)
        self.assertEqual(keys, [("[COM]", "COM_NO"), ("[COM]", "BAUD_RATE"),
                                ("[WORD]", "STOP"), ("[WORD]", "FORWARD"), ("[WORD]", "BACKWARD"),
                                ("[CONTROL]", "STOP"), ("[CONTROL]", "FORWARD"),
                                ("[CONTROL]", "BACKWARD"),
                                ("[VOICE]", "LISTEN"), ("[VOICE]", "MATCH"), ("[VOICE]", "CALL")])
        self.assertNotIn("(&", text, "a menu entry as the resource script writes it")

        for name, heading, lines_wanted in (
                (README_JA, "使い方（Windows）", ("dired.ini", "COM_NO", "BAUD_RATE")),
                (README_EN, "Using it on Windows", ("dired.ini", "COM_NO", "BAUD_RATE"))):
            with self.subTest(file=name):
                data = self.read(name)
                self.assertTrue(data.startswith(BOM), "no byte-order mark")
                body = data[len(BOM):].decode("utf-8")  # strict
                self.assertNotIn("\ufeff", body, "a second byte-order mark")
                self.assertEqual(line_ends(data)[1:], (0, 0), "a line end other than CR LF")
                self.assertEqual(body.split("\r\n")[0], heading)
                for word in lines_wanted:
                    self.assertIn(word, body)
                # Plain text: no Markdown marks left.
                self.assertNotIn("`", body)
                self.assertNotIn("**", body)
                self.assertNotIn("## ", body)

        licence = self.read("LICENSE.txt")
        licence.decode("ascii")
        self.assertEqual(line_ends(licence)[1:], (0, 0), "LICENSE.txt: a line end other than CR LF")
        self.assertIn(b"MIT License", licence)
        with open(os.path.join(ROOT, "LICENSE"), "rb") as f:
            self.assertEqual(licence.replace(b"\r\n", b"\n"), f.read())

    def test_readmes_speak_to_a_windows_user(self):
        """Each read-me names every button, check box and menu entry as the
        screen shows it, names both downloads, and holds no developer
        command, no menu text with its "&" and none of the jargon that
        once filled it."""
        labels = screen_texts()
        self.assertIn("設定(O)...", labels)
        self.assertIn("終了", labels)
        self.assertIn("COMポート", labels)
        for name in (README_JA, README_EN):
            body = self.read(name)[len(BOM):].decode("utf-8")
            for label in sorted(labels):
                with self.subTest(file=name, label=label):
                    self.assertTrue(label in body, "the read-me does not name it as the screen does")
            for word in NOT_FOR_USERS:
                with self.subTest(file=name, word=word):
                    at = body.find(word)
                    self.assertEqual(at, -1, "not for users: ...%s..." % body[max(at - 40, 0):at + 40])
            # Both downloads are named, so that a user can tell which is theirs.
            for zip_name in ("win32.zip", "win64.zip"):
                with self.subTest(file=name, zip=zip_name):
                    self.assertTrue(zip_name in body, "the read-me does not name %s" % zip_name)

    def test_sample_settings_read_as_the_defaults(self):
        run = subprocess.run(winebed.wine_command([os.environ["NGAUGE_SAMPLE_CHECK"]]), cwd=self.folder,
                             env=self.bed.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        out = run.stdout.decode("utf-8", "replace")
        self.assertEqual(run.returncode, 0, out)
        self.assertIn("[  PASSED  ] 1 test", out)

    def test_packaged_program_runs_from_its_folder(self):
        with open(self.path("dired.ini"), "rb") as f:
            sample = f.read()
        s = self.start(exe=self.path("NGauge.exe"), workdir=self.folder, speech=True)
        angle0 = position_packet(0)
        # COM1, torque on, then STOP at angle 0.
        self.assertEqual(self.sim().wait_count(2), [TORQUE_ON, angle0])
        self.assertEqual(s.checks(), (1, 0, 0))
        self.assertEqual(s.control(IDC_COMPORT)["selection"], 1)
        # Chatter sends nothing: whole phrases of the recommended set only.
        for phrase in ("名前を呼んで", "午後の列車", "前進して"):
            self.say("phrase " + phrase)
            self.wait_state(lambda s: s.control(IDC_RESULT)["text"] == phrase + " ",
                            "%s shown" % phrase)
            self.assertEqual(self.sim().settle()[2:], [], phrase)
        # The sample's keywords: each phrase sends a packet (the same one:
        # every angle is 0).
        seen = 2
        for phrase, checks in (("前進", (0, 1, 0)), ("後進", (0, 0, 1)), ("止まれ", (1, 0, 0))):
            self.say("phrase " + phrase)
            self.assertEqual(self.sim().wait_more(seen), [angle0], phrase)
            seen += 1
            self.wait_state(lambda s: s.checks() == checks, "%s checked" % phrase)
        s = self.state()
        self.click_control(IDCANCEL, s)
        self.assert_gone()
        # STOP first, then torque off (the sample leaves EXIT at its default).
        self.assertEqual(self.assert_ends_with_torque_off(seen=seen), [angle0, TORQUE_OFF])
        with open(self.path("dired.ini"), "rb") as f:
            self.assertEqual(f.read(), sample, "the program changed dired.ini")


if __name__ == "__main__":
    sys.exit(systest.main())
