#!/usr/bin/env python3
"""The command buttons from the keyboard: Tab from the start focus reaches
停止, Space and Enter there send STOP (and do not end the program), the
arrow keys move within the group choosing as they go, and Tab back into
the group lands on the button in force without sending anything."""

import sys

import systest
from systest import (FORWARD, IDC_FORWARD, IDC_STOP, IDCANCEL, STOP, TORQUE_ON)

# Tab stops of the main dialog: 終了, the port list, 停止, the result box
# and the switch (both disabled without a recogniser).  Tab from anywhere
# reaches every enabled one within this many presses.
MAX_TABS = 5


class KeyboardTest(systest.SystemTestCase):

    def focus_id(self, s):
        focus = s.main and s.main["focus"]
        return focus and focus["id"]

    def press_for_focus(self, key, what):
        """Presses `key` once and waits for the focus to move; the state."""
        before = self.state().main["focus"]["hwnd"]
        self.screen.key(key)
        return self.wait_state(lambda s: s.main["focus"] and s.main["focus"]["hwnd"] != before,
                               what)

    def test_tab_reaches_stop_and_its_keys_send_stop(self):
        s = self.start()
        sim = self.sim()
        self.assertEqual(sim.wait_count(2), [TORQUE_ON, STOP])
        start_focus = self.focus_id(s)
        seen_ids = [start_focus]
        for _ in range(MAX_TABS):
            s = self.press_for_focus("Tab", "the focus to move on with Tab")
            seen_ids.append(self.focus_id(s))
            if self.focus_id(s) == IDC_STOP:
                break
        self.assertEqual(self.focus_id(s), IDC_STOP,
                         "Tab from the start focus went through %r" % seen_ids)
        self.assertEqual(s.checks(), (1, 0, 0))

        # Space and Enter on 停止 each send STOP; the program stays.
        seen = 2
        for key in ("space", "Return"):
            with self.subTest(key=key):
                self.screen.key(key)
                self.assertEqual(sim.wait_more(seen), [STOP], key)
                seen += 1
                s = self.state()
                self.assertIsNotNone(s.main, "the dialog after %s" % key)
                self.assertIsNone(self.program.poll(), "NGauge.exe after %s" % key)
                self.assertEqual(self.focus_id(s), IDC_STOP)

        # The arrows move within the group, and choose what they land on,
        # as a click would.
        self.screen.key("Right")
        self.assertEqual(sim.wait_more(seen), [FORWARD])
        seen += 1
        s = self.wait_state(lambda s: self.focus_id(s) == IDC_FORWARD, "the focus on 前進")
        self.assertEqual(s.checks(), (0, 1, 0))
        self.screen.key("Left")
        self.assertEqual(sim.wait_more(seen), [STOP])
        seen += 1
        s = self.wait_state(lambda s: self.focus_id(s) == IDC_STOP, "the focus back on 停止")
        self.assertEqual(s.checks(), (1, 0, 0))

        # With 前進 in force, Tab into the group lands on 前進 and sends
        # nothing; Enter there sends FORWARD, Left then STOP.
        self.click_control(IDC_FORWARD)
        self.assertEqual(sim.wait_more(seen), [FORWARD])
        seen += 1
        s = self.press_for_focus("shift+Tab", "the focus out of the group")
        s = self.press_for_focus("Tab", "the focus back into the group")
        self.assertEqual(self.focus_id(s), IDC_FORWARD)
        self.screen.key("Return")
        self.assertEqual(sim.wait_more(seen), [FORWARD])
        seen += 1
        self.screen.key("Left")
        self.assertEqual(sim.wait_more(seen), [STOP])
        seen += 1

        self.click_control(IDCANCEL)
        self.assert_gone()
        packets = self.assert_ends_with_torque_off(seen=seen)
        self.assertEqual(packets, [STOP, systest.TORQUE_OFF],
                         "the end's STOP and torque off, and nothing else after the keys")


if __name__ == "__main__":
    sys.exit(systest.main())
