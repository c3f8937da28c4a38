"""The run script's choices: the COM port a dired.ini names, as NGauge.exe
reads it (an integer as GetPrivateProfileIntA makes it) and then keeps the
low 16 bits of, through the program's own reader (winebed.dired);
what the script does with ports no Windows has; which COM links could
reach a real serial port; what a typed phrase did, and the [VOICE] rules
it is told by (MATCH read as the program reads it)."""

import os
import shutil
import tempfile
import unittest

import winebed
from winebed import resources
from winebed import dired
from winebed.dired import sjis_file
import run  # scripts/run.py, on PYTHONPATH as the test is registered

READY = resources.load().string("IDS_VOICE_READY")


CASES = [
    # (what, file bytes or None, the port the program opens)
    ("no file", None, 1),
    ("no [COM] section", sjis_file("[WORD]\nSTOP=止\n"), 1),
    ("no COM_NO key", sjis_file("[COM]\nBAUD_RATE=9600\n"), 1),
    ("plain", sjis_file("[COM]\nCOM_NO=3\n"), 3),
    ("names without case, blanks around", sjis_file(" [com] \n com_no = 7 \n"), 7),
    ("empty value is the default", sjis_file("[COM]\nCOM_NO=\n"), 1),
    ("blank value is the default", sjis_file("[COM]\nCOM_NO=   \n"), 1),
    ("digits up to the first other character", sjis_file("[COM]\nCOM_NO=12abc\n"), 12),
    ("no digits at all", sjis_file("[COM]\nCOM_NO=abc\n"), 0),
    ("plus sign", sjis_file("[COM]\nCOM_NO=+5\n"), 5),
    ("minus sign: low 16 bits of the 32-bit value", sjis_file("[COM]\nCOM_NO=-1\n"), 0xFFFF),
    ("above 16 bits", sjis_file("[COM]\nCOM_NO=65539\n"), 3),
    ("32-bit wrap", sjis_file("[COM]\nCOM_NO=4294967298\n"), 2),
    ("hex prefix", sjis_file("[COM]\nCOM_NO=0x10\n"), 16),
    ("octal prefix", sjis_file("[COM]\nCOM_NO=0o17\n"), 15),
    ("binary prefix", sjis_file("[COM]\nCOM_NO=0b101\n"), 5),
    ("prefixes are lower case only", sjis_file("[COM]\nCOM_NO=0X10\n"), 0),
    ("hex up to the first other character", sjis_file("[COM]\nCOM_NO=0x1g\n"), 1),
    ("a prefix alone", sjis_file("[COM]\nCOM_NO=0x\n"), 0),
    ("a digit beyond the base", sjis_file("[COM]\nCOM_NO=0o9\n"), 0),
    ("sign and prefix", sjis_file("[COM]\nCOM_NO=-0x10\n"), 0xFFF0),
    ("blank after the sign", sjis_file("[COM]\nCOM_NO=- 5\n"), 0),
    ("blanks inside", sjis_file("[COM]\nCOM_NO=5 6\n"), 5),
    ("quoted", sjis_file("[COM]\nCOM_NO=\"4\"\n"), 4),
    ("first key wins", sjis_file("[COM]\nCOM_NO=4\nCOM_NO=5\n"), 4),
    ("first section only", sjis_file("[COM]\nBAUD_RATE=1\n[WORD]\n[COM]\nCOM_NO=6\n"), 1),
    ("key in another section", sjis_file("[WORD]\nCOM_NO=6\n[COM]\n"), 1),
    ("comment line", sjis_file("[COM]\n;COM_NO=6\nCOM_NO=2\n"), 2),
    ("Japanese around it", sjis_file("[WORD]\nSTOP=止,ストップ\n[COM]\nCOM_NO=8\n"), 8),
    ("bare LF lines", b"[COM]\nCOM_NO=9\n", 9),
    ("UTF-8 with BOM", b"\xef\xbb\xbf[COM]\r\nCOM_NO=10\r\n", 10),
    ("UTF-8 without BOM", "[WORD]\r\nSTOP=止\r\n[COM]\r\nCOM_NO=11\r\n".encode(), 11),
    ("UTF-16 LE", "\ufeff[COM]\r\nCOM_NO=12\r\n".encode("utf-16-le"), 12),
    ("UTF-16 BE", "\ufeff[COM]\r\nCOM_NO=13\r\n".encode("utf-16-be"), 13),
    ("a long value read whole", sjis_file("[COM]\nCOM_NO=" + "0" * 28 + "14\n"), 14),
]


class RunPortTest(unittest.TestCase):
    def test_port_the_program_opens(self):
        for what, data, port in CASES:
            with self.subTest(what):
                self.assertEqual(dired.read_bytes(data)["com_port"], port)


# (what, COM_NO's value or None for no file, the port the simulator goes
# on or None when the run is refused, texts the note or refusal must hold)
SETTINGS_CASES = [
    ("no file", None, 1, []),
    ("plain", "3", 3, []),
    ("the last listed port", "20", 20, []),
    ("0, which the port list offers", "0", None,
     ["COM_NO=0", "COM0", "ports start at COM1", "COM_NO=1 to COM_NO=20"]),
    ("a port name instead of a number", "COM4", None,
     ["COM_NO=COM4", "port 0", "ports start at COM1", "not COM3"]),
    ("negative", "-1", None, ["port 65535", "COM65535"]),
    ("past 16 bits, wrapping to 0", "65536", None, ["port 0"]),
    ("past what Wine names", "257", None, ["COM257"]),
    ("past 16 bits, wrapping to a port", "65539", 3, ["COM_NO=65539", "reads as 3"]),
    ("digits then garbage", "12abc", 12, ["COM_NO=12abc", "reads as 12"]),
    ("past the list", "25", 25, ["past the program's port list", "COM25"]),
    ("the last port Wine names", "256", 256, ["past the program's port list"]),
    ("hex", "0x10", 16, ["reads as 16"]),
]

OPTION_CASES = [
    ("3", 3), ("COM3", 3), ("com12", 12), (" 7 ", 7), ("256", 256),
    ("0", None), ("COM0", None), ("-1", None), ("257", None), ("x", None), ("", None),
    ("3.5", None), ("COM 3", None),
]


def settings_bytes(com_no):
    return None if com_no is None else sjis_file("[COM]\nCOM_NO=%s\n" % com_no)


class RunPortChoiceTest(unittest.TestCase):
    def test_ports_from_dired_ini(self):
        for what, com_no, port, texts in SETTINGS_CASES:
            with self.subTest(what):
                try:
                    got, notes = run.port_of_settings(settings_bytes(com_no), "dired.ini")
                    said = " ".join(notes)
                except run.Refused as e:
                    got, said = None, str(e)
                self.assertEqual(got, port, said)
                for text in texts:
                    self.assertIn(text, said)
                if not texts:
                    self.assertEqual(said, "")

    def test_port_option(self):
        for text, port in OPTION_CASES:
            with self.subTest(text):
                try:
                    got = run.port_of_option(text)
                except run.Refused as e:
                    got = None
                    self.assertIn("--port", str(e))
                self.assertEqual(got, port)


class ComLinkTest(unittest.TestCase):
    """Which COM links could reach something other than the simulator."""

    def setUp(self):
        self.prefix = tempfile.mkdtemp(prefix="ngauge-links-")
        self.addCleanup(shutil.rmtree, self.prefix, True)
        self.dosdevices = os.path.join(self.prefix, "dosdevices")
        os.makedirs(self.dosdevices)
        os.makedirs(winebed.no_port_dir(self.dosdevices))
        for n in run.WINE_PORTS:
            self.link("com%d" % n, os.path.join("..", winebed.NO_PORT))

    def link(self, name, target):
        path = os.path.join(self.dosdevices, name)
        if os.path.lexists(path):
            os.unlink(path)
        if target is not None:
            os.symlink(target, path)

    def astray(self, ours=None):
        return run.foreign_links(self.dosdevices, ours or {})

    def test_blocked_ports_and_the_simulator_are_fine(self):
        pty = os.path.join(self.prefix, "pts-3")
        open(pty, "w").close()
        self.link("com3", pty)
        self.assertEqual(self.astray({"com3": pty}), [])

    def test_every_other_way_to_a_device(self):
        pty = os.path.join(self.prefix, "pts-3")
        open(pty, "w").close()
        cases = [
            # (what, link name, its target or None to remove it, what it reaches)
            ("a real serial port", "com1", "/dev/null", "/dev/null"),
            ("a missing link: Wine's fallback", "com5", None, "/dev/ttyS4"),
            ("a dangling link: Wine's fallback", "com6", "/nonexistent/ttyUSB0", "/dev/ttyS5"),
            ("a port beyond Wine's fallbacks, mapped", "com300", "/dev/null", "/dev/null"),
            ("the simulator's port led elsewhere", "com3", "/dev/null", "/dev/null"),
        ]
        for what, name, target, reaches in cases:
            with self.subTest(what):
                self.setUp()
                self.link(name, target)
                found = self.astray({"com3": pty})
                self.assertEqual([n for n, _ in found], [name], found)
                self.assertIn(reaches, found[0][1])


class PhraseOutcomeTest(unittest.TestCase):
    """What the terminal says a typed phrase did, from what the program
    showed and sent afterwards."""

    LISTS = [["止", "ストップ"], ["前", "すすめ"], ["後", "バック"]]

    def look(self, result="", checked=(1, 0, 0), listen=None, tester=None, status=READY):
        return {"main": True, "result": result, "checked": list(checked), "listen": listen,
                "status": status, "tester": tester}

    def test_keyword_lists_split_as_the_program_splits(self):
        d = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, d, True)
        path = os.path.join(d, "dired.ini")
        with open(path, "wb") as f:
            f.write(sjis_file("[WORD]\nSTOP=止,\nFORWARD=前、すすめ,,進め\nBACKWARD=後，バック\n"))
        self.assertEqual(run.keyword_lists(path),
                         [["止", ""], ["前", "すすめ", "進め"], ["後", "バック"]])

    def test_outcomes(self):
        cases = [
            # (what, phrase, position sent, look, rules, texts the line holds)
            ("a command sent", "前進", "goal position +30.0°",
             self.look("前進 ", (0, 1, 0)), "", ["FORWARD (前進)", "+30.0° sent"]),
            ("no keyword", "こんにちは", None, self.look("こんにちは "), "", ["no keyword"]),
            ("the command in force", "前進", None, self.look("前進 ", (0, 1, 0)), "",
             ["FORWARD (前進) is in force already"]),
            ("kept from acting by the voice rules", "前進して", None, self.look("前進して "),
             "MATCH=WHOLE", ["keyword of FORWARD", "MATCH=WHOLE", "nothing sent"]),
            ("voice paused", "前進", None, self.look("前進 ", listen=0), "",
             ["voice is paused", "only STOP's keywords act"]),
            ("a STOP keyword sent while paused", "止まれ", "goal position +0.0°",
             self.look("止まれ ", listen=0), "", ["STOP (停止)", "+0.0° sent"]),
            # A STOP phrase is sent with STOP in force, and without the call
            # word: nothing sent then is not the rules' doing.
            ("STOP with STOP in force", "止まれ", None, self.look("止まれ "), "",
             ["cannot tell", "keyword of STOP"]),
            ("STOP without the call word", "止まれ", None, self.look("止まれ ", (0, 1, 0)),
             "CALL=電車", ["cannot tell", "keyword of STOP"]),
            ("STOP kept by MATCH alone", "止まれば", None, self.look("止まれば "),
             "MATCH=WHOLE, CALL=電車", ["[VOICE] MATCH=WHOLE kept it", "keyword of STOP"]),
            ("a moving keyword without the call word", "前進", None, self.look("前進 "),
             "CALL=電車", ["[VOICE] CALL=電車 kept it", "keyword of FORWARD"]),
            ("the settings dialog's tester", "前進", None,
             self.look("", tester={"phrase": "前進 ", "verdict": "前進（前）"}), "",
             ["phrase tester", "前進（前）"]),
            ("the phrase never shown", "前進", None, self.look("ストップ "), "",
             ["cannot tell", "ストップ", READY]),
            ("dictation not running", "前進", None, self.look("", status=None), "",
             ["cannot tell", "dictation is not running"]),
            ("a keyword, yet nothing sent", "前進", None, self.look("前進 "), "",
             ["cannot tell", "keyword of FORWARD"]),
            ("the watcher silent", "前進", "goal position +30.0°", None, "",
             ["cannot tell", "ngauge-boxes.exe did not answer", "simulator got goal position"]),
            ("no dialog found in time", "前進", None,
             {"main": False, "why": "no NGauge.exe of this run has been found running"}, "",
             ["cannot tell", "no NGauge.exe of this run has been found running"]),
        ]
        for what, phrase, position, look, rules, texts in cases:
            with self.subTest(what):
                line = run.phrase_outcome(phrase, position, look, self.LISTS, rules)
                for text in texts:
                    self.assertIn(text, line)


class VoiceRulesTest(unittest.TestCase):
    """MATCH as NGauge.exe reads it, for the terminal's account of a
    phrase: up to a blank or ';', full-width letters as ASCII, anything
    but ANY (or nothing) the stricter WHOLE."""

    def test_match_values(self):
        cases = [
            (None, "ANY"), ("", "ANY"), ("ANY", "ANY"), ("any", "ANY"),
            ("ＡＮＹ", "ANY"), ("ＡＮＹ；x", "ANY"), ("ANY ; WHOLE", "ANY"), ("; 語", "ANY"),
            ("WHOLE", "WHOLE"), ("whole", "WHOLE"), ("WHOLE ; 語全体で一致", "WHOLE"),
            ("ＷＨＯＬＥ", "WHOLE"), ("WHOLE.", "WHOLE"), ("foo", "WHOLE"), ("ANY.", "WHOLE"),
            ("ANY\u3000x", "ANY"), ("ANY\tx", "ANY"),
        ]
        for value, rule in cases:
            with self.subTest(value=value):
                text = "[VOICE]\n" + ("" if value is None else "MATCH=%s\n" % value)
                self.assertEqual(dired.read_bytes(sjis_file(text))["match"], rule)

    def test_rules_from_dired_ini(self):
        d = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, d, True)
        path = os.path.join(d, "dired.ini")
        cases = [
            ("", ""),
            ("[VOICE]\nMATCH=ANY\n", ""),
            ("[VOICE]\nMATCH=WHOLE\nCALL=電車\n", "MATCH=WHOLE, CALL=電車"),
            ("[VOICE]\nMATCH=ＷＨＯＬＥ\n", "MATCH=WHOLE (MATCH=ＷＨＯＬＥ reads as WHOLE)"),
            ("[VOICE]\nMATCH=foo\n", "MATCH=WHOLE (MATCH=foo reads as WHOLE)"),
        ]
        for text, rules in cases:
            with self.subTest(text=text):
                with open(path, "wb") as f:
                    f.write(sjis_file(text))
                self.assertEqual(run.voice_rules(path), rules)


if __name__ == "__main__":
    unittest.main()
