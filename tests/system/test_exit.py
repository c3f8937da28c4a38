#!/usr/bin/env python3
"""Every way out of the program ends the process with no window left, the
train stopped first: STOP's position, then the torque-off packet as the
last thing on the port; with [CONTROL] EXIT=HOLD the torque off alone."""

import sys


import systest
from systest import (BACKWARD, FORWARD, IDC_BACKWARD, IDC_FORWARD, IDCANCEL, IDOK, STOP,
                     TORQUE_OFF, TORQUE_ON, WM_CLOSE, WM_COMMAND, saved, settings_text)

WM_POWERBROADCAST = 0x0218
PBT_APMSUSPEND, PBT_APMRESUMEAUTOMATIC = 0x0004, 0x0012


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
                self.assertEqual(self.assert_ends_with_torque_off(), expected + [STOP, TORQUE_OFF])
                self.finish_run()

    def test_hold_leaves_the_servo_where_it_stands(self):
        for value in ("HOLD", "hold"):
            with self.subTest(exit=value):
                self.start(settings=saved(settings_text() + "EXIT=%s\n" % value, "shift_jis"))
                self.assertEqual(self.sim().wait_count(2), [TORQUE_ON, STOP])
                self.click_control(IDC_FORWARD)
                self.assertEqual(self.sim().wait_more(2), [FORWARD])
                self.click_control(IDCANCEL)
                self.assert_gone()
                self.assertEqual(self.assert_ends_with_torque_off(),
                                 [TORQUE_ON, STOP, FORWARD, TORQUE_OFF])
                self.finish_run()

    def test_sleep_stops_the_train_and_the_wake_takes_up_at_stop(self):
        self.start()
        sim = self.sim()
        self.assertEqual(sim.wait_count(2), [TORQUE_ON, STOP])
        self.click_control(IDC_BACKWARD)
        self.assertEqual(sim.wait_more(2), [BACKWARD])
        # Sent, as the system sends it: by the time it returns the servo
        # has been stopped and let go, and the port is closed.
        self.assertTrue(self.probe.send_main(WM_POWERBROADCAST, PBT_APMSUSPEND), "not handled")
        self.assertEqual(sim.wait_more(3, 2), [STOP, TORQUE_OFF])
        s = self.wait_state(lambda s: s.checks() == (1, 0, 0), "停止 checked")
        self.assertTrue(self.probe.send_main(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC),
                        "not handled")
        self.assertEqual(sim.wait_more(5, 2), [TORQUE_ON, STOP])
        self.assertEqual(self.state().checks(), (1, 0, 0))
        # The port works again, and the end still stops the train.
        self.click_control(IDC_FORWARD, s)
        self.assertEqual(sim.wait_more(7), [FORWARD])
        self.click_control(IDCANCEL)
        self.assert_gone()
        self.assertEqual(self.assert_ends_with_torque_off(),
                         [TORQUE_ON, STOP, BACKWARD, STOP, TORQUE_OFF, TORQUE_ON, STOP, FORWARD,
                          STOP, TORQUE_OFF])


if __name__ == "__main__":
    sys.exit(systest.main())
