"""scripts/run as a person at a terminal uses it: the real NGauge.exe under
Wine, the simulator on the port dired.ini names, message boxes relayed to
the terminal and answered from it, and typed phrases as recognitions.

The script's output is read line by line; every wait has a generous limit
and nothing is asserted about time."""

import json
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

import winebed
from winebed import resources
from winebed.dired import sjis_file

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
RUN = os.path.join(ROOT, "scripts", "run.py")
WAIT = 60.0
RES = resources.load()
BOX_TEXT = RES.string("IDS_COM_INIT_FAILED")
ABOUT_TITLE = RES.caption("IDD_ABOUTBOX")
WM_SYSCOMMAND = 0x0112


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


def run_env():
    env = dict(os.environ)
    env.pop("DISPLAY", None)  # a headless machine, as on a fresh server
    env["PYTHONPATH"] = os.path.join(ROOT, "tools")
    return env


class Run:
    """scripts/run.py with its terminal replaced by pipes (workdir None:
    the arguments say where)."""

    def __init__(self, workdir, *args):
        env = run_env()
        where = ["--dir", workdir] if workdir else []
        self.proc = subprocess.Popen([sys.executable, RUN] + where + list(args),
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

    def expect_start(self):
        """The program's start-up as the simulator shows it: torque on, then
        STOP's angle (0 in these tests' settings)."""
        self.expect("torque on")
        self.expect("goal position +0.0°")

    def seen(self, text):
        """The lines so far that hold text, without waiting or taking them."""
        while True:
            try:
                line = self.q.get_nowait()
            except queue.Empty:
                break
            if line is None:
                self.q.put(None)
                break
            self.lines.append(line)
        return [l for l in self.lines if text in l]

    def type(self, line):
        self.proc.stdin.write((line + "\n").encode("utf-8"))
        self.proc.stdin.flush()

    def signal(self):
        """Ctrl-C, as the terminal sends it, and nothing more."""
        os.killpg(self.proc.pid, signal.SIGINT)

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


class Probe:
    """ngauge-probe.exe in the run's prefix (tests/system/probe.cpp): one
    JSON answer a command."""

    def __init__(self, test):
        self.proc = winebed.spawn(winebed.wine_command([os.environ["NGAUGE_PROBE"]]), env=winebed.wine_env(),
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        test.addCleanup(winebed.end, self.proc)

    def ask(self, command):
        self.proc.stdin.write(command.encode() + b"\n")
        self.proc.stdin.flush()
        return json.loads(self.proc.stdout.readline())

    def open_from_system_menu(self, command):
        """The main dialog told that its system menu's `command` was chosen."""
        answer = self.ask("post-main %d %d 0" % (WM_SYSCOMMAND, RES.id(command)))
        assert answer.get("ok"), answer

    def dialog_titles(self):
        return [d["title"] for d in self.ask("state").get("dialogs") or []]


class RunScriptTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="ngauge-run-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def start_run(self, *args, workdir=True):
        run = Run(self.dir if workdir is True else workdir, *args)
        self.addCleanup(run.end)
        return run

    def run_to_end(self, *args):
        """scripts/run.py run to its end: (exit code, its output)."""
        proc = subprocess.run([sys.executable, RUN, "--dir", self.dir] + list(args),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, env=run_env(), timeout=WAIT)
        return proc.returncode, proc.stdout.decode("utf-8", "replace")

    def other_program(self, com_no):
        """NGauge.exe started apart from the run script, in a folder of its
        own, in the same prefix (as a second copy started by hand)."""
        other = tempfile.mkdtemp(prefix="ngauge-other-")
        self.addCleanup(shutil.rmtree, other, True)
        with open(os.path.join(other, "dired.ini"), "wb") as f:
            f.write(sjis_file(SETTINGS % com_no))
        proc = winebed.spawn(winebed.wine_command([os.environ["NGAUGE_EXE"]]), cwd=other,
                             env=winebed.wine_env(), stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        # Ended from outside, it leaves its servo guard at work for a moment.
        self.addCleanup(self.wait_guards_gone)
        self.addCleanup(winebed.end, proc)
        return proc

    def wait_guards_gone(self):
        deadline = time.monotonic() + WAIT
        while winebed.guards(winebed.prefix_dir()):
            self.assertLess(time.monotonic(), deadline, "a servo guard outlived its NGauge.exe")
            time.sleep(0.05)

    def settings(self, com_no):
        with open(os.path.join(self.dir, "dired.ini"), "wb") as f:
            f.write(sjis_file(SETTINGS % com_no))

    def test_simulator_goes_on_the_port_dired_ini_names(self):
        self.settings(3)
        run = self.start_run()
        self.assertIn("COM3", run.expect("Servo simulator on"))
        run.expect("com3 -> /dev/pts/")
        # The program opened that port: its start-up reaches the servo.
        run.expect_start()
        self.assertEqual(run.interrupt(), 130)
        rest = run.rest()
        self.assertIn("final: torque off, goal position +0.0°", rest)
        self.assertFalse([l for l in rest if BOX_TEXT in l], rest)
        with open(os.path.join(self.dir, "dired.ini"), "rb") as f:
            self.assertEqual(f.read(), sjis_file(SETTINGS % 3))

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
            self.assertEqual(f.read(), sjis_file(SETTINGS % 2))

    def test_dismiss_boxes_answers_by_itself(self):
        self.settings(2)
        run = self.start_run("--port", "5", "--dismiss-boxes")
        run.expect(BOX_TEXT)
        run.expect("answered OK automatically (--dismiss-boxes)")
        run.expect("[message box closed]")
        self.assertEqual(run.interrupt(), 130)

    def test_about_box_is_no_message_box(self):
        # The About box looks like a message box (a dialog of static texts
        # and one button) but is the program's own: it is not relayed, and
        # --dismiss-boxes does not answer it.
        self.settings(1)
        run = self.start_run("--dismiss-boxes")
        run.expect_start()
        probe = Probe(self)
        probe.open_from_system_menu("IDM_ABOUTBOX")
        deadline = time.monotonic() + WAIT
        while ABOUT_TITLE not in probe.dialog_titles():
            self.assertLess(time.monotonic(), deadline, "the About box never opened")
            time.sleep(0.05)
        # The watcher looks every 0.2 s: over many of its looks the box
        # stays open and unannounced.
        for _ in range(40):
            self.assertIn(ABOUT_TITLE, probe.dialog_titles(), run.seen("[message box]"))
            time.sleep(0.05)
        self.assertEqual(run.seen("[message box]"), [])
        self.assertEqual(run.interrupt(), 130)
        rest = run.rest()
        self.assertIn("final: torque off, goal position +0.0°", rest)
        self.assertFalse([l for l in rest if "[message box]" in l], rest)

    def test_speech_hands_typed_phrases_to_the_program(self):
        self.settings(1)
        run = self.start_run("--speech")
        run.expect("Type a phrase")
        run.expect_start()
        run.type("前進")
        run.expect("[speech] heard: 前進")
        run.expect("goal position +30.0°")
        run.expect("[speech] 前進 → FORWARD (前進): goal position +30.0° sent")
        run.type("前進")
        run.expect("[speech] 前進 → FORWARD (前進) is in force already: nothing sent")
        run.type("こんにちは")
        run.expect("[speech] こんにちは → no keyword in it: nothing sent")
        run.type("後ろへ")
        run.expect("goal position -30.0°")
        run.expect("[speech] 後ろへ → BACKWARD (後進): goal position -30.0° sent")
        # A line that starts with "/" goes to the stand-in's script as it is.
        run.type("/sound-start")
        run.expect("[speech] sound-start")
        # With the settings dialog open, a phrase goes to its tester.
        probe = Probe(self)
        probe.open_from_system_menu("IDM_SETTINGS")
        deadline = time.monotonic() + WAIT
        while True:
            run.type("前進")
            line = run.expect("[speech] 前進 →")
            if "phrase tester" in line or time.monotonic() > deadline:
                break
        self.assertIn("went to the settings dialog's phrase tester", line)
        self.assertIn("前進", line.split("tester", 1)[1])
        self.assertEqual(run.interrupt(), 130)
        rest = run.rest()
        # The program's end took the servo to STOP before the torque off.
        self.assertIn("final: torque off, goal position +0.0°", rest)
        self.assertTrue([l for l in rest if "unregistered" in l], rest)
        with open(os.path.join(self.dir, "recognizer.txt"), encoding="utf-8") as f:
            self.assertTrue(f.read().startswith(
                "phrase 前進\nphrase 前進\nphrase こんにちは\nphrase 後ろへ\nsound-start\nphrase 前進\n"))


    def test_ports_no_windows_has_are_refused_plainly(self):
        cases = [
            # (COM_NO in dired.ini, arguments, what the refusal must say)
            ("0", [], ["COM_NO=0", "ports start at COM1", "COM_NO=1 to COM_NO=20"]),
            ("COM4", [], ["COM_NO=COM4", "port 0", "not COM3"]),
            ("-1", [], ["COM65535"]),
            ("1", ["--port", "0"], ["--port 0", "COM1"]),
            ("1", ["--port", "COMx"], ["--port COMx", "1 to 20"]),
        ]
        for com_no, args, texts in cases:
            with self.subTest(com_no=com_no, args=args):
                with open(os.path.join(self.dir, "dired.ini"), "wb") as f:
                    f.write(sjis_file(SETTINGS.replace("COM_NO=%d", "COM_NO=" + com_no)))
                code, out = self.run_to_end(*args)
                self.assertEqual(code, 2, out)
                self.assertNotIn("Traceback", out)
                self.assertIn("scripts/run: ", out)
                for text in texts:
                    self.assertIn(text, out)

    def test_more_ctrl_c_during_the_shut_down_does_not_stop_the_torque_off(self):
        self.settings(1)
        run = self.start_run()
        run.expect_start()
        run.signal()
        run.expect("closing NGauge (torque off)")
        for _ in range(3):
            run.signal()
            time.sleep(0.05)
        self.assertEqual(run.proc.wait(timeout=WAIT), 130)
        rest = run.rest()
        self.assertIn("final: torque off, goal position +0.0°", rest)
        self.assertFalse([l for l in rest if "STILL ON" in l or "Traceback" in l or
                          "X connection" in l], rest)

    def test_ends_only_its_own_program_and_refuses_a_second_run(self):
        # Another copy in the same prefix, on a port that does not exist:
        # it shows its failure box and waits there.
        other = self.other_program(9)
        self.settings(1)
        run = self.start_run()
        run.expect_start()
        second = tempfile.mkdtemp(prefix="ngauge-run-second-")
        self.addCleanup(shutil.rmtree, second, True)
        proc = subprocess.run([sys.executable, RUN, "--dir", second], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=run_env(),
                              timeout=WAIT)
        out = proc.stdout.decode("utf-8", "replace")
        self.assertEqual(proc.returncode, 2, out)
        self.assertIn("another scripts/run is running", out)
        self.assertNotIn("Servo simulator", out)
        self.assertEqual(run.interrupt(), 130)
        rest = run.rest()
        self.assertIn("final: torque off, goal position +0.0°", rest)
        # The other copy's box was never this run's to relay.
        self.assertFalse([l for l in rest if BOX_TEXT in l], rest)
        time.sleep(1)
        self.assertIsNone(other.poll(), "the other NGauge.exe was ended too")

    def test_exe_runs_another_copy_from_its_own_folder(self):
        folder = os.path.join(self.dir, "NGauge 1.0")
        os.makedirs(folder)
        exe = os.path.join(folder, "NGauge.exe")
        shutil.copyfile(os.environ["NGAUGE_EXE"], exe)
        with open(os.path.join(folder, "dired.ini"), "wb") as f:
            f.write(sjis_file(SETTINGS.replace("FORWARD=30", "FORWARD=45") % 6))
        run = self.start_run("--exe", exe, "--speech", workdir=None)
        # Its own folder's dired.ini, read as its current directory's.
        self.assertIn("COM6", run.expect("Servo simulator on"))
        self.assertIn(folder, run.expect("Starting NGauge.exe (32-bit) in"))
        run.expect_start()
        run.type("前進")
        run.expect("goal position +45.0°")
        # A port led astray while it runs (as Wine's mount manager does when
        # the prefix's server starts again) is put back at once.
        dosdevices = winebed.dosdevices(winebed.prefix_dir())
        astray = os.path.join(dosdevices, "com5")
        os.unlink(astray)
        os.symlink("/dev/null", astray)
        run.expect("!! COM5 led to /dev/null: put back")
        self.assertEqual(os.path.realpath(astray),
                         os.path.realpath(winebed.no_port_dir(dosdevices)))
        self.assertEqual(run.interrupt(), 130)
        # STOP first, at the program's end.
        self.assertIn("final: torque off, goal position +0.0°", run.rest())
        # Nothing of the run's own was left in the user's folder.
        self.assertEqual(sorted(os.listdir(folder)), ["NGauge.exe", "dired.ini"])

    def test_exe_runs_a_64_bit_download_in_the_64_bit_prefix(self):
        # Chosen from the file: the same command for either download.
        folder = os.path.join(self.dir, "NGauge-win64")
        os.makedirs(folder)
        exe = os.path.join(folder, "NGauge.exe")
        shutil.copyfile(os.path.join(os.environ["NGAUGE_BUILD_WIN32"], "..", "win64",
                                     "NGauge.exe"), exe)
        with open(os.path.join(folder, "dired.ini"), "wb") as f:
            f.write(sjis_file(SETTINGS % 6))
        run = self.start_run("--exe", exe, workdir=None)
        prefix64 = os.environ["NGAUGE_WINEPREFIX64"]
        self.assertIn(os.path.join(prefix64, "dosdevices", "com6"),
                      run.expect("com6 -> /dev/pts/"))
        run.expect("Starting NGauge.exe (64-bit) in")
        run.expect_start()
        self.assertEqual(run.interrupt(), 130)
        rest = run.rest()
        self.assertIn("final: torque off, goal position +0.0°", rest)
        self.assertFalse([l for l in rest if l.startswith("[wine]")], rest)

    def test_a_file_wine_cannot_start_shows_wines_own_reason(self):
        folder = os.path.join(self.dir, "broken")
        os.makedirs(folder)
        exe = os.path.join(folder, "NGauge.exe")
        with open(exe, "wb") as f:
            f.write(b"not a program\r\n")
        with open(os.path.join(folder, "dired.ini"), "wb") as f:
            f.write(sjis_file(SETTINGS % 6))
        run = self.start_run("--exe", exe, workdir=None)
        # Wine's own words, in the prefix's language, not just an exit code.
        self.assertIn("アプリケーションを開始できません", run.expect("[wine] "))
        self.assertEqual(run.proc.wait(timeout=WAIT), 1)
        # Nothing reached the servo, and the final state says so.
        self.assertIn("final: torque off, no goal position received", run.rest())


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
