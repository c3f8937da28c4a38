#!/usr/bin/env python3
"""NGauge.exe started in the prefix's Windows folder and in its System32,
as Task Scheduler or a launcher may start it: a box at start-up names the
folder; the defaults are used whatever dired.ini lies there; a port change
moves the servo and leaves no dired.ini (nor any temporary file) there."""

import os
import subprocess
import sys
import tempfile

import systest
from systest import (IDC_FORWARD, IDCANCEL, IDOK, RES, STOP, TORQUE_OFF, TORQUE_ON, State,
                     texts)
from winebed import packets, wine_command
from winebed.dired import sjis_file
from winebed.resources import fill

AT_START = RES.string("IDS_WINDOWS_FOLDER_AT_START")
DEFAULT_STOP = packets.spaced_hex(packets.position_packet(0))
DEFAULT_FORWARD = DEFAULT_STOP  # every default angle is 0
# A dired.ini that would move everything, were it read: COM3, other angles.
PLANTED = sjis_file("[COM]\nCOM_NO=3\n[CONTROL]\nSTOP=5\nFORWARD=30\n")


def ours(folder):
    """The names in `folder` that start with dired.ini, whatever their case."""
    return sorted(n for n in os.listdir(folder) if n.lower().startswith("dired.ini"))


class WindowsFolderTest(systest.SystemTestCase):

    def start_in(self, folder):
        """NGauge.exe with `folder` as its current folder; the simulators'
        and Wine's logs go to a folder of the test's own."""
        self.finish_run()
        self.dir = tempfile.mkdtemp(dir=self.root)
        for port in (1, 2, 3):
            self.sims[port] = systest.Simulator(self.bed, port, self.dir)
        self.program_log = open(os.path.join(self.dir, "wine.log"), "wb")
        self.program = self.bed.spawn(wine_command([self.bed.paths.exe]), cwd=folder,
                                      env=dict(self.bed.env), stdin=subprocess.DEVNULL,
                                      stdout=self.program_log, stderr=subprocess.STDOUT)

    def test_start_in_the_windows_folder(self):
        windows = os.path.join(self.bed.prefix, "drive_c", "windows")
        cases = [("C:\\windows", windows, True),
                 ("C:\\windows\\system32", os.path.join(windows, "system32"), False)]
        for shown, folder, plant in cases:
            with self.subTest(folder=shown):
                planted = os.path.join(folder, "dired.ini")
                if plant:
                    with open(planted, "wb") as f:
                        f.write(PLANTED)
                    self.addCleanup(lambda p=planted: os.path.exists(p) and os.remove(p))
                before = ours(folder)
                self.start_in(folder)

                s = self.wait_state(lambda s: s.message_boxes(), "the box about the folder")
                box = s.message_boxes()[0]
                # The text names the folder, and where the right one is set.
                self.assertIn(fill(AT_START, shown), [t.replace("\r\n", "\n") for t in texts(box)])
                self.assertIn("\uff08%s\uff09" % shown, AT_START.replace("%1", shown))  # （folder）
                self.assertIn("作業フォルダー", AT_START)
                ok = [c for c in box["children"] if c["id"] == IDOK]
                self.screen.click_rect(ok[0]["rect"])
                s = self.wait_state(State.main_visible, "the main dialog after the box")

                # The defaults: COM1, angle 0; the planted COM3 is not used.
                sim1 = self.sim(1)
                self.assertEqual(sim1.wait_count(2), [TORQUE_ON, DEFAULT_STOP])
                self.assertEqual(s.control(systest.IDC_COMPORT)["selection"], 1)

                # A port change moves the servo.  The dialog then takes a
                # click at once: no box came about the number not stored.
                self.choose_port(2)
                sim1.wait_for(TORQUE_OFF, 2)
                self.assertEqual(self.sim(2).wait_count(2), [TORQUE_ON, DEFAULT_STOP])
                self.click_control(IDC_FORWARD)
                self.assertEqual(self.sim(2).wait_more(2), [DEFAULT_FORWARD])
                self.assertEqual(self.state().message_boxes(), [])

                self.click_control(IDCANCEL)
                self.assert_gone()
                self.assert_ends_with_torque_off(port=2, seen=2)
                self.assertEqual(self.sim(3).hexes(), [], "COM3")
                self.assertEqual(ours(folder), before)
                if plant:
                    with open(planted, "rb") as f:
                        self.assertEqual(f.read(), PLANTED)
                self.finish_run()


if __name__ == "__main__":
    sys.exit(systest.main())
