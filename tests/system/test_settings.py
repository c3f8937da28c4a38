#!/usr/bin/env python3
"""The settings dialog of the real NGauge.exe: its entry in the system menu
(just before the separator above the About entry), what it shows when it
opens, 試す on the wire for every row, a spoken phrase landing in the phrase
tester with nothing sent, saving (only the fields changed are stored, in
each of the four encodings people save dired.ini in; a file made where
there was none; another program's edits and keywords the dialog cannot
hold kept; a question before overwriting an edit made meanwhile),
cancelling (the file untouched, the servo back where it was, also after a
port switch), every refusal, a write that fails, and the keyword rules as
spoken phrases meet them (a list cut after a comma, 、 and ， as
separators)."""

import os
import shutil
import sys

import systest
from systest import (ABOUT_ENTRY, BACKWARD, ENCODINGS, FORWARD, IDC_BACKWARD, IDC_FORWARD,
                     IDC_RESULT, IDCANCEL, IDM_ABOUTBOX, IDM_SETTINGS, IDOK, RES,
                     SETTINGS_ENTRY, SETTINGS_TITLE, STOP, TORQUE_OFF, TORQUE_ON, WM_SYSCOMMAND,
                     position_packet, saved, wait_until)
from winebed.resources import fill

# The dialog's rows, STOP, FORWARD, BACKWARD, as resource.h names them.
ROWS = ("STOP", "FORWARD", "BACKWARD")
WORDS = tuple(RES.id("IDC_SETTINGS_%s_WORDS" % r) for r in ROWS)
ANGLES = tuple(RES.id("IDC_SETTINGS_%s_ANGLE" % r) for r in ROWS)
TRY = tuple(RES.id("IDC_SETTINGS_%s_TRY" % r) for r in ROWS)
SPINS = tuple(RES.id("IDC_SETTINGS_%s_SPIN" % r) for r in ROWS)
PHRASE, VERDICT, SHORTENED = (RES.id("IDC_SETTINGS_PHRASE"), RES.id("IDC_SETTINGS_VERDICT"),
                              RES.id("IDC_SETTINGS_SHORTENED"))
# The commands' names in the dialog's messages.
STOP_NAME, FORWARD_NAME, BACKWARD_NAME = (RES.string("IDS_COMMAND_" + r) for r in ROWS)
NO_MATCH = RES.string("IDS_SETTINGS_NO_MATCH")


def message(name, *args):
    """One of the dialog's messages, filled in as the program fills it."""
    return fill(RES.string(name), *args)


def verdict(command, keyword):
    return message("IDS_SETTINGS_VERDICT", command, keyword)

REPO_SCREENSHOT = os.path.join(systest.ROOT, "docs", "settings-dialog.png")

# A file as a person keeps it: a comment, blank lines, blanks around '=',
# and an unrelated section after the ones the dialog writes.
BEFORE = ("; 配線メモ\r\n[COM]\r\nCOM_NO=1\r\nBAUD_RATE=115200\r\n\r\n"
          "[WORD]\r\nSTOP = 止,とまれ\r\nFORWARD=前,すすめ\r\nBACKWARD=後,バック\r\n\r\n"
          "[CONTROL]\r\nSTOP=5\r\nFORWARD=30\r\nBACKWARD=-45\r\n\r\n[MEMO]\r\nA=1\r\n")
AFTER = ("; 配線メモ\r\n[COM]\r\nCOM_NO=1\r\nBAUD_RATE=115200\r\n\r\n"
         "[WORD]\r\nSTOP = ストップ,止\r\nFORWARD=ゴー\r\nBACKWARD=後,バック\r\n\r\n"
         "[CONTROL]\r\nSTOP=10\r\nFORWARD=60\r\nBACKWARD=-45\r\n\r\n[MEMO]\r\nA=1\r\n")


class SettingsTest(systest.SystemTestCase):

    # -- helpers

    def settings_dialog(self, s):
        for d in s.dialogs:
            if d["title"] == SETTINGS_TITLE and d["owner"] == s.main["hwnd"]:
                return d
        return None

    def box_over(self, s, dialog):
        """A message box owned by the settings dialog."""
        for d in s.dialogs:
            if d["owner"] == dialog["hwnd"]:
                return d
        return None

    def child(self, dialog, nid):
        for c in dialog["children"]:
            if c["id"] == nid:
                return c
        raise AssertionError("no control %d in the settings dialog" % nid)

    def open_settings(self):
        self.assertTrue(self.probe.post_main(WM_SYSCOMMAND, IDM_SETTINGS))
        s = self.wait_state(self.settings_dialog, "the settings dialog")
        return self.settings_dialog(s)

    def current(self):
        s = self.state()
        return s, self.settings_dialog(s)

    def set_text(self, dialog, nid, text):
        hwnd = self.child(dialog, nid)["hwnd"]
        self.assertTrue(self.probe.ask("set-text %d %s" % (hwnd, text))["ok"])

    def text_of(self, nid):
        return self.child(self.current()[1], nid)["text"]

    def click(self, dialog, nid):
        self.screen.click_rect(self.child(dialog, nid)["rect"])

    def wait_closed(self):
        return self.wait_state(lambda s: self.settings_dialog(s) is None and s.main["enabled"],
                               "the settings dialog to close")

    def wait_box(self, dialog):
        s = self.wait_state(lambda s: self.box_over(s, dialog), "a message over the dialog")
        return self.box_over(s, dialog)

    def assert_shortened(self, dialog, command):
        """The dialog says that `command`'s list alone was cut."""
        self.assertEqual(self.child(dialog, SHORTENED)["text"],
                         message("IDS_SETTINGS_SHORTENED", command))

    def file_bytes(self):
        with open(self.settings_path, "rb") as f:
            return f.read()

    # -- the tests

    def test_menu_entry_its_place_and_what_opens(self):
        s = self.start()
        self.assertEqual(self.sim().wait_count(2), [TORQUE_ON, STOP])
        menu = [(m["id"], m["text"], m["separator"]) for m in s.main["sysmenu"]]
        self.assertEqual(menu[-1], (IDM_ABOUTBOX, ABOUT_ENTRY, False))
        self.assertTrue(menu[-2][2], "no separator before the About entry")
        self.assertEqual(menu[-3], (IDM_SETTINGS, SETTINGS_ENTRY, False))
        self.assertEqual([m[0] for m in menu].count(IDM_SETTINGS), 1)
        before = s.summary()

        # From the menu with the keyboard: the last entry, then one up (the
        # separator is skipped).
        self.screen.key("alt+space")
        self.wait_state(lambda s: s.menus > 0, "the system menu to open")
        self.screen.key("End", "Up", "Return")
        s = self.wait_state(self.settings_dialog, "the settings dialog")
        d = self.settings_dialog(s)
        self.assertFalse(s.main["enabled"], "the settings dialog is not modal")
        # Centred on the main dialog.
        mc, dc = systest.centre(s.main["rect"]), systest.centre(d["rect"])
        self.assertLessEqual(abs(mc[0] - dc[0]), 2, (s.main["rect"], d["rect"]))
        self.assertLessEqual(abs(mc[1] - dc[1]), 2, (s.main["rect"], d["rect"]))
        # What the program uses now.
        self.assertEqual([self.child(d, i)["text"] for i in WORDS],
                         ["止,とまれ", "前,すすめ", "後,バック"])
        self.assertEqual([self.child(d, i)["text"] for i in ANGLES], ["5", "30", "-45"])
        self.assertEqual([self.child(d, i)["text"] for i in TRY],
                         [RES.text("IDD_SETTINGS", "IDC_SETTINGS_%s_TRY" % r) for r in ROWS])
        self.assertEqual(self.child(d, IDOK)["text"], RES.text("IDD_SETTINGS", "IDOK"))
        self.assertEqual(self.child(d, IDCANCEL)["text"], RES.text("IDD_SETTINGS", "IDCANCEL"))
        self.assertEqual(self.child(d, VERDICT)["text"], NO_MATCH)

        self.screen.key("Escape")
        s = self.wait_closed()
        self.assertEqual(s.summary(), before)
        self.assertEqual(self.sim().settle(), [TORQUE_ON, STOP], "opening and closing sent")

    def test_try_every_row_then_cancel(self):
        self.start()
        seen = len(self.sim().wait_count(2))
        original = self.file_bytes()
        d = self.open_settings()
        for row, angle in enumerate((5, 30, -45)):
            with self.subTest(row=row):
                self.click(d, TRY[row])
                self.assertEqual(self.sim().wait_more(seen), [position_packet(angle)])
                seen += 1
        # The up-down control beside an angle steps it by one degree.
        spin = self.child(d, SPINS[0])
        self.assertEqual(spin["class"].lower(), "msctls_updown32")
        left, top, right, bottom = spin["rect"]
        self.screen.click((left + right) // 2, top + (bottom - top) // 4)
        wait_until(lambda: self.text_of(ANGLES[0]) == "6", "the up arrow to step the angle")
        for angle in ("5", "4"):
            self.screen.click((left + right) // 2, bottom - (bottom - top) // 4)
            wait_until(lambda: self.text_of(ANGLES[0]) == angle, "the down arrow to step it")
        self.click(d, TRY[0])
        self.assertEqual(self.sim().wait_more(seen), [position_packet(4)])
        seen += 1
        # A changed angle, tried before it is saved, and the extremes.
        for row, angle in ((1, 77), (2, -150), (0, 150)):
            with self.subTest(row=row, angle=angle):
                self.set_text(d, ANGLES[row], str(angle))
                self.click(d, TRY[row])
                self.assertEqual(self.sim().wait_more(seen), [position_packet(angle)])
                seen += 1
        # Cancel: the servo goes back to STOP's angle, which is in force;
        # no torque packet, the file as it was, STOP still checked.
        self.click(d, IDCANCEL)
        s = self.wait_closed()
        self.assertEqual(self.sim().wait_more(seen), [STOP])
        self.assertEqual(self.sim().settle()[seen + 1:], [])
        self.assertEqual(self.file_bytes(), original)
        self.assertEqual(s.checks(), (1, 0, 0))

        # With FORWARD in force, a cancel without a try sends nothing, and a
        # try of STOP's angle brings FORWARD back.
        self.click_control(IDC_FORWARD)
        self.sim().wait_for(position_packet(30), seen)
        seen = len(self.sim().settle())
        for tried in (False, True):
            with self.subTest(tried=tried):
                d = self.open_settings()
                if tried:
                    self.click(d, TRY[0])
                    self.assertEqual(self.sim().wait_more(seen), [STOP])
                    seen += 1
                self.screen.key("Escape")
                s = self.wait_closed()
                if tried:
                    self.assertEqual(self.sim().wait_more(seen), [position_packet(30)])
                    seen += 1
                self.assertEqual(self.sim().settle()[seen:], [])
                self.assertEqual(s.checks(), (0, 1, 0))

    def test_spoken_phrase_lands_in_the_tester(self):
        self.start(speech=True)
        seen = len(self.sim().wait_count(2))
        d = self.open_settings()
        self.say("phrase 前進")
        wait_until(lambda: self.text_of(PHRASE) == "前進 ", "the phrase in the tester")
        wait_until(lambda: self.text_of(VERDICT) == verdict(FORWARD_NAME, "前"), "the verdict")
        # The picture for the README: with NGAUGE_UPDATE_SCREENSHOT=1, or
        # when it is missing, copied to docs/.
        path = self.screenshot("settings-dialog.png", self.current()[1]["rect"])
        if os.environ.get("NGAUGE_UPDATE_SCREENSHOT") or not os.path.exists(REPO_SCREENSHOT):
            shutil.copyfile(path, REPO_SCREENSHOT)
        # The verdict follows the keywords as they stand, unsaved.
        self.set_text(d, WORDS[1], "すすめ")
        wait_until(lambda: self.text_of(VERDICT) == NO_MATCH, "no match once 前 is gone")
        self.set_text(d, WORDS[2], "進")
        wait_until(lambda: self.text_of(VERDICT) == verdict(BACKWARD_NAME, "進"), "BACKWARD")
        # STOP's list is tried first, as in command selection.
        self.say("phrase 止まって進め")
        wait_until(lambda: self.text_of(VERDICT) == verdict(STOP_NAME, "止"), "STOP first")
        # Typed phrases are judged as well.
        self.set_text(d, PHRASE, "とまれ")
        wait_until(lambda: self.text_of(VERDICT) == verdict(STOP_NAME, "とまれ"), "typed")
        s = self.state()
        self.assertEqual(s.control(IDC_RESULT)["text"], "", "the result box changed")
        self.assertEqual(s.checks(), (1, 0, 0))
        self.screen.key("Escape")
        self.wait_closed()
        self.assertEqual(self.sim().settle()[seen:], [], "a phrase in the tester moved the servo")
        # Once the dialog is gone the road is the usual one again, with the
        # keywords the program had (nothing was saved).
        self.say("phrase 前進")
        self.assertEqual(self.sim().wait_more(seen), [position_packet(30)])
        wait_until(lambda: self.state().control(IDC_RESULT)["text"] == "前進 ", "result box")

    def test_save_in_each_encoding(self):
        for encoding in ENCODINGS:
            with self.subTest(encoding=encoding):
                self.start(settings=saved(BEFORE, encoding))
                seen = len(self.sim().wait_count(2))
                d = self.open_settings()
                self.set_text(d, WORDS[0], "ストップ,止")
                self.set_text(d, WORDS[1], "ゴー")
                self.set_text(d, ANGLES[0], "10")
                self.set_text(d, ANGLES[1], "60")
                self.click(d, IDOK)
                s = self.wait_closed()
                # STOP is in force and its angle changed: the servo goes there.
                self.assertEqual(self.sim().wait_more(seen), [position_packet(10)])
                seen += 1
                self.assertEqual(self.file_bytes(), saved(AFTER, encoding))
                self.assertEqual(s.checks(), (1, 0, 0))
                self.assertEqual(s.control(systest.IDC_COMPORT)["selection"], 1)
                # In use at once: the new FORWARD angle, and it shows again.
                self.click_control(IDC_FORWARD)
                self.assertEqual(self.sim().wait_more(seen), [position_packet(60)])
                seen += 1
                d = self.open_settings()
                self.assertEqual([self.child(d, i)["text"] for i in WORDS],
                                 ["ストップ,止", "ゴー", "後,バック"])
                self.assertEqual([self.child(d, i)["text"] for i in ANGLES], ["10", "60", "-45"])
                # Saved unchanged: nothing is sent, the file stays.
                self.click(d, IDOK)
                self.wait_closed()
                self.assertEqual(self.sim().settle()[seen:], [])
                self.assertEqual(self.file_bytes(), saved(AFTER, encoding))

    def test_save_makes_the_file_and_is_read_at_the_next_start(self):
        self.start(settings=False)
        seen = len(self.sim().wait_count(2))
        self.assertFalse(os.path.exists(self.settings_path))
        d = self.open_settings()
        self.assertEqual([self.child(d, i)["text"] for i in WORDS], ["止", "前", "後"])
        self.assertEqual([self.child(d, i)["text"] for i in ANGLES], ["0", "0", "0"])
        self.set_text(d, WORDS[1], "前,すすめ")
        self.set_text(d, ANGLES[2], "-20")
        self.click(d, IDOK)
        self.wait_closed()
        self.assertEqual(self.sim().settle()[seen:], [], "STOP's angle did not change")
        # Only the two fields changed: the others keep their defaults by
        # being absent.
        self.assertEqual(self.file_bytes().decode("cp932"),
                         "[WORD]\r\nFORWARD=前,すすめ\r\n[CONTROL]\r\nBACKWARD=-20\r\n")
        self.click_control(IDC_BACKWARD)
        self.assertEqual(self.sim().wait_more(seen), [position_packet(-20)])

    def refusal(self, d, act, message):
        """Acts, then expects a box over the dialog holding `message`;
        dismisses it.  The dialog stays."""
        act()
        box = self.wait_box(d)
        self.assertTrue(any(message in t for t in systest.texts(box)),
                        "%r not in %r" % (message, systest.texts(box)))
        return box

    def test_refusals(self):
        self.start()
        seen = len(self.sim().wait_count(2))
        original = self.file_bytes()
        d = self.open_settings()
        angle_message = message("IDS_SETTINGS_ANGLE_INVALID", FORWARD_NAME)
        for text in ("abc", "12.5", "151", "-151", "", "1 0", "+-3", "99999999999"):
            for button in ("try", "save"):
                with self.subTest(angle=text, button=button):
                    self.set_text(d, ANGLES[1], text)
                    nid = TRY[1] if button == "try" else IDOK
                    self.refusal(d, lambda: self.click(d, nid), angle_message)
                    self.screen.key("Return")
                    self.wait_state(lambda s: self.box_over(s, d) is None, "the box to close")
        self.set_text(d, ANGLES[1], "30")
        keyword_cases = [
            ("止,☃", message("IDS_SETTINGS_KEYWORD_NO_ANSI", STOP_NAME, "☃")),
            ("止,café", message("IDS_SETTINGS_KEYWORD_NO_ANSI", STOP_NAME, "café")),
            ("止" * 256, message("IDS_SETTINGS_KEYWORDS_LONG", STOP_NAME, 512)),
            (" 止", message("IDS_SETTINGS_KEYWORD_EDGE", STOP_NAME)),
            ('"止"', message("IDS_SETTINGS_KEYWORD_EDGE", STOP_NAME)),
        ]
        for text, refused in keyword_cases:
            with self.subTest(keywords=text):
                self.set_text(d, WORDS[0], text)
                self.refusal(d, lambda: self.click(d, IDOK), refused)
                self.screen.key("Return")
                self.wait_state(lambda s: self.box_over(s, d) is None, "the box to close")
        # 511 bytes are taken; the empty keyword asks, and No keeps the dialog.
        self.set_text(d, WORDS[0], "止,")
        self.refusal(d, lambda: self.click(d, IDOK),
                     message("IDS_SETTINGS_KEYWORD_EMPTY", STOP_NAME))
        self.screen.key("Return")  # the default button is No
        self.wait_state(lambda s: self.box_over(s, d) is None, "the question to close")
        s, still = self.current()
        self.assertIsNotNone(still, "the dialog closed on No")
        self.assertEqual(self.sim().settle()[seen:], [], "a refusal sent something")
        self.assertEqual(self.file_bytes(), original)
        # Yes stores it; the longest value there is room for is stored too.
        # An empty keyword in a moving row matches nothing: no question there.
        self.set_text(d, WORDS[1], "前" * 255 + "a")
        self.set_text(d, WORDS[2], "後,")
        self.refusal(d, lambda: self.click(d, IDOK),
                     message("IDS_SETTINGS_KEYWORD_EMPTY", STOP_NAME))
        self.screen.key("alt+y")
        self.wait_closed()
        data = self.file_bytes().decode("cp932")
        self.assertIn("\r\nSTOP=止,\r\n", data)
        self.assertIn("\r\nFORWARD=" + "前" * 255 + "a\r\n", data)
        self.assertIn("\r\nBACKWARD=後,\r\n", data)
        self.assertEqual(self.sim().settle()[seen:], [])

    def test_a_failed_write_keeps_the_file_and_the_dialog(self):
        # A file past the size no settings file reaches (8 MB) is never
        # rewritten: the write fails as a full disk would make it fail.
        # (Under Wine as root a read-only file is replaced all the same.)
        head = "[WORD]\r\nSTOP=止\r\n[CONTROL]\r\nSTOP=5\r\n".encode("cp932")
        big = head + b";" * ((8 << 20) + 1 - len(head) - 2) + b"\r\n"
        self.start(settings=big)
        seen = len(self.sim().wait_count(2))
        self.assertEqual(self.sim().hexes()[1], STOP)
        d = self.open_settings()
        self.set_text(d, ANGLES[0], "20")
        self.refusal(d, lambda: self.click(d, IDOK), message("IDS_SETTINGS_WRITE_FAILED"))
        self.screen.key("Return")
        self.wait_state(lambda s: self.box_over(s, d) is None, "the box to close")
        self.assertIsNotNone(self.current()[1], "the dialog closed")
        self.assertEqual(self.file_bytes(), big)
        self.assertEqual([n for n in os.listdir(self.dir) if n.endswith(".tmp")], [])
        self.assertEqual(self.sim().settle()[seen:], [], "the new angle was sent")
        # Once the file is one that can be written, the same 保存 works.
        with open(self.settings_path, "wb") as f:
            f.write(head)
        self.click(d, IDOK)
        self.wait_closed()
        self.assertEqual(self.sim().wait_more(seen), [position_packet(20)])
        self.assertEqual(self.file_bytes().decode("cp932"),
                         "[WORD]\r\nSTOP=止\r\n[CONTROL]\r\nSTOP=20\r\n")


    # -- what the file says, and only what the user changed

    def write_file(self, data):
        with open(self.settings_path, "wb") as f:
            f.write(data)

    def test_another_programs_edit_is_kept(self):
        self.start(settings=saved(BEFORE, "shift_jis"))
        seen = len(self.sim().wait_count(2))
        # An edit made before the dialog opens shows in it: the fields are
        # read from the file, not from what the program read at its start.
        self.write_file(saved(BEFORE.replace("STOP = 止,とまれ", "STOP = 止,ストップ"), "shift_jis"))
        d = self.open_settings()
        self.assertEqual(self.child(d, WORDS[0])["text"], "止,ストップ")
        self.screen.key("Escape")
        self.wait_closed()
        self.write_file(saved(BEFORE, "shift_jis"))
        d = self.open_settings()
        # Meanwhile another program (an editor) rewrites FORWARD's keywords
        # and BACKWARD's angle; the user changes STOP's angle only.
        edited = BEFORE.replace("FORWARD=前,すすめ", "FORWARD=ゴー").replace(
            "BACKWARD=-45", "BACKWARD=-60")
        self.write_file(saved(edited, "shift_jis"))
        self.set_text(d, ANGLES[0], "10")
        self.click(d, IDOK)
        self.wait_closed()
        self.assertEqual(self.sim().wait_more(seen), [position_packet(10)])
        seen += 1
        self.assertEqual(self.file_bytes(),
                         saved(edited.replace("[CONTROL]\r\nSTOP=5", "[CONTROL]\r\nSTOP=10"),
                               "shift_jis"))
        # The program uses what the file now says, the other edit included.
        self.click_control(IDC_BACKWARD)
        self.assertEqual(self.sim().wait_more(seen), [position_packet(-60)])
        d = self.open_settings()
        self.assertEqual(self.child(d, WORDS[1])["text"], "ゴー")

    def test_utf8_keywords_it_cannot_store_survive_a_save(self):
        # ☃ and café have no Shift_JIS form; a 300-character keyword (600
        # bytes in Shift_JIS) is past the 511-byte cut; a NUL ends a list.
        long_word = "あ" * 300
        text = ("[WORD]\r\nSTOP=止,☃\r\nFORWARD=前,café\r\nBACKWARD=後," + long_word +
                "\r\n[CONTROL]\r\nSTOP=5\r\nFORWARD=30\r\nBACKWARD=-45\r\n[MEMO]\r\nA=b\0c\r\n")
        data = text.encode("utf-8")
        self.start(settings=data)
        seen = len(self.sim().wait_count(2))
        d = self.open_settings()
        self.assertEqual([self.child(d, i)["text"] for i in WORDS],
                         ["止,☃", "前,café", "後," + long_word])
        self.assert_shortened(d, BACKWARD_NAME)
        self.set_text(d, ANGLES[1], "40")
        self.click(d, IDOK)
        self.wait_closed()
        self.assertEqual(self.file_bytes(), data.replace(b"FORWARD=30", b"FORWARD=40"))
        self.click_control(IDC_FORWARD)
        self.assertEqual(self.sim().wait_more(seen), [position_packet(40)])

    def test_shift_jis_long_keyword_survives_a_save(self):
        # 300 of あ: 600 bytes, past the cut; the field shows it whole and
        # a save of an angle leaves it as it is.
        long_word = "あ" * 300
        data = saved(BEFORE.replace("BACKWARD=後,バック", "BACKWARD=後," + long_word),
                     "shift_jis")
        self.start(settings=data)
        d = self.open_settings()
        self.assertEqual(self.child(d, WORDS[2])["text"], "後," + long_word)
        self.assert_shortened(d, BACKWARD_NAME)
        self.set_text(d, ANGLES[2], "-50")
        self.click(d, IDOK)
        self.wait_closed()
        self.assertEqual(self.file_bytes(), data.replace(b"BACKWARD=-45", b"BACKWARD=-50"))

    def test_a_file_without_cut_lists_says_nothing(self):
        self.start()
        d = self.open_settings()
        self.assertEqual(self.child(d, SHORTENED)["text"], "")

    def test_conflict_asks_before_overwriting(self):
        self.start(settings=saved(BEFORE, "shift_jis"))
        seen = len(self.sim().wait_count(2))
        d = self.open_settings()
        meanwhile = saved(BEFORE.replace("STOP=5", "STOP=7"), "shift_jis")
        self.write_file(meanwhile)
        self.set_text(d, ANGLES[0], "10")
        # いいえ (the default): back to the dialog, nothing stored or sent.
        stop_angle = message("IDS_SETTINGS_FIELD_ANGLE", STOP_NAME)
        self.refusal(d, lambda: self.click(d, IDOK), message("IDS_SETTINGS_CONFLICT", stop_angle))
        self.screen.key("Return")
        self.wait_state(lambda s: self.box_over(s, d) is None, "the question to close")
        self.assertIsNotNone(self.current()[1], "the dialog closed on いいえ")
        self.assertEqual(self.file_bytes(), meanwhile)
        self.assertEqual(self.sim().settle()[seen:], [])
        # A field that was not changed is never asked about: FORWARD's
        # keywords changed in the file too, but the user left them.
        self.write_file(saved(BEFORE.replace("STOP=5", "STOP=7").replace("前,すすめ", "ゴー"),
                              "shift_jis"))
        # はい: stored over the other edit, the rest of it kept.
        self.refusal(d, lambda: self.click(d, IDOK), message("IDS_SETTINGS_CONFLICT", stop_angle))
        self.screen.key("alt+y")
        self.wait_closed()
        self.assertEqual(self.file_bytes(),
                         saved(BEFORE.replace("STOP=5", "STOP=10").replace("前,すすめ", "ゴー"),
                               "shift_jis"))
        self.assertEqual(self.sim().wait_more(seen), [position_packet(10)])

    def test_an_angle_changed_meanwhile_is_asked_about_before_the_servo_goes(self):
        # FORWARD in force at 30; while the dialog is open another program
        # writes FORWARD=150, and the user changes only STOP's keywords.
        meanwhile = BEFORE.replace("FORWARD=30", "FORWARD=150")
        mine = ("STOP = 止,とまれ", "STOP = 止,ストップ")
        question = message("IDS_SETTINGS_ANGLE_ELSEWHERE", FORWARD_NAME, 30, 150)
        # (answer, the file after, what the servo gets)
        cases = [
            ("いいえ", "Return", BEFORE.replace(*mine), []),
            ("はい", "alt+y", meanwhile.replace(*mine), [position_packet(150)]),
        ]
        for name, key, after, sent in cases:
            with self.subTest(answer=name):
                self.start(settings=saved(BEFORE, "shift_jis"))
                self.sim().wait_count(2)
                self.click_control(IDC_FORWARD)
                seen = len(self.sim().wait_for(FORWARD, 2)) + 2
                d = self.open_settings()
                self.write_file(saved(meanwhile, "shift_jis"))
                self.set_text(d, WORDS[0], "止,ストップ")
                self.refusal(d, lambda: self.click(d, IDOK), question)
                self.screen.key(key)  # いいえ is the default
                self.wait_closed()
                self.assertEqual(self.file_bytes(), saved(after, "shift_jis"))
                # What is sent is waited for by its count; then nothing more.
                if sent:
                    self.assertEqual(self.sim().wait_more(seen, len(sent)), sent)
                self.assertEqual(self.sim().settle()[seen:], sent)
                self.finish_run()
        # An angle the servo is not at, changed meanwhile: nothing asked,
        # nothing sent; the next click of its button uses it.
        self.start(settings=saved(BEFORE, "shift_jis"))
        self.sim().wait_count(2)
        self.click_control(IDC_FORWARD)
        seen = len(self.sim().wait_for(FORWARD, 2)) + 2
        d = self.open_settings()
        self.write_file(saved(BEFORE.replace("BACKWARD=-45", "BACKWARD=-90"), "shift_jis"))
        self.set_text(d, WORDS[0], "止,ストップ")
        self.click(d, IDOK)
        self.wait_closed()
        self.assertEqual(self.sim().settle()[seen:], [])

    def test_cancel_after_a_port_switch_goes_to_stop(self):
        # FORWARD in force on COM1; on COM3 the servo has had torque on
        # and STOP, so after a try キャンセル sends STOP's angle, not
        # FORWARD's.
        self.start(ports=(1, 3))
        self.sim(1).wait_count(2)
        self.click_control(IDC_FORWARD)
        self.sim(1).wait_for(FORWARD, 2)
        self.choose_port(3)
        new = self.sim(3)
        self.assertEqual(new.wait_count(2), [TORQUE_ON, STOP])
        d = self.open_settings()
        self.click(d, TRY[2])
        self.assertEqual(new.wait_more(2), [BACKWARD])
        self.click(d, IDCANCEL)
        s = self.wait_closed()
        self.assertEqual(new.wait_more(3), [STOP])
        self.assertEqual(new.settle(), [TORQUE_ON, STOP, BACKWARD, STOP])
        self.assertEqual(s.checks(), (1, 0, 0))
        # Without a try nothing is sent at all.
        d = self.open_settings()
        self.screen.key("Escape")
        self.wait_closed()
        self.assertEqual(new.settle()[4:], [])
        # The old port's end of the move, waited for, then nothing more.
        self.assertEqual(self.sim(1).wait_more(3, 2), [STOP, TORQUE_OFF])
        self.assertEqual(self.sim(1).settle()[3:], [STOP, TORQUE_OFF])

    # -- keywords as spoken phrases meet them

    def test_forward_list_cut_after_a_comma_does_not_start_the_train(self):
        # 前, a comma and 507 letters are 510 bytes: the cut at 511 falls
        # just after the comma that follows them.
        value = "前," + "x" * 507 + ",すすめ,ゴー"
        self.assertEqual(len(("前," + "x" * 507 + ",").encode("cp932")), 511)
        text = BEFORE.replace("FORWARD=前,すすめ", "FORWARD=" + value)
        self.start(settings=saved(text, "shift_jis"), speech=True)
        seen = len(self.sim().wait_count(2))
        self.say("phrase こんにちは")
        wait_until(lambda: self.state().control(IDC_RESULT)["text"] == "こんにちは ",
                   "the phrase in the result box")
        self.assertEqual(self.sim().settle()[seen:], [], "こんにちは moved the train")
        self.say("phrase 前進")
        self.assertEqual(self.sim().wait_more(seen), [FORWARD])
        d = self.open_settings()
        self.assert_shortened(d, FORWARD_NAME)
        self.assertEqual(self.child(d, WORDS[1])["text"], value)
        # The tester judges as command selection does.
        self.set_text(d, PHRASE, "こんにちは")
        wait_until(lambda: self.text_of(VERDICT) == NO_MATCH, "no keyword for こんにちは")

    def test_wide_separators(self):
        text = BEFORE.replace("FORWARD=前,すすめ", "FORWARD=すすめ、ゴー").replace(
            "BACKWARD=後,バック", "BACKWARD=バック，うしろ")
        for encoding in ("shift_jis", "utf-8"):
            with self.subTest(encoding=encoding):
                self.start(settings=saved(text, encoding), speech=True)
                seen = len(self.sim().wait_count(2))
                for phrase, packet in (("ゴーゴー", FORWARD), ("うしろへ", BACKWARD)):
                    self.say("phrase " + phrase)
                    self.assertEqual(self.sim().wait_more(seen), [packet])
                    seen += 1
                # Each keyword on its own, in the tester too.
                d = self.open_settings()
                self.set_text(d, PHRASE, "うしろ")
                wait_until(lambda: self.text_of(VERDICT) == verdict(BACKWARD_NAME, "うしろ"),
                           "うしろ alone")
                self.screen.key("Escape")
                self.wait_closed()
                self.say("phrase すすめ")
                self.assertEqual(self.sim().wait_more(seen), [FORWARD])

if __name__ == "__main__":
    sys.exit(systest.main())
