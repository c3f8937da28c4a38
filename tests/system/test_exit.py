#!/usr/bin/env python3
"""Every way out of the program ends the process with no window left, and
the torque-off packet is the last thing on the port."""

import sys


import systest
from systest import (FORWARD, IDC_FORWARD, IDCANCEL, IDOK, STOP, TORQUE_OFF,
                     TORQUE_ON, WM_CLOSE, WM_COMMAND)


class ExitTest(systest.SystemTestCase):

    def close_from_system_menu(self):
        self.screen.key("alt+space")
        self.wait_state(lambda s: s.menus > 0, "the system menu to open")
        self.screen.key("c")  # 閉じる(&C)

    def test_ways_out(self):
        # (name, a command clicked first?, how to leave)
        ways = [
            ("終了 clicked", True, lambda: self.click_control(IDCANCEL)),
            ("Escape", True, lambda: self.screen.key("Escape")),
            ("Alt+F4", True, lambda: self.screen.key("alt+F4")),
            ("close from the system menu", True, self.close_from_system_menu),
            ("WM_CLOSE", True, lambda: self.probe.post_main(WM_CLOSE)),
            # The focus is on 終了 right after start.
            ("Enter right after start", False, lambda: self.screen.key("Return")),
            ("Space right after start", False, lambda: self.screen.key("space")),
            ("the OK command", False, lambda: self.probe.post_main(WM_COMMAND, IDOK)),
        ]
        for name, click_first, leave in ways:
            with self.subTest(way=name):
                self.start()
                expected = [TORQUE_ON, STOP]
                self.assertEqual(self.sim().wait_count(2), expected)
                if click_first:
                    self.click_control(IDC_FORWARD)
                    self.sim().wait_count(3)
                    expected.append(FORWARD)
                leave()
                self.assert_gone()
                self.assertEqual(self.assert_ends_with_torque_off(), expected + [TORQUE_OFF])
                self.finish_run()


if __name__ == "__main__":
    sys.exit(systest.main())
