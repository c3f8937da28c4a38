#!/usr/bin/env python3
"""Start-up of the real program: the bytes of a normal start, what the
dialog shows with and without a recogniser, and the port failure box that
comes before the dialog when COM1 does not exist.

The screenshots of the dialog go to the build tree (NGAUGE_SYSTEM_OUT).
With NGAUGE_UPDATE_SCREENSHOT=1, or when it is missing, the one with a
recognised phrase is also copied to docs/screenshot.png for the README;
otherwise a test run leaves the work tree alone."""

import os
import shutil
import subprocess
import sys


import systest
from systest import RES
from winebed.resources import fill
from systest import (IDC_BACKWARD, IDC_COMPORT, IDC_FORWARD, IDC_LISTEN, IDC_RESULT, IDC_STOP,
                     IDC_VOICE_READY, IDCANCEL, IDOK, MAIN_TITLE, PORT_FAILED, STOP, TORQUE_ON,
                     VOICE_NO_RUNTIME, State, texts)

REPO_SCREENSHOT = os.path.join(systest.ROOT, "docs", "screenshot.png")


BM_CLICK = 0x00F5


class StartTest(systest.SystemTestCase):

    def test_start_without_recogniser(self):
        s = self.start()
        # Torque on, then the STOP position built from the settings' angle,
        # and nothing else.
        self.assertEqual(self.sim().wait_count(2), [TORQUE_ON, STOP])
        self.assertEqual(s.main["title"], MAIN_TITLE)
        self.assertEqual(s.checks(), (1, 0, 0))
        self.assertEqual(s.control(IDC_COMPORT)["selection"], 1)
        self.assertEqual(s.combo_edit()["text"], "COM1")
        # Without a recogniser: result box and switch disabled, and the
        # status says why.
        result = s.control(IDC_RESULT)
        self.assertFalse(result["enabled"])
        self.assertTrue(result["visible"])
        self.assertEqual(result["text"], "")
        status = s.control(IDC_VOICE_READY)
        self.assertTrue(status["visible"])
        self.assertEqual(status["text"], VOICE_NO_RUNTIME)
        self.assertFalse(s.control(IDC_LISTEN)["enabled"])
        # The focus is on 終了, and no other window is open.
        self.assertEqual(s.main["focus"]["id"], IDCANCEL)
        self.assertEqual(s.message_boxes(), [])
        self.assertNotEqual(self.screen.windows_named(MAIN_TITLE), [])
        self.assertEqual(self.read_com_no(), "1", "start-up leaves dired.ini alone")
        # The process the harness holds is the program's own Wine process,
        # with no launcher between (as start.exe would be for a 64-bit
        # program under the 32-bit loader): its end, its exit code and a
        # signal are the program's.
        with open("/proc/%d/cmdline" % self.program.pid, "rb") as f:
            held = f.read().split(b"\0")[0].decode(errors="replace")
        self.assertEqual(os.path.basename(held.replace("\\", "/")).lower(), "ngauge.exe", held)

        # The dialog as it first shows: its Japanese text must be readable,
        # which takes a Japanese font in the system (fonts-noto-cjk).
        fonts = subprocess.run(["fc-list", ":lang=ja"], stdout=subprocess.PIPE, text=True)
        self.assertTrue(fonts.stdout.strip(), "no Japanese font: the labels would be boxes")
        path = self.screenshot("main-dialog.png", s.main["rect"])
        self.assert_picture(path, s.main["rect"])

    def test_start_with_recogniser(self):
        s = self.start(speech=True)
        s = self.wait_state(lambda s: s.control(IDC_RESULT)["enabled"], "the result box enabled")
        self.assertEqual(self.sim().wait_count(2), [TORQUE_ON, STOP])
        self.assertTrue(s.control(IDC_RESULT)["visible"])
        self.assertTrue(s.control(IDC_VOICE_READY)["visible"])
        self.assertEqual(s.checks(), (1, 0, 0))

        # A phrase, so that the picture shows every kind of text it has.
        self.say("phrase 前進")
        s = self.wait_state(lambda s: s.control(IDC_RESULT)["text"] == "前進 ",
                            "the phrase in the result box")
        s = self.wait_state(lambda s: s.checks() == (0, 1, 0), "前進 checked")
        # The controls were drawn after the packet, and are still shown.
        for nid in (IDC_RESULT, IDC_STOP, IDC_FORWARD, IDC_BACKWARD):
            self.assertTrue(s.control(nid)["visible"], "control %d" % nid)
        self.assertTrue(s.control(IDC_VOICE_READY)["visible"])
        path = self.screenshot("main-dialog-speech.png", s.main["rect"])
        self.assert_picture(path, s.main["rect"])
        if os.environ.get("NGAUGE_UPDATE_SCREENSHOT") or not os.path.exists(REPO_SCREENSHOT):
            os.makedirs(os.path.dirname(REPO_SCREENSHOT), exist_ok=True)
            shutil.copyfile(path, REPO_SCREENSHOT)

    def test_start_without_com1(self):
        # A simulator on COM3 only: COM1 does not exist, and no byte may go
        # anywhere else either.
        self.start(ports=(3,), wait=False)
        s = self.wait_state(lambda s: s.message_boxes(), "the port failure box")
        box = s.message_boxes()[0]
        # It says what failed, and which ports this PC has (as Wine lists
        # them here: the list is checked against the status below): most
        # PCs have no COM1, so the box is the usual first sight.
        said = [t for t in texts(box) if t.startswith(PORT_FAILED)]
        self.assertEqual(len(said), 1, texts(box))
        opening_failed = fill(RES.string("IDS_PORT_OPEN_FAILED"), "COM1")
        box_lines = said[0].splitlines()
        self.assertIn(opening_failed, box_lines)
        list_prefix = RES.string("IDS_PORT_LIST").split("%1")[0]
        listed = [l for l in box_lines
                  if l.startswith(list_prefix) or l == RES.string("IDS_PORT_LIST_NONE")]
        self.assertEqual(len(listed), 1, box_lines)
        # It comes during the dialog's initialisation: before the dialog
        # first shows, and owned by it; with no window of its own on the
        # screen yet, it comes to the front by itself.
        self.assertIsNotNone(s.main)
        self.assertFalse(s.main["visible"])
        self.assertEqual(box["owner"], s.main["hwnd"])
        self.wait_state(lambda s: s.raw.get("foreground") == box["hwnd"], "the box in front")
        ok = [c for c in box["children"] if c["id"] == IDOK]
        self.assertEqual(len(ok), 1, "the box has one OK button")

        self.screen.click_rect(ok[0]["rect"])
        s = self.wait_state(State.main_visible, "the main dialog after the box")
        self.assertEqual(s.message_boxes(), [], "the box came once")
        self.assertEqual(s.checks(), (0, 0, 0))
        self.assertEqual(s.control(IDC_COMPORT)["selection"], 1)

        # The dialog says why, naming the port.  With no port open the
        # buttons send nothing: a click tries the port again, which cannot
        # open, and leaves no button checked, since the servo got nothing.
        status = s.control(RES.id("IDC_PORT_STATUS"))
        self.assertTrue(status["visible"])
        self.assertEqual(status["text"].splitlines()[0], opening_failed)
        # The box's list of ports is the status's: one text, said twice.
        self.assertEqual(status["text"].splitlines()[1], listed[0])
        # BM_CLICK sent from the probe returns once the click, its own check
        # mark and the dialog's handling of it are all done.
        self.assertTrue(self.probe.send(s.control(IDC_FORWARD)["hwnd"], BM_CLICK))
        s = self.state()
        self.assertEqual(s.checks(), (0, 0, 0))
        self.assertEqual(s.control(RES.id("IDC_PORT_STATUS"))["text"].splitlines()[0],
                         opening_failed)
        self.click_control(IDCANCEL, s)
        self.assert_gone()
        self.assertEqual(self.sim(3).settle(), [], "bytes on COM3")

    def assert_picture(self, path, rect):
        """A picture of the dialog's size with something drawn in it."""
        out = subprocess.run(["identify", "-format", "%w %h %[fx:standard_deviation]", path],
                             stdout=subprocess.PIPE, text=True, check=True).stdout.split()
        self.assertEqual((int(out[0]), int(out[1])), (rect[2] - rect[0], rect[3] - rect[1]))
        self.assertGreater(float(out[2]), 0.05, "the picture is nearly uniform")


if __name__ == "__main__":
    sys.exit(systest.main())
