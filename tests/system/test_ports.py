#!/usr/bin/env python3
"""The port list: a new selection stores its number in dired.ini and moves
the servo's bytes to that port (torque off on the old one, torque on on the
new one); the blank last entry is port 21; typing into the list's edit
field changes nothing; a stored COM_NO is the port opened at the next
start."""

import sys


import systest
from systest import (FORWARD, IDC_BACKWARD, IDC_COMPORT, IDC_FORWARD, IDCANCEL,
                     STOP, TORQUE_OFF, TORQUE_ON, BACKWARD)


class PortTest(systest.SystemTestCase):

    def check_move(self, index, label):
        """From COM1 to entry `index` of the list (a simulator there too)."""
        self.start(ports=(1, index))
        old, new = self.sim(1), self.sim(index)
        self.assertEqual(old.wait_count(2), [TORQUE_ON, STOP])
        self.click_control(IDC_FORWARD)
        self.assertEqual(old.wait_more(2), [FORWARD])

        # Both servos are left at STOP: the old one before its torque goes,
        # the new one as soon as it has torque.
        s = self.choose_port(index)
        self.assertEqual(new.wait_count(2), [TORQUE_ON, STOP])
        self.assertEqual(old.wait_count(5)[3:], [STOP, TORQUE_OFF])
        s = self.wait_state(lambda s: s.control(IDC_COMPORT)["selection"] == index,
                            "entry %d selected" % index)
        self.assertEqual(s.combo_edit()["text"], label)
        self.assertEqual(self.read_com_no(), str(index))
        # STOP is the command in force now, and 停止 says so.
        s = self.wait_state(lambda s: s.checks() == (1, 0, 0), "停止 checked")

        # From now on commands go to the new port only.
        self.click_control(IDC_FORWARD, s)
        self.assertEqual(new.wait_more(2), [FORWARD])
        self.click_control(IDCANCEL)
        self.assert_gone()
        self.assertEqual(self.assert_ends_with_torque_off(index),
                         [TORQUE_ON, STOP, FORWARD, STOP, TORQUE_OFF])
        self.assertEqual(old.settle()[5:], [], "bytes on the old port after the move")

    def test_choose_com3(self):
        self.check_move(3, "COM3")

    def test_blank_last_entry_is_port_21(self):
        self.check_move(21, "")

    def test_stored_port_is_opened_at_start(self):
        # COM_NO=21 selects the blank entry and opens COM21; COM1 stays
        # untouched.
        s = self.start(ports=(1, 21), com_no=21)
        self.assertEqual(self.sim(21).wait_count(2), [TORQUE_ON, STOP])
        self.assertEqual(s.control(IDC_COMPORT)["selection"], 21)
        self.assertEqual(s.checks(), (1, 0, 0))
        self.click_control(IDCANCEL, s)
        self.assert_gone()
        self.assert_ends_with_torque_off(21)
        self.assertEqual(self.sim(1).settle(), [])

    def test_typing_into_the_edit_field_changes_nothing(self):
        s = self.start(ports=(1, 3))
        self.assertEqual(self.sim(1).wait_count(2), [TORQUE_ON, STOP])
        # Click into the field, select what it holds, type another port's
        # name over it and leave the field again.
        self.screen.click_rect(s.combo_edit()["rect"])
        self.wait_state(lambda s: s.main["focus"] and s.main["focus"]["class"].lower() == "edit",
                        "the focus in the edit field")
        self.screen.key("End", "shift+Home", "BackSpace")
        self.screen.key("shift+c", "shift+o", "shift+m", "3")
        s = self.wait_state(lambda s: s.combo_edit()["text"] == "COM3", "the typed text")
        self.screen.key("Tab")
        # A click after the typing: its packet comes after anything the
        # typing might have caused, on the port that is still COM1.
        self.click_control(IDC_BACKWARD)
        self.assertEqual(self.sim(1).wait_more(2), [BACKWARD])
        # (The list's own selection is the platform's business: typing may
        # clear it.  What matters is that the port did not move.)
        self.assertEqual(self.read_com_no(), "1")
        self.assertEqual(self.sim(3).settle(), [], "bytes on COM3")
        self.assertEqual(self.sim(1).settle()[2:], [BACKWARD])


if __name__ == "__main__":
    sys.exit(systest.main())
