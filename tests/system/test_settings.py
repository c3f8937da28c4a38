#!/usr/bin/env python3
"""The settings dialog of the real NGauge.exe: its entry in the system menu
(just before the separator above the About entry), what it shows when it
opens, 試す on the wire for every row, a spoken phrase landing in the phrase
tester with nothing sent, saving (only the six keys change, in each of the
four encodings people save dired.ini in; a file made where there was
none), cancelling (the file untouched, the servo back at the angle in
force), every refusal, and a write that fails."""

import os
import shutil
import sys

import systest
from systest import (ABOUT_ENTRY, ENCODINGS, IDC_BACKWARD, IDC_FORWARD, IDC_RESULT, IDC_STOP,
                     IDCANCEL, IDM_ABOUTBOX, IDOK, STOP, TORQUE_ON, WM_SYSCOMMAND,
                     position_packet, saved, wait_until)

SETTINGS_TITLE = "設定"
SETTINGS_ENTRY = "設定(&S)..."
IDM_SETTINGS = 0x0020
WORDS = (1100, 1101, 1102)
ANGLES = (1110, 1111, 1112)
TRY = (1120, 1121, 1122)
SPINS = (1113, 1114, 1115)
PHRASE, VERDICT = 1130, 1131
NO_MATCH = "→ どのキーワードにも当たりません"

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
        self.assertEqual([self.child(d, i)["text"] for i in TRY], ["試す"] * 3)
        self.assertEqual(self.child(d, IDOK)["text"], "保存")
        self.assertEqual(self.child(d, IDCANCEL)["text"], "キャンセル")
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
        wait_until(lambda: self.text_of(VERDICT) == "→ 前進（キーワード「前」）", "the verdict")
        # The picture for the README: with NGAUGE_UPDATE_SCREENSHOT=1, or
        # when it is missing, copied to docs/.
        path = self.screenshot("settings-dialog.png", self.current()[1]["rect"])
        if os.environ.get("NGAUGE_UPDATE_SCREENSHOT") or not os.path.exists(REPO_SCREENSHOT):
            shutil.copyfile(path, REPO_SCREENSHOT)
        # The verdict follows the keywords as they stand, unsaved.
        self.set_text(d, WORDS[1], "すすめ")
        wait_until(lambda: self.text_of(VERDICT) == NO_MATCH, "no match once 前 is gone")
        self.set_text(d, WORDS[2], "進")
        wait_until(lambda: self.text_of(VERDICT) == "→ 後進（キーワード「進」）", "BACKWARD")
        # STOP's list is tried first, as in command selection.
        self.say("phrase 止まって進め")
        wait_until(lambda: self.text_of(VERDICT) == "→ 停止（キーワード「止」）", "STOP first")
        # Typed phrases are judged as well.
        self.set_text(d, PHRASE, "とまれ")
        wait_until(lambda: self.text_of(VERDICT) == "→ 停止（キーワード「とまれ」）", "typed")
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
        self.assertEqual(self.file_bytes().decode("cp932"),
                         "[WORD]\r\nSTOP=止\r\nFORWARD=前,すすめ\r\nBACKWARD=後\r\n"
                         "[CONTROL]\r\nSTOP=0\r\nFORWARD=0\r\nBACKWARD=-20\r\n")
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
        angle_message = "-150 から 150 までの整数"
        for text in ("abc", "12.5", "151", "-151", "", "1 0", "+-3", "99999999999"):
            for button in ("try", "save"):
                with self.subTest(angle=text, button=button):
                    self.set_text(d, ANGLES[1], text)
                    nid = TRY[1] if button == "try" else IDOK
                    box = self.refusal(d, lambda: self.click(d, nid), "前進の角度は")
                    self.assertTrue(any(angle_message in t for t in systest.texts(box)))
                    self.screen.key("Return")
                    self.wait_state(lambda s: self.box_over(s, d) is None, "the box to close")
        self.set_text(d, ANGLES[1], "30")
        keyword_cases = [
            ("止,☃", "「☃」には"),
            ("止,café", "「café」には"),
            ("止" * 256, "512 バイト"),
            (" 止", "先頭と末尾"),
            ('"止"', "先頭と末尾"),
        ]
        for text, message in keyword_cases:
            with self.subTest(keywords=text):
                self.set_text(d, WORDS[0], text)
                self.refusal(d, lambda: self.click(d, IDOK), message)
                self.screen.key("Return")
                self.wait_state(lambda s: self.box_over(s, d) is None, "the box to close")
        # 511 bytes are taken; the empty keyword asks, and No keeps the dialog.
        self.set_text(d, WORDS[0], "止,")
        self.refusal(d, lambda: self.click(d, IDOK), "空のキーワードはどんな文にも当たります")
        self.screen.key("Return")  # the default button is No
        self.wait_state(lambda s: self.box_over(s, d) is None, "the question to close")
        s, still = self.current()
        self.assertIsNotNone(still, "the dialog closed on No")
        self.assertEqual(self.sim().settle()[seen:], [], "a refusal sent something")
        self.assertEqual(self.file_bytes(), original)
        # Yes stores it; the longest value there is room for is stored too.
        self.set_text(d, WORDS[1], "前" * 255 + "a")
        self.refusal(d, lambda: self.click(d, IDOK), "空のキーワード")
        self.screen.key("alt+y")
        self.wait_closed()
        data = self.file_bytes().decode("cp932")
        self.assertIn("\r\nSTOP=止,\r\n", data)
        self.assertIn("\r\nFORWARD=" + "前" * 255 + "a\r\n", data)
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
        self.refusal(d, lambda: self.click(d, IDOK), "dired.ini に書き込めませんでした")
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
                         "[WORD]\r\nSTOP=止\r\nFORWARD=前\r\nBACKWARD=後\r\n"
                         "[CONTROL]\r\nSTOP=20\r\nFORWARD=0\r\nBACKWARD=0\r\n")


if __name__ == "__main__":
    sys.exit(systest.main())
