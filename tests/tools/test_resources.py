"""The reader of res/resource.h and res/NGauge.rc that the tests and
scripts take the program's IDs and texts from: known answers from this
tree's files, every ID the templates name defined, the escapes undone, the
placeholders filled, and a name or a line that is not there said plainly."""

import os
import shutil
import tempfile
import unittest

from winebed import resources
from winebed.resources import Resources, fill, fixed_part


class ThisTreeTest(unittest.TestCase):
    def setUp(self):
        self.res = resources.load()

    def test_known_ids_and_texts(self):
        res = self.res
        for name, value in (("IDC_RESULT", 1000), ("IDC_COMPORT", 1002), ("IDM_ABOUTBOX", 0x10),
                            ("IDM_SETTINGS", 0x20), ("IDC_SETTINGS_RECOMMENDED", 1142),
                            ("IDS_LISTEN_NOT_STORED", 148)):
            with self.subTest(name):
                self.assertEqual(res.id(name), value)
        self.assertEqual(res.string("IDS_COM_INIT_FAILED"),
                         "COMポートの初期化に失敗しました")
        self.assertEqual(res.string("IDS_SETTINGS"), "設定(&O)...")
        self.assertEqual(res.caption("IDD_MAIN"), "Nゲージコントロール")
        self.assertEqual(res.caption("IDD_ABOUTBOX"), "Sorvelのﾊﾞｰｼﾞｮﾝ情報")
        self.assertEqual(res.text("IDD_SETTINGS", "IDOK"), "保存")
        self.assertEqual(res.text("IDD_SETTINGS", "IDC_SETTINGS_STOP_TRY"), "試す")
        listen = res.control("IDD_MAIN", "IDC_LISTEN")
        self.assertEqual((listen.text, listen.id, listen.window_class),
                         ("音声で操作する(&V)", 1008, "Button"))
        self.assertEqual(res.control("IDD_MAIN", "IDC_RESULT").window_class, "Edit")

    def test_escapes_and_placeholders(self):
        text = self.res.string("IDS_WINDOWS_FOLDER_AT_START")
        self.assertIn("起動されました。", text)
        self.assertIn("\n\n設定を使うには", text)
        self.assertNotIn("\\n", text)
        text = self.res.string("IDS_STORE_FAILED")
        self.assertEqual(fill(text, "アクセスが拒否されました。", 5),
                         "理由: アクセスが拒否されました。（エラー 5）")
        self.assertEqual(fixed_part(text), "理由: ")
        self.assertEqual(fill(self.res.string("IDS_SETTINGS_VERDICT"), "前進", "前"),
                         "→ 前進（キーワード「前」）")
        with self.assertRaises(ValueError):
            fill(self.res.string("IDS_SETTINGS_VERDICT"), "前進")

    def test_every_string_has_an_id_of_its_own(self):
        # Two entries on one ID build without a word, and the program then
        # loads one text where it means the other.
        by_id = {}
        for name in self.res.strings:
            by_id.setdefault(self.res.id(name), []).append(name)
        self.assertEqual({i: names for i, names in by_id.items() if len(names) > 1}, {})

    def test_every_dialog_gives_each_control_its_own_id(self):
        # A template naming an ID the header lacks raises while reading (the
        # test below); here: no two controls of one dialog share an ID, but
        # the statics' -1.
        for dialog in ("IDD_MAIN", "IDD_SETTINGS", "IDD_ABOUTBOX"):
            with self.subTest(dialog):
                ids = [c.id for c in self.res.dialog(dialog).controls if c.id != -1]
                self.assertTrue(ids)
                self.assertEqual(len(ids), len(set(ids)), ids)


HEADER = """\
#pragma once
#define IDD_ONE 100   // a dialog
#define IDC_FIRST 0x0401
#define IDS_HELLO 7
"""

SCRIPT = """\
#include "x.h"
IDD_ONE DIALOGEX 0, 0, 10, 10
CAPTION "One, \\"quoted\\""
BEGIN
    LTEXT           "a // not a comment", IDC_FIRST, 1, 1, 1, 1 // a comment
    CONTROL         "", -1, "msctls_updown32", 0, 0, 0, 0, 0
    DEFPUSHBUTTON   "OK", IDOK, 1, 1, 1, 1
END
STRINGTABLE
BEGIN
    IDS_HELLO       "tab\\there, a ""word"" and a \\\\"
END
"""


class FixtureTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="ngauge-resources-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def read(self, header=HEADER, script=SCRIPT):
        paths = [os.path.join(self.dir, n) for n in ("resource.h", "app.rc")]
        for path, text in zip(paths, (header, script)):
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        return Resources(*paths)

    def test_reads_what_it_is_given(self):
        res = self.read()
        self.assertEqual(res.ids, {"IDD_ONE": 100, "IDC_FIRST": 0x401, "IDS_HELLO": 7})
        self.assertEqual(res.caption("IDD_ONE"), 'One, "quoted"')
        self.assertEqual([(c.text, c.id, c.window_class) for c in res.dialog("IDD_ONE").controls],
                         [("a // not a comment", 0x401, "Static"), ("", -1, "msctls_updown32"),
                          ("OK", 1, "Button")])
        self.assertEqual(res.string("IDS_HELLO"), 'tab\there, a "word" and a \\')

    def test_missing_names_say_where(self):
        res = self.read()
        for ask, name, where in ((res.id, "IDC_SECOND", "resource.h"),
                                 (res.string, "IDS_BYE", "app.rc"),
                                 (res.caption, "IDD_TWO", "app.rc"),
                                 (lambda n: res.text("IDD_ONE", n), "IDCANCEL", "app.rc")):
            with self.subTest(name):
                with self.assertRaises(KeyError) as caught:
                    ask(name)
                self.assertIn(name, str(caught.exception))
                self.assertIn(where, str(caught.exception))

    def test_a_template_naming_an_undefined_id_is_refused(self):
        with self.assertRaises(KeyError) as caught:
            self.read(header=HEADER.replace("IDC_FIRST", "IDC_OTHER"))
        self.assertIn("IDC_FIRST", str(caught.exception))

    def test_lines_that_do_not_read_are_refused(self):
        for what, script in (
                ("a string without quotes", SCRIPT.replace('"tab', "tab")),
                ("an unknown escape", SCRIPT.replace("\\there", "\\qhere")),
                ("an unknown statement", SCRIPT.replace("LTEXT  ", "WIDGET ")),
                ("a block without END", SCRIPT[:SCRIPT.rindex("END")])):
            with self.subTest(what):
                with self.assertRaises(ValueError):
                    self.read(script=script)


if __name__ == "__main__":
    unittest.main()
