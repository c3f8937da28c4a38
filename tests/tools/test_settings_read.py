"""ngauge-settings-read on the table of reading cases the program's own
reader is held to (tests/settings/profile-cases.txt): the tool must read
every case as the table says, so that the scripts and the bed, which read
dired.ini only through it, read what the program reads.  Then what it
builds from the values: the port, the keyword lists, MATCH and the call
word, and its table of keys."""

import os
import sys
import unittest

from winebed import dired

CASES = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ["NGAUGE_PROFILE_CASES"]
ALL = ("ansi", "utf-8", "utf-8-mark", "utf-16le", "utf-16be")
ESCAPES = {"n": b"\n", "r": b"\r", "t": b"\t", "\\": b"\\"}


def unescape(field):
    """The bytes an escaped field spells: \\n \\r \\t \\\\ and \\xHH."""
    raw = field.encode("utf-8")
    out = bytearray()
    i = 0
    while i < len(raw):
        if raw[i:i + 1] == b"\\" and i + 1 < len(raw):
            c = chr(raw[i + 1])
            if c == "x":
                out += bytes.fromhex(raw[i + 2:i + 4].decode())
                i += 4
                continue
            out += ESCAPES[c]
            i += 2
            continue
        out += raw[i:i + 1]
        i += 1
    return bytes(out)


def load_cases():
    cases = []
    with open(CASES, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            what, encodings, file, section, key, value = line.split("\t")
            cases.append((what, ALL if encodings == "all" else encodings.split(","),
                          unescape(file), section, key, None if value == "-" else unescape(value)))
    return cases


def saved(data, encoding):
    """The file of 8-bit bytes `data` saved in `encoding`."""
    if encoding in ("ansi", "utf-8"):
        return data
    if encoding == "utf-8-mark":
        return b"\xef\xbb\xbf" + data
    return "\ufeff".encode(encoding) + data.decode("utf-8").encode(encoding)


class TableOfCasesTest(unittest.TestCase):
    def test_the_table_has_cases(self):
        self.assertGreaterEqual(len(load_cases()), 20)

    def test_each_case_as_the_table_says(self):
        for what, encodings, data, section, key, value in load_cases():
            for encoding in encodings:
                with self.subTest(what, encoding=encoding):
                    got = dired.key(dired.read_bytes(saved(data, encoding)), section, key)
                    self.assertEqual(got["found"], value is not None)
                    if value is not None:
                        self.assertEqual(got["value"],
                                         value.decode("cp932" if encoding == "ansi" else "utf-8"))


def sjis(text):
    return dired.sjis_file(text)


class WhatTheProgramBuildsTest(unittest.TestCase):
    def test_no_file_gives_the_table_defaults(self):
        read = dired.read_bytes(None)
        table = dired.table()
        self.assertFalse(read["file"])
        for entry, row in zip(read["keys"], table["keys"]):
            self.assertEqual((entry["section"], entry["key"], entry["found"], entry["value"]),
                             (row["section"], row["key"], False, row["default"]))
        for command, words in read["keywords"].items():
            self.assertEqual(words["words"], [table["default_keywords"][command]])

    def test_keyword_lists(self):
        cases = [
            # (what, file, the lists STOP, FORWARD, BACKWARD)
            ("split at , 、 and ， with empty keywords kept",
             sjis("[WORD]\nSTOP=止,\nFORWARD=前、すすめ,,進め\nBACKWARD=後，バック\n"),
             [["止", ""], ["前", "すすめ", "", "進め"], ["後", "バック"]]),
            ("UTF-8, a keyword the code page has no form of left out",
             "[WORD]\nSTOP=止,😀\nFORWARD=前\nBACKWARD=後\n".encode(),
             [["止"], ["前"], ["後"]]),
            ("a missing key gives the default", sjis("[WORD]\nSTOP=停止\n"),
             [["停止"], ["前"], ["後"]]),
        ]
        for what, data, lists in cases:
            with self.subTest(what):
                got = dired.read_bytes(data)["keywords"]
                self.assertEqual([got[c]["words"] for c in ("STOP", "FORWARD", "BACKWARD")],
                                 lists)
                self.assertEqual([got[c]["empty_matches"] for c in ("STOP", "FORWARD",
                                                                     "BACKWARD")],
                                 [True, False, False])

    def test_match_and_call(self):
        cases = [
            # (what, file, MATCH as read, call word, whether it can be said)
            ("nothing", sjis(""), "ANY", "", True),
            ("WHOLE with a call word", sjis("[VOICE]\nMATCH=WHOLE\nCALL=電車\n"), "WHOLE", "電車",
             True),
            ("anything but ANY is WHOLE", sjis("[VOICE]\nMATCH=foo\n"), "WHOLE", "", True),
            ("full-width ANY", sjis("[VOICE]\nMATCH=ＡＮＹ\n"), "ANY", "", True),
            ("a call word the code page cannot hold", "[VOICE]\nCALL=😀電車\n".encode(), "ANY",
             "😀電車", False),
        ]
        for what, data, match, call, usable in cases:
            with self.subTest(what):
                got = dired.read_bytes(data)
                self.assertEqual((got["match"], got["call"], got["call_usable"]),
                                 (match, call, usable))

    def test_integers(self):
        got = dired.read_bytes(sjis("[COM]\nCOM_NO=65539\n[CONTROL]\nBACKWARD=-30\n"))
        self.assertEqual(got["com_port"], 3)
        self.assertEqual(dired.key(got, "COM", "COM_NO")["number"], 65539)
        self.assertEqual(dired.key(got, "CONTROL", "BACKWARD")["number"], -30)

    def test_the_table_of_keys(self):
        table = dired.table()
        names = [(k["section"], k["key"]) for k in table["keys"]]
        self.assertEqual(len(names), len(set(names)))
        for needed in [("COM", "COM_NO"), ("WORD", "STOP"), ("VOICE", "MATCH"),
                       ("VOICE", "CALL")]:
            self.assertIn(needed, names)
        for keywords in ("default_keywords", "recommended_keywords"):
            self.assertEqual(sorted(table[keywords]), ["BACKWARD", "FORWARD", "STOP"])


if __name__ == "__main__":
    unittest.main()
