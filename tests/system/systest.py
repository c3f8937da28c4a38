"""The harness of the system tests: the real NGauge.exe under Wine.

Each test runs the program as a user would meet it: in a fresh current
directory of its own (with or without a dired.ini), the servo simulator
(ngauge-servo-sim --json) on a pseudo-terminal as COM1 and on any other
port the test needs, and, where speech matters, the stand-in recogniser
(tests/testbed/fake-recognizer) registered in the prefix for that run only.

A person's input goes in through X with xdotool: mouse clicks and keys.
What the program shows is read from inside Wine by ngauge-probe.exe
(tests/system/probe.cpp): the controls' check states, live texts, screen
rectangles, the system menu and any dialog or message box that is open.
What the servo received is read from the simulator's JSON lines.

Waiting is always for an event (a packet, a window, a state) with a
generous deadline; nothing sleeps for a fixed time to let things happen.

Paths come from the environment (CTest sets them), else from the build
root beside the prefix:
  NGAUGE_WINEPREFIX             the prefix (default: the winebed package's)
  NGAUGE_EXE                    NGauge.exe
  NGAUGE_PROBE                  ngauge-probe.exe (ngauge-probe-hook.dll beside it)
  NGAUGE_SERVO_SIM              the native ngauge-servo-sim
  NGAUGE_FAKE_RECOGNIZER_DLL    fakereco.dll
  NGAUGE_SYSTEM_OUT             where screenshots go
Under the CTest fixture the bed's display and server are used; run alone,
a test script starts a display and server of its own and stops them again.
Every process a test starts is ended when the test ends, passed or failed,
and when the script ends however it ends.

Run with tools/ and tests/system/ on PYTHONPATH (CTest sets it).
"""

import json
import os
import queue
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

import winebed
from winebed import packets, processes, resources
from winebed.dired import sjis_file
from winebed.resources import fill

ROOT = winebed.ROOT

# Generous: a loaded machine may take seconds where an idle one takes tens
# of milliseconds.  Only a failing test ever waits this long.
DEADLINE = 20.0

# The program's own IDs and texts, as res/resource.h and res/NGauge.rc have
# them.
RES = resources.load()
MAIN_TITLE = RES.caption("IDD_MAIN")
ABOUT_TITLE = RES.caption("IDD_ABOUTBOX")
ABOUT_ENTRY = RES.string("IDS_ABOUTBOX")
SETTINGS_TITLE = RES.caption("IDD_SETTINGS")
SETTINGS_ENTRY = RES.string("IDS_SETTINGS")
PORT_FAILED = RES.string("IDS_COM_INIT_FAILED")
VOICE_READY = RES.string("IDS_VOICE_READY")
# The boxes about dired.ini and the servo at exit; the one with the
# system's reason in it by its first line (a box shows its line breaks as
# CR LF).
SETTINGS_HELD = RES.string("IDS_SETTINGS_HELD_AT_START")
COM_NO_NOT_STORED = RES.string("IDS_COM_NO_NOT_STORED").split("\n")[0]
COM_NO_READ_ONLY = RES.string("IDS_STORE_READ_ONLY")
TORQUE_OFF_FAILED = RES.string("IDS_TORQUE_OFF_FAILED")
VOICE_PAUSED = RES.string("IDS_VOICE_PAUSED")
VOICE_HEARING = RES.string("IDS_VOICE_HEARING")
VOICE_NOT_HEARD = RES.string("IDS_VOICE_NOT_HEARD")
VOICE_NO_RUNTIME = RES.string("IDS_VOICE_NO_RUNTIME")
VOICE_NO_RECOGNIZER = RES.string("IDS_VOICE_NO_RECOGNIZER")
VOICE_NO_AUDIO = RES.string("IDS_VOICE_NO_AUDIO")
VOICE_INPUT_ENDED = RES.string("IDS_VOICE_INPUT_ENDED")
VOICE_NO_CODE_PAGE = RES.string("IDS_VOICE_NO_CODE_PAGE")


def voice_error(code):
    """The status line for a failed start with this HRESULT."""
    return fill(RES.string("IDS_VOICE_START_ERROR"), "%08X" % code)


IDC_RESULT, IDC_COMPORT = RES.id("IDC_RESULT"), RES.id("IDC_COMPORT")
IDC_STOP, IDC_FORWARD, IDC_BACKWARD = (RES.id("IDC_STOP"), RES.id("IDC_FORWARD"),
                                       RES.id("IDC_BACKWARD"))
IDC_VOICE_READY, IDC_LISTEN = RES.id("IDC_VOICE_READY"), RES.id("IDC_LISTEN")
IDM_ABOUTBOX, IDM_SETTINGS = RES.id("IDM_ABOUTBOX"), RES.id("IDM_SETTINGS")

# The system's own.
IDOK, IDCANCEL = resources.SYSTEM_IDS["IDOK"], resources.SYSTEM_IDS["IDCANCEL"]
WM_CLOSE, WM_COMMAND, WM_SYSCOMMAND = 0x0010, 0x0111, 0x0112
BM_CLICK = 0x00F5

# --- what the servo should receive --------------------------------------------

TORQUE_ON = packets.spaced_hex(packets.TORQUE_ON)
TORQUE_OFF = packets.spaced_hex(packets.TORQUE_OFF)


# The four encodings a dired.ini is saved in, and a text saved in each.
ENCODINGS = ("shift_jis", "utf-8", "utf-8-bom", "utf-16-le-bom")


def saved(text, encoding):
    if encoding == "shift_jis":
        return text.encode("cp932")
    if encoding == "utf-8":
        return text.encode("utf-8")
    if encoding == "utf-8-bom":
        return b"\xef\xbb\xbf" + text.encode("utf-8")
    return b"\xff\xfe" + text.encode("utf-16-le")


def encoding_of(data):
    """The encoding the program must take the file to be in."""
    if data.startswith(b"\xef\xbb\xbf"):
        return "utf-8-bom"
    if data.startswith(b"\xff\xfe"):
        return "utf-16-le-bom"
    try:
        data.decode("utf-8")
    except UnicodeDecodeError:
        return "shift_jis"
    return "utf-8" if any(b >= 0x80 for b in data) else "shift_jis"


def position_packet(degrees):
    """The goal-position packet for an angle, as the simulator shows it."""
    return packets.spaced_hex(packets.position_packet(degrees))


# Angles that give every command a packet of its own (the defaults are all
# 0, which would make the three indistinguishable on the wire).
ANGLES = {"STOP": 5, "FORWARD": 30, "BACKWARD": -45}
STOP = position_packet(ANGLES["STOP"])
FORWARD = position_packet(ANGLES["FORWARD"])
BACKWARD = position_packet(ANGLES["BACKWARD"])
PACKET_OF = {IDC_STOP: STOP, IDC_FORWARD: FORWARD, IDC_BACKWARD: BACKWARD}


def settings_text(com_no=1):
    return ("[COM]\nCOM_NO=%d\nBAUD_RATE=115200\n"
            "[WORD]\nSTOP=止,とまれ\nFORWARD=前,すすめ\nBACKWARD=後,バック\n"
            "[CONTROL]\nSTOP=%d\nFORWARD=%d\nBACKWARD=%d\n" %
            (com_no, ANGLES["STOP"], ANGLES["FORWARD"], ANGLES["BACKWARD"]))


# How the C runtime begins a failed assert's message on stderr, where the
# test trees' programs send it (tests/testbed/AssertsToStderr.cpp).
ASSERT_FAILED = "Assertion failed"

# The C runtime's entries a compiled-in assert calls: the narrow one, and
# the wide one that assert.h picks under UNICODE.  A program built with
# NDEBUG imports neither.
ASSERT_IMPORTS = {"_assert", "_wassert"}


def imported_names(exe, target):
    """The names a PE program imports from its DLLs, as the MinGW-w64
    target's objdump lists them."""
    out = subprocess.run([target + "-objdump", "-p", exe], stdout=subprocess.PIPE, text=True,
                         check=True).stdout
    names, in_table = set(), False
    for line in out.splitlines():
        if "Hint/Ord" in line:  # the head of one DLL's list of names
            in_table = True
            continue
        # An entry: its address in the table, its hint, its name.
        parts = line.split()
        if in_table and len(parts) == 3 and all(c in "0123456789abcdef" for c in parts[0] + parts[1]):
            names.add(parts[2])
        elif in_table and not parts:
            in_table = False
    return names


def program_pids(prefix):
    """The Unix pids of the Windows process NGauge.exe running in `prefix`
    (not its guard)."""
    return [pid for pid, cmd in processes.leftovers(prefix)
            if "ngauge.exe" in cmd.lower() and " /guard " not in cmd]


# --- paths ------------------------------------------------------------------------


def _path(var, *default):
    return os.environ.get(var) or os.path.join(*default)


class Paths:
    def __init__(self):
        self.prefix = os.path.abspath(winebed.prefix_dir())
        build = os.path.dirname(self.prefix)
        self.exe = _path("NGAUGE_EXE", build, "win32", "NGauge.exe")
        self.probe = _path("NGAUGE_PROBE", build, "win32", "tests", "ngauge-probe.exe")
        self.sim = _path("NGAUGE_SERVO_SIM", build, "native", "ngauge-servo-sim")
        self.dll = _path("NGAUGE_FAKE_RECOGNIZER_DLL", build, "win32", "tests", "fakereco.dll")
        self.out = _path("NGAUGE_SYSTEM_OUT", build, "win32", "tests", "system")

    def check(self):
        for p in (self.exe, self.probe, self.sim):
            if not os.path.exists(p):
                raise RuntimeError("%s is missing: build the trees first (scripts/build)" % p)


def wait_until(fn, what, timeout=DEADLINE, interval=0.05):
    """fn() until it gives something true; that value is returned."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        last = fn()
        if last:
            return last
        if time.monotonic() >= deadline:
            raise AssertionError("timed out waiting for %s (last seen: %r)" % (what, last))
        time.sleep(interval)


# --- the bed: prefix, server, display ---------------------------------------------


class Bed(winebed.Bed):
    """The prefix with its server up and a display; COM ports all blocked
    but for the ones a test maps itself; and the paths of what runs on it."""

    def __init__(self):
        self.paths = Paths()
        super().__init__(self.paths.prefix)

    def up(self):
        self.paths.check()
        super().up()
        os.makedirs(self.paths.out, exist_ok=True)


BED = None


# --- the servo simulator ------------------------------------------------------------


class Simulator:
    """ngauge-servo-sim --json on a pty that is COMn of the prefix."""

    def __init__(self, bed, port, workdir):
        self.bed = bed
        self.port = port
        self.link = bed.link(port)
        self.packets = []
        self.final = None
        self.cond = threading.Condition()
        self.log = open(os.path.join(workdir, "sim-com%d.log" % port), "wb")
        self.proc = bed.spawn([bed.paths.sim, "--pty", self.link, "--json"],
                              stdout=subprocess.PIPE, stderr=self.log)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        wait_until(self._linked, "the simulator's pty as COM%d" % port)

    def _linked(self):
        try:
            return os.readlink(self.link).startswith("/dev/pts/")
        except OSError:
            return False

    def _read(self):
        for line in self.proc.stdout:
            obj = json.loads(line)
            with self.cond:
                if "final" in obj:
                    self.final = obj["final"]
                else:
                    self.packets.append(obj)
                self.cond.notify_all()

    def hexes(self):
        with self.cond:
            return [p["hex"] for p in self.packets]

    def wait_count(self, count, timeout=DEADLINE):
        """The packets once there are at least `count` of them."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while len(self.packets) < count:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("COM%d: waited for %d packets, have %r" %
                                         (self.port, count, [p["hex"] for p in self.packets]))
                self.cond.wait(left)
            return [p["hex"] for p in self.packets]

    def wait_more(self, seen, extra=1, timeout=DEADLINE):
        """The packets that came after the first `seen`, once `extra` have."""
        return self.wait_count(seen + extra, timeout)[seen:]

    def wait_for(self, packet, seen=0, timeout=DEADLINE):
        """The packets after the first `seen`, once `packet` came among them."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                got = [p["hex"] for p in self.packets[seen:]]
                if packet in got:
                    return got
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("COM%d: waited for %s, have %r" % (self.port, packet, got))
                self.cond.wait(left)

    def settle(self, quiet=0.3):
        """Waits until nothing has come for `quiet` seconds; the packets."""
        with self.cond:
            count = -1
            while count != len(self.packets):
                count = len(self.packets)
                self.cond.wait(quiet)
            return [p["hex"] for p in self.packets]

    def stop(self):
        """Stops the simulator and returns its final state."""
        self.bed.end(self.proc, grace=DEADLINE)
        self.reader.join(timeout=DEADLINE)
        self.proc.stdout.close()
        self.log.close()
        # The simulator removes its link on the way out, and a missing link
        # is a real serial port to Wine.
        self.bed.block(self.port)
        return self.final


# --- the probe ------------------------------------------------------------------------


class State:
    """One answer of the probe's "state" command."""

    def __init__(self, raw):
        self.raw = raw
        self.main = raw.get("main")
        self.dialogs = raw.get("dialogs") or []
        self.droplist = raw.get("droplist")
        self.menus = raw.get("menus", 0)

    def control(self, nid):
        for c in (self.main or {}).get("controls", []):
            if c["id"] == nid and c["parent_id"] == 0:
                return c
        raise AssertionError("no control %d in the main dialog" % nid)

    def checks(self):
        """Check states of 停止, 前進, 後進."""
        return tuple(self.control(i)["checked"] for i in (IDC_STOP, IDC_FORWARD, IDC_BACKWARD))

    def combo_edit(self):
        for c in (self.main or {}).get("controls", []):
            if c["parent_id"] == IDC_COMPORT and c["class"].lower() == "edit":
                return c
        raise AssertionError("the port list has no edit field")

    def main_visible(self):
        return bool(self.main and self.main["visible"])

    def dialog(self, title):
        for d in self.dialogs:
            if d["title"] == title:
                return d
        return None

    def about(self):
        return self.dialog(ABOUT_TITLE)

    def message_boxes(self):
        """Visible dialogs other than the main dialog and the About box.  The
        main dialog is told by its title too: the probe finds it by title
        apart from the list of dialogs, and one may see it where the other
        no longer does."""
        main = self.main["hwnd"] if self.main else None
        return [d for d in self.dialogs
                if d["hwnd"] != main and d["title"] not in (MAIN_TITLE, ABOUT_TITLE)]

    def summary(self):
        """What a person sees of the main dialog, for before/after checks."""
        s = {}
        for c in self.main["controls"]:
            key = "%d/%d/%s" % (c["parent_id"], c["id"], c["class"])
            s[key] = {k: c.get(k) for k in ("text", "visible", "enabled", "checked",
                                            "selection", "items")}
        s["rect"] = self.main["rect"]
        s["enabled"] = self.main["enabled"]
        s["focus"] = self.main["focus"] and self.main["focus"]["id"]
        # The items, not their grey states: the system updates those each
        # time the menu opens.
        s["sysmenu"] = [m and (m["id"], m["text"], m["separator"])
                        for m in self.main["sysmenu"] or []]
        return s


def texts(dialog):
    return [c["text"] for c in dialog["children"]]


def centre(rect):
    return ((rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2)


class Probe:
    """ngauge-probe.exe, kept running; one JSON answer per command."""

    def __init__(self, bed):
        self.bed = bed
        self.proc = bed.spawn(winebed.wine_command([bed.paths.probe]), stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.answers = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.answers.put(line)
        self.answers.put(None)

    def ask(self, command):
        self.proc.stdin.write((command + "\n").encode())
        self.proc.stdin.flush()
        try:
            line = self.answers.get(timeout=DEADLINE)
        except queue.Empty:
            raise AssertionError("the probe did not answer %r" % command)
        if line is None:
            raise AssertionError("the probe ended (rc %r)" % self.proc.poll())
        answer = json.loads(line)
        if "error" in answer:
            raise AssertionError("probe: %s" % answer["error"])
        return answer

    def state(self):
        return State(self.ask("state"))

    def post_main(self, message, wparam=0, lparam=0):
        return self.ask("post-main %d %d %d" % (message, wparam, lparam))["ok"]

    def send_main(self, message, wparam=0, lparam=0):
        """SendMessageTimeoutW from this other process; whether it was
        delivered and handled."""
        return self.ask("send-main %d %d %d" % (message, wparam, lparam))["ok"]

    def send(self, hwnd, message, wparam=0, lparam=0):
        return self.ask("send %d %d %d %d" % (hwnd, message, wparam, lparam))["ok"]

    def close(self):
        try:
            self.proc.stdin.write(b"quit\n")
            self.proc.stdin.close()
            self.proc.wait(timeout=DEADLINE)
        except (OSError, subprocess.TimeoutExpired):
            pass
        self.bed.end(self.proc)


PROBE = None


# --- X input ----------------------------------------------------------------------------


class Screen:
    """A person at the display: xdotool for the mouse and keys."""

    def __init__(self, env):
        self.env = env

    def _xdotool(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, check=True,
                       stdout=subprocess.DEVNULL)

    # No "mousemove --sync": it waits for a motion that never comes when the
    # pointer is already there (a second click on the same button).  The X
    # server handles the move and the click in the order they were sent.
    def click(self, x, y):
        self._xdotool("mousemove", x, y, "click", 1)

    def click_rect(self, rect):
        self.click(*centre(rect))

    def park_pointer(self):
        """The pointer to the screen's top-left corner, away from the
        (centred) dialogs, so that no mouse event reaches the program."""
        self._xdotool("mousemove", 0, 0)

    def wheel(self, x, y, down=True):
        self._xdotool("mousemove", x, y, "click", 5 if down else 4)

    def key(self, *keys):
        self._xdotool("key", "--delay", 30, *keys)

    def type(self, text):
        self._xdotool("type", "--delay", 30, text)

    def windows_named(self, name):
        """X windows whose name contains `name` (Wine gives every top-level
        window one)."""
        r = subprocess.run(["xdotool", "search", "--name", name], env=self.env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return r.stdout.split()

    def shot(self, path, rect=None):
        # -strip: no time stamps, so that the same picture makes the same file.
        args = ["import", "-window", "root", "-strip"]
        if rect:
            args += ["-crop", "%dx%d+%d+%d" % (rect[2] - rect[0], rect[3] - rect[1],
                                               rect[0], rect[1]), "+repage"]
        subprocess.run(args + [path], env=self.env, check=True)


# --- one test ------------------------------------------------------------------------------


class SystemTestCase(unittest.TestCase):
    """A test that runs NGauge.exe once (or more), cleaned up whatever happens."""

    def setUp(self):
        self.bed = BED
        self.probe = PROBE
        self.screen = Screen(BED.env)
        self.root = tempfile.mkdtemp(prefix="ngauge-system-")
        self.dir = None
        self.sims = {}
        self.program = None
        self.program_log = None
        self.speech_script = None
        self.registered = False
        self.addCleanup(self._cleanup)

    def finish_run(self):
        """Ends what start() began (the program, the simulators, the
        recogniser's registration), so that the test can start again.
        Fails the test, once all is ended, when the program reported a
        failed assert: even a test that expected the program to end, and
        saw it end, did not see what it meant to."""
        if self.program:
            self.bed.end(self.program, grace=0)
        self.program = None
        said = ""
        if self.program_log:
            said = self.program_output()
            self.program_log.close()
            self.program_log = None
        try:
            self._end_run_helpers()
        finally:
            at = said.find(ASSERT_FAILED)
            if at >= 0:
                raise AssertionError("NGauge.exe: %s" % said[at:].strip())

    def _end_run_helpers(self):
        sims, self.sims = self.sims, {}
        try:
            for sim in sims.values():
                sim.stop()
        finally:
            # Whatever else this test started, should a stop have failed.
            winebed.end_all(keep=(self.probe.proc, self.bed.xvfb))
            # Each copy's servo guard ends with it: at once after its
            # shut-down, within about a second after it was ended from
            # outside (as above).
            wait_until(lambda: not winebed.guards(self.bed.prefix),
                       "the servo guard to end with NGauge.exe")
            if self.registered:
                self.bed.unregister_fake_recognizer()
                self.registered = False

    def _cleanup(self):
        self.finish_run()
        self.bed.clear_com_links()
        shutil.rmtree(self.root, ignore_errors=True)

    # -- setting up and starting

    @property
    def settings_path(self):
        return os.path.join(self.dir, "dired.ini")

    def write_settings(self, com_no=1):
        with open(self.settings_path, "wb") as f:
            f.write(sjis_file(settings_text(com_no)))

    def read_com_no(self):
        """COM_NO as the program left it in dired.ini, or None."""
        try:
            with open(self.settings_path, "rb") as f:
                text = f.read().decode("cp932")
        except FileNotFoundError:
            return None
        section = None
        for line in text.splitlines():
            line = line.strip()
            if line.startswith("["):
                section = line.strip("[]").upper()
            elif section == "COM" and line.upper().startswith("COM_NO="):
                return line.split("=", 1)[1].strip()
        return None

    def start(self, ports=(1,), com_no=1, speech=False, settings=True, wait=True,
              exe=None, workdir=None, before_spawn=None, script=(), env_extra=None):
        """Simulators on `ports`, then NGauge.exe; by default waits for the
        dialog to show and returns its state.  Each start has a fresh current
        directory of its own, unless `workdir` names one (which is then used
        as it is, without writing settings); `settings` may also be the bytes
        of the dired.ini to start with; `exe` runs another copy of the
        program; `before_spawn` is called right before the program starts
        (once everything of an earlier run has gone); `script` holds the
        stand-in's first lines, there before it is created (a "fail
        CreateInstance ..." line, say); `env_extra` holds variables the
        program alone runs with (another locale, say)."""
        # A run that a failed subtest left going ends first: its program and
        # simulators would otherwise be forgotten, and outlive the test.
        self.finish_run()
        if workdir:
            self.dir = workdir
            settings = False
        else:
            self.dir = tempfile.mkdtemp(dir=self.root)
        if isinstance(settings, bytes):
            with open(self.settings_path, "wb") as f:
                f.write(settings)
        elif settings:
            self.write_settings(com_no)
        for port in ports:
            self.sims[port] = Simulator(self.bed, port, self.dir)
        env = dict(self.bed.env)
        if speech:
            self.speech_script = os.path.join(self.dir, "speech.txt")
            with open(self.speech_script, "wb") as f:
                f.write("".join(line + "\n" for line in script).encode("utf-8"))
            self.registered = True
            self.bed.register_fake_recognizer(env, self.bed.paths.dll)
            env["NGAUGE_FAKE_RECOGNIZER"] = winebed.windows_path(self.speech_script)
        env.update(env_extra or {})
        self.program_log = open(os.path.join(self.dir, "wine.log"), "wb")
        if before_spawn:
            before_spawn()
        self.program = self.bed.spawn(winebed.wine_command([exe or self.bed.paths.exe]), cwd=self.dir, env=env,
                                      stdin=subprocess.DEVNULL, stdout=self.program_log,
                                      stderr=subprocess.STDOUT)
        if wait:
            return self.wait_state(State.main_visible, "the main dialog")
        return None

    def say(self, line):
        """One line of the stand-in recogniser's script (e.g. "phrase 前進")."""
        with open(self.speech_script, "ab") as f:
            f.write((line + "\n").encode("utf-8"))

    def recogniser_report(self, ask=True):
        """The stand-in recogniser's report file as {count name: value}, with
        its call lines under "calls".  With ask, a "report" line first asks
        for it, and this waits until the file shows that line acted upon."""
        path = self.speech_script + ".report"

        def read():
            try:
                with open(path, "rb") as f:
                    lines = f.read().decode("utf-8").splitlines()
            except FileNotFoundError:
                return None
            report = {"calls": [l[5:] for l in lines if l.startswith("call ")]}
            for line in lines:
                name, _, value = line.partition(" ")
                if name not in ("call", "bad") and value.lstrip("-").isdigit():
                    report[name] = int(value)
            return report

        if not ask:
            return read()
        with open(self.speech_script, "rb") as f:
            said = sum(1 for line in f.read().decode("utf-8").splitlines())
        self.say("report")
        return wait_until(lambda: (lambda r: r if r and r.get("lines") == said + 1 else None)(
            read()), "the recogniser's report")

    # -- watching

    def program_output(self):
        """What Wine printed for this run's program (the program prints
        nothing itself): why it could not start, for one."""
        try:
            self.program_log.flush()
            with open(self.program_log.name, "rb") as f:
                return f.read()[-2000:].decode("utf-8", "replace")
        except (AttributeError, OSError, ValueError):
            return ""

    def state(self):
        return self.probe.state()

    def wait_state(self, pred, what, timeout=DEADLINE, may_end=False):
        """The first state for which pred(state) is true."""
        holder = {}

        def check():
            if self.program and self.program.poll() is not None and not may_end:
                raise AssertionError("NGauge.exe ended (rc %r) while waiting for %s; "
                                     "Wine said: %r" % (self.program.returncode, what,
                                                        self.program_output()))
            s = self.state()
            holder["last"] = s
            return s if pred(s) else None

        try:
            return wait_until(check, what, timeout)
        except AssertionError as e:
            last = holder.get("last")
            raise AssertionError("%s\nlast state: %s" %
                                 (e, json.dumps(last.raw if last else None,
                                                ensure_ascii=False)[:4000])) from None

    def wait_exit(self, timeout=DEADLINE):
        try:
            return self.program.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("NGauge.exe did not end") from None

    def sim(self, port=1):
        return self.sims[port]

    # -- acting

    def click_control(self, nid, state=None):
        state = state or self.state()
        self.screen.click_rect(state.control(nid)["rect"])

    def click_radio(self, nid, seen):
        """Clicks a command button and returns the one packet it sent."""
        self.click_control(nid)
        return self.sim().wait_more(seen)

    def choose_port(self, index):
        """Picks entry `index` of the port list with the mouse: the arrow,
        the wheel until the entry shows, a click on it."""
        combo = self.state().control(IDC_COMPORT)
        left, top, right, bottom = combo["rect"]
        self.screen.click(right - 6, (top + bottom) // 2)
        s = self.wait_state(lambda s: s.droplist is not None, "the port list to drop down")
        for _ in range(64):
            lst = s.droplist
            rows = (lst["client"][3] - lst["client"][1]) // lst["item_height"]
            if lst["top"] <= index < lst["top"] + rows:
                break
            x, y = centre(lst["client"])
            self.screen.wheel(x, y, down=index >= lst["top"] + rows)
            before = lst["top"]
            s = self.wait_state(lambda s: s.droplist and s.droplist["top"] != before,
                                "the port list to scroll")
        else:
            raise AssertionError("entry %d never came into view" % index)
        lst = s.droplist
        row = index - lst["top"]
        x = (lst["client"][0] + lst["client"][2]) // 2
        y = lst["client"][1] + row * lst["item_height"] + lst["item_height"] // 2
        self.screen.click(x, y)
        return self.wait_state(lambda s: s.droplist is None, "the port list to close")

    def screenshot(self, name, rect=None):
        path = os.path.join(self.bed.paths.out, name)
        self.screen.shot(path, rect)
        return path

    # -- checking

    def assert_gone(self):
        """The process has ended with no window of its own left anywhere."""
        rc = self.wait_exit()
        self.assertEqual(rc, 0, "NGauge.exe's exit code")
        s = self.state()
        self.assertIsNone(s.main, "the main dialog is still there")
        self.assertEqual(s.dialogs, [], "a dialog is still there")
        self.assertEqual(self.screen.windows_named(MAIN_TITLE), [], "an X window is left")

    def assert_ends_with_torque_off(self, port=1, seen=0):
        """Once the program has gone: the torque-off packet arrived, and
        nothing after it.  Returns the packets after the first `seen`."""
        sim = self.sim(port)
        sim.wait_for(TORQUE_OFF, seen)
        sim.settle()
        final = sim.stop()
        packets = sim.hexes()[seen:]
        self.assertEqual(packets[-1], TORQUE_OFF, "last bytes on COM%d" % port)
        self.assertEqual(final["torque"], 0, "the servo's torque at the end")
        return packets


def _exit_on_signal(signum, frame):
    # CTest ends an overrunning test with a signal: go down the same way
    # as at a failure, taking every process along.
    raise SystemExit(128 + signum)


def main():
    """Runs the calling script's tests on a bed of their own making or the
    fixture's; exit code 0 when all passed."""
    global BED, PROBE
    signal.signal(signal.SIGTERM, _exit_on_signal)
    signal.signal(signal.SIGINT, _exit_on_signal)
    with Bed() as BED:
        PROBE = Probe(BED)
        if PROBE.state().main:
            raise RuntimeError("an NGauge.exe is already running in %s" % BED.prefix)
        program = unittest.main(module="__main__", exit=False, verbosity=2)
        PROBE.close()
    return 0 if program.result.wasSuccessful() else 1
