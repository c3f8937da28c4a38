#!/usr/bin/env python3
"""Dialogs ended by a message sent from another process, as UI Automation's
Invoke, screen readers and voice-control tools press buttons: the message is
handled inside the dialog's wait for input, and the dialog must go without
any further input arriving.  Nothing else is done to the program meanwhile:
no key, no click, no posted message, and the pointer is kept off its
windows (a pointer over a new window brings it mouse messages, which would
wake its loop all the same)."""

import sys

import systest
from systest import (BM_CLICK, FORWARD, IDC_FORWARD, IDCANCEL, IDM_ABOUTBOX, IDOK,
                     STOP, TORQUE_OFF, TORQUE_ON, WM_CLOSE, WM_COMMAND, WM_SYSCOMMAND, State)


class SentMessagesTest(systest.SystemTestCase):

    def test_sent_click_on_the_about_boxs_ok(self):
        self.screen.park_pointer()
        self.start()
        self.assertEqual(self.sim().wait_count(2), [TORQUE_ON, STOP])
        self.assertTrue(self.probe.post_main(WM_SYSCOMMAND, IDM_ABOUTBOX))
        s = self.wait_state(State.about, "the About box")
        ok = [c for c in s.about()["children"] if c["id"] == IDOK]
        self.assertEqual(len(ok), 1)
        self.assertTrue(self.probe.send(ok[0]["hwnd"], BM_CLICK), "BM_CLICK was not handled")
        self.wait_state(lambda s: s.about() is None and s.main["enabled"],
                        "the About box to go after the sent click")
        # Back in the main dialog, which still works.
        self.click_control(IDC_FORWARD)
        self.assertEqual(self.sim().wait_more(2), [FORWARD])

    def test_sent_close_and_cancel_end_the_program(self):
        ways = [
            ("sent WM_CLOSE", WM_CLOSE, 0),
            ("sent WM_COMMAND IDCANCEL", WM_COMMAND, IDCANCEL),
        ]
        for name, message, wparam in ways:
            with self.subTest(way=name):
                self.screen.park_pointer()
                self.start()
                self.assertEqual(self.sim().wait_count(2), [TORQUE_ON, STOP])
                self.assertTrue(self.probe.send_main(message, wparam), "not handled")
                self.assert_gone()
                self.assertEqual(self.assert_ends_with_torque_off(),
                                 [TORQUE_ON, STOP, STOP, TORQUE_OFF])
                self.finish_run()


if __name__ == "__main__":
    sys.exit(systest.main())
