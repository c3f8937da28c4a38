#!/usr/bin/env python3
"""The About box: the last item of the system menu, after a separator;
opened from that menu with the keyboard (Alt+Space, End, Enter) or by the
command itself, closed with OK or Escape, and the dialog is as it was."""

import sys


import systest
from systest import (ABOUT_ENTRY, FORWARD, IDC_FORWARD, IDM_ABOUTBOX, IDOK,
                     MAIN_TITLE, STOP, TORQUE_ON, WM_SYSCOMMAND, State, texts)


class AboutTest(systest.SystemTestCase):

    def test_about_entry_ends_the_system_menu(self):
        s = self.start()
        menu = s.main["sysmenu"]
        self.assertIsNotNone(menu, "the system menu could not be read")
        self.assertGreaterEqual(len(menu), 3)
        self.assertEqual((menu[-1]["id"], menu[-1]["text"], menu[-1]["separator"]),
                         (IDM_ABOUTBOX, ABOUT_ENTRY, False))
        self.assertTrue(menu[-2]["separator"], "no separator before the About entry")
        # Exactly one About entry: the dialog's start-up added it once.
        self.assertEqual([m["id"] for m in menu].count(IDM_ABOUTBOX), 1)

    def open_from_menu(self):
        self.screen.key("alt+space")
        self.wait_state(lambda s: s.menus > 0, "the system menu to open")
        self.screen.key("End", "Return")
        return self.wait_about()

    def wait_about(self):
        s = self.wait_state(State.about, "the About box")
        about = s.about()
        self.assertIn("Sorvel Version 1.0", texts(about))
        self.assertEqual(about["owner"], s.main["hwnd"])
        self.assertFalse(s.main["enabled"], "the About box is not modal")
        return s

    def test_open_and_close(self):
        s = self.start()
        self.assertEqual(self.sim().wait_count(2), [TORQUE_ON, STOP])
        before = s.summary()

        def closed(s):
            return s.about() is None and s.main["enabled"] and s.menus == 0

        # (how it opens, how it closes)
        ways = [
            ("system menu", "OK button"),
            ("system menu", "Escape"),
            # The command with low bits set, as the system may send it.
            ("WM_SYSCOMMAND 0x0013", "Enter"),
        ]
        for opening, closing in ways:
            with self.subTest(opening=opening, closing=closing):
                if opening == "system menu":
                    s = self.open_from_menu()
                else:
                    self.assertTrue(self.probe.post_main(WM_SYSCOMMAND, IDM_ABOUTBOX | 3))
                    s = self.wait_about()
                if closing == "OK button":
                    ok = [c for c in s.about()["children"] if c["id"] == IDOK]
                    self.screen.click_rect(ok[0]["rect"])
                else:
                    self.screen.key(closing.replace("Enter", "Return"))
                s = self.wait_state(closed, "the About box to close")
                self.assertEqual(s.summary(), before)
                self.assertNotEqual(self.screen.windows_named(MAIN_TITLE), [])

        # Nothing was sent meanwhile, and the dialog still works.
        self.click_control(IDC_FORWARD)
        self.assertEqual(self.sim().wait_more(2), [FORWARD])


if __name__ == "__main__":
    sys.exit(systest.main())
