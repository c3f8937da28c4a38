#!/usr/bin/env python3
"""The end of the session when the system lets the process live on
afterwards (a log-off that another program cancels, a system slow to end
it): WM_QUERYENDSESSION and WM_ENDSESSION are sent to the main dialog from
inside NGauge.exe (by the probe's hook, on the dialog's own thread), and
nothing ends the process.  It must end by itself, with every dialog closed,
the torque-off packet the last bytes on the line and nothing sent after
it."""

import os
import sys

import systest
from systest import (FORWARD, IDC_FORWARD, IDM_ABOUTBOX, STOP, TORQUE_OFF, TORQUE_ON,
                     WM_SYSCOMMAND, State)

SETTINGS_TITLE = "設定"


def resource_id(name):
    """A control or command ID as res/resource.h defines it."""
    with open(os.path.join(systest.ROOT, "res", "resource.h"), encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if len(words) >= 3 and words[:2] == ["#define", name]:
                return int(words[2], 0)
    raise KeyError(name)


IDM_SETTINGS = resource_id("IDM_SETTINGS")
IDC_SETTINGS_STOP_TRY = resource_id("IDC_SETTINGS_STOP_TRY")


class SessionLivesOnTest(systest.SystemTestCase):

    def end_session_inside(self):
        self.assertTrue(self.probe.ask("end-session-main")["ok"],
                        "the session's end was not delivered to the main dialog")

    def test_dialogs_close_by_themselves_and_nothing_follows_torque_off(self):
        # (case, what is open when the session ends)
        cases = [("main dialog", None), ("About box open", "about"),
                 ("settings dialog open after a try", "settings")]
        for name, opened in cases:
            with self.subTest(case=name):
                self.start()
                self.assertEqual(self.sim().wait_count(2), [TORQUE_ON, STOP])
                self.click_control(IDC_FORWARD)
                self.assertEqual(self.sim().wait_more(2), [FORWARD])
                expected = [TORQUE_ON, STOP, FORWARD, TORQUE_OFF]
                if opened == "about":
                    self.assertTrue(self.probe.post_main(WM_SYSCOMMAND, IDM_ABOUTBOX))
                    self.wait_state(State.about, "the About box")
                elif opened == "settings":
                    # A try leaves the servo at STOP's angle, and the
                    # settings dialog would take it back to FORWARD's on
                    # closing the ordinary way: after the torque off,
                    # nothing may be sent at all.
                    self.assertTrue(self.probe.post_main(WM_SYSCOMMAND, IDM_SETTINGS))
                    s = self.wait_state(lambda s: s.dialog(SETTINGS_TITLE), "the settings dialog")
                    tries = [c for c in s.dialog(SETTINGS_TITLE)["children"]
                             if c["id"] == IDC_SETTINGS_STOP_TRY]
                    self.screen.click_rect(tries[0]["rect"])
                    self.assertEqual(self.sim().wait_more(3), [STOP])
                    expected = [TORQUE_ON, STOP, FORWARD, STOP, TORQUE_OFF]
                self.end_session_inside()
                # Nobody ends the process: it goes by itself, its dialogs
                # with it.
                self.wait_state(lambda s: s.main is None and not s.dialogs,
                                "every dialog of NGauge.exe to close", may_end=True)
                self.assert_gone()
                self.assertEqual(self.assert_ends_with_torque_off(), expected)
                self.finish_run()


if __name__ == "__main__":
    sys.exit(systest.main())
