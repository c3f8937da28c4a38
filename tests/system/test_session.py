#!/usr/bin/env python3
"""The end of the session (logging off, shutting down, restarting), two
ways.  Wine's own end of session, `wineboot --end-session` in the prefix,
sends WM_QUERYENDSESSION and WM_ENDSESSION to the program's windows and then
ends the process, whether or not its dialog was ever destroyed.  A system
may also let the process live on afterwards: the probe's hook sends the
same two messages from inside NGauge.exe, on the dialog's own thread, and
nothing ends the process, which must then end by itself with every dialog
closed.  Either way the servo must get the torque-off packet as the last
bytes, once, and nothing after it."""

import subprocess
import sys

import systest
from systest import (DEADLINE, FORWARD, IDC_FORWARD, IDM_ABOUTBOX, IDM_SETTINGS, MAIN_TITLE,
                     SETTINGS_TITLE, STOP, TORQUE_OFF, TORQUE_ON, WM_SYSCOMMAND, State)


TRY_STOP = systest.RES.id("IDC_SETTINGS_STOP_TRY")


class SessionEndTest(systest.SystemTestCase):

    def end_session_by_wine(self):
        subprocess.run(["wineboot", "--end-session"], env=self.bed.env, timeout=DEADLINE,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def end_session_inside(self):
        self.assertTrue(self.probe.ask("end-session-main")["ok"],
                        "the session's end was not delivered to the main dialog")

    def test_end_of_session_sends_torque_off_once(self):
        # (case, what is open when the session ends)
        cases = [("main dialog", None), ("About box open", "about"),
                 ("settings dialog open after a try", "settings")]
        # (how, the call that ends it, whether the process lives on)
        ends = [("wineboot --end-session", self.end_session_by_wine, False),
                ("from inside, the process living on", self.end_session_inside, True)]
        for how, end_session, lives_on in ends:
            for name, opened in cases:
                with self.subTest(end=how, case=name):
                    self.run_to_session_end(opened, end_session, lives_on)

    def run_to_session_end(self, opened, end_session, lives_on):
        """One run: FORWARD, then `opened` open, then the session's end."""
        self.start()
        self.assertEqual(self.sim().wait_count(2), [TORQUE_ON, STOP])
        self.click_control(IDC_FORWARD)
        self.assertEqual(self.sim().wait_more(2), [FORWARD])
        expected = [TORQUE_ON, STOP, FORWARD, STOP, TORQUE_OFF]
        if opened == "about":
            self.assertTrue(self.probe.post_main(WM_SYSCOMMAND, IDM_ABOUTBOX))
            self.wait_state(State.about, "the About box")
        elif opened == "settings":
            # The servo at STOP's angle by a try: the end of the session must
            # not take it back to FORWARD's after the torque off.
            self.assertTrue(self.probe.post_main(WM_SYSCOMMAND, IDM_SETTINGS))
            s = self.wait_state(lambda s: s.dialog(SETTINGS_TITLE), "the settings dialog")
            tries = [c for c in s.dialog(SETTINGS_TITLE)["children"] if c["id"] == TRY_STOP]
            self.screen.click_rect(tries[0]["rect"])
            self.assertEqual(self.sim().wait_more(3), [STOP])
            expected = [TORQUE_ON, STOP, FORWARD, STOP, STOP, TORQUE_OFF]
        end_session()
        # Every dialog goes, by itself where nothing ends the process.
        self.wait_state(lambda s: s.main is None and not s.dialogs,
                        "every dialog of NGauge.exe to close", may_end=True)
        rc = self.wait_exit()
        if lives_on:
            self.assertEqual(rc, 0, "NGauge.exe's exit code")
        self.assertEqual(self.screen.windows_named(MAIN_TITLE), [], "an X window is left")
        # STOP, then exactly one torque off, and nothing after it.
        self.assertEqual(self.assert_ends_with_torque_off(), expected)
        self.finish_run()


if __name__ == "__main__":
    sys.exit(systest.main())
