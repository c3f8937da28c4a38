"""scripts/run as a person at a terminal uses it: the real NGauge.exe under
Wine, the simulator on the port dired.ini names, message boxes relayed to
the terminal and answered from it, and typed phrases as recognitions.

The script's output is read line by line; every wait has a generous limit
and nothing is asserted about time."""

import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
RUN = os.path.join(ROOT, "scripts", "run.py")
WAIT = 60.0
BOX_TEXT = "COMポートの初期化に失敗しました"


def sjis(text):
    return text.replace("\n", "\r\n").encode("cp932")


SETTINGS = """\
[COM]
COM_NO=%d
[WORD]
STOP=止
FORWARD=前
BACKWARD=後
[CONTROL]
STOP=0
FORWARD=30
BACKWARD=-30
"""


class Run:
    """scripts/run.py with its terminal replaced by pipes."""

    def __init__(self, workdir, *args):
        env = dict(os.environ)
        env.pop("DISPLAY", None)  # a headless machine, as on a fresh server
        env["PYTHONPATH"] = os.path.join(ROOT, "tools")
        self.proc = subprocess.Popen([sys.executable, RUN, "--dir", workdir] + list(args),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, env=env,
                                     start_new_session=True)
        self.lines = []
        self.q = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            self.q.put(raw.decode("utf-8", "replace").rstrip("\n"))
        self.q.put(None)

    def expect(self, text):
        """Waits for a line holding text; returns it."""
        deadline = time.monotonic() + WAIT
        for line in self.lines:
            if text in line:
                self.lines.remove(line)
                return line
        while time.monotonic() < deadline:
            try:
                line = self.q.get(timeout=0.5)
            except queue.Empty:
                continue
            if line is None:
                break
            if text in line:
                return line
            self.lines.append(line)
        raise AssertionError("no line with %r; saw:\n%s" % (text, "\n".join(self.lines)))

    def type(self, line):
        self.proc.stdin.write((line + "\n").encode("utf-8"))
        self.proc.stdin.flush()

    def interrupt(self):
        """Ctrl-C, as the terminal sends it; returns the exit code."""
        os.killpg(self.proc.pid, signal.SIGINT)
        try:
            return self.proc.wait(timeout=WAIT)
        finally:
            if self.proc.poll() is None:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
            self.proc.stdin.close()

    def end(self):
        """However a test went: Ctrl-C, so that the script takes down what
        it brought up, and then whatever it takes."""
        if self.proc.poll() is None:
            self.interrupt()

    def rest(self):
        out = list(self.lines)
        while True:
            line = self.q.get(timeout=WAIT)
            if line is None:
                self.proc.stdout.close()
                return out
            out.append(line)


class RunScriptTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="ngauge-run-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def start_run(self, *args):
        run = Run(self.dir, *args)
        self.addCleanup(run.end)
        return run

    def settings(self, com_no):
        with open(os.path.join(self.dir, "dired.ini"), "wb") as f:
            f.write(sjis(SETTINGS % com_no))

    def test_simulator_goes_on_the_port_dired_ini_names(self):
        self.settings(3)
        run = self.start_run()
        self.assertIn("COM3", run.expect("Servo simulator on"))
        run.expect("com3 -> /dev/pts/")
        # The program opened that port: its start-up reaches the servo.
        run.expect("torque on")
        run.expect("goal position +0.0°")
        self.assertEqual(run.interrupt(), 130)
        rest = run.rest()
        self.assertIn("final: torque off, goal position +0.0°", rest)
        self.assertFalse([l for l in rest if BOX_TEXT in l], rest)
        with open(os.path.join(self.dir, "dired.ini"), "rb") as f:
            self.assertEqual(f.read(), sjis(SETTINGS % 3))

    def test_port_failure_box_is_shown_and_answered_from_the_terminal(self):
        # --port maps the simulator elsewhere and stores nothing: the
        # program still opens COM2, which does not exist.
        self.settings(2)
        run = self.start_run("--port", "4")
        self.assertIn("COM4", run.expect("Servo simulator on"))
        self.assertIn("COM2", run.expect("dired.ini names"))
        run.expect(BOX_TEXT)
        self.assertIn("Enter", run.expect("press Enter"))
        run.type("")
        run.expect("[message box closed]")
        self.assertEqual(run.interrupt(), 130)
        rest = run.rest()
        # Nothing reached the simulator's port: the program never opened it.
        self.assertFalse([l for l in rest if l.startswith("torque on")], rest)
        with open(os.path.join(self.dir, "dired.ini"), "rb") as f:
            self.assertEqual(f.read(), sjis(SETTINGS % 2))

    def test_dismiss_boxes_answers_by_itself(self):
        self.settings(2)
        run = self.start_run("--port", "5", "--dismiss-boxes")
        run.expect(BOX_TEXT)
        run.expect("answered OK automatically (--dismiss-boxes)")
        run.expect("[message box closed]")
        self.assertEqual(run.interrupt(), 130)

    def test_speech_hands_typed_phrases_to_the_program(self):
        self.settings(1)
        run = self.start_run("--speech")
        run.expect("Type a phrase")
        run.expect("torque on")
        run.expect("goal position +0.0°")
        run.type("前進")
        run.expect("[speech] heard: 前進")
        run.expect("goal position +30.0°")
        run.type("後ろへ")
        run.expect("goal position -30.0°")
        # A line that starts with "/" goes to the stand-in's script as it is.
        run.type("/sound-start")
        run.expect("[speech] sound-start")
        self.assertEqual(run.interrupt(), 130)
        rest = run.rest()
        self.assertIn("final: torque off, goal position -30.0°", rest)
        self.assertTrue([l for l in rest if "unregistered" in l], rest)
        with open(os.path.join(self.dir, "recognizer.txt"), encoding="utf-8") as f:
            self.assertEqual(f.read(), "phrase 前進\nphrase 後ろへ\nsound-start\n")


class WineRunTest(unittest.TestCase):
    def test_names_its_display_on_one_line_and_passes_the_exit_code_back(self):
        # The box relay, given no arguments, says how to use it and ends
        # with 2: any small Windows program with a known exit would do.
        boxes = os.path.join(os.environ["NGAUGE_BUILD_WIN32"], "tools", "box-watch",
                             "ngauge-boxes.exe")
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        proc = subprocess.run([os.path.join(ROOT, "scripts", "wine-run"), boxes],
                              stdin=subprocess.DEVNULL, capture_output=True, env=env,
                              timeout=WAIT)
        self.assertEqual(proc.returncode, 2)
        lines = [l for l in proc.stderr.decode("utf-8", "replace").splitlines()
                 if l.startswith("wine-run:")]
        self.assertEqual(len(lines), 1, proc.stderr)
        self.assertRegex(lines[0], r"^wine-run: display :\d+ \(")


if __name__ == "__main__":
    unittest.main()
