#!/usr/bin/env python3
"""Run NGauge.exe under Wine with the servo simulator on its COM port.

Used by scripts/run, after it has set up and built.  The simulator goes on
the port dired.ini names (COM_NO in [COM], read as the program reads it),
unless --port says otherwise.  Options:
  --json           show the simulator's packets as JSON lines
  --port N         put the simulator on COMn instead; dired.ini is neither
                   read for it nor changed
  --dismiss-boxes  answer every message box of the program with its
                   default button (OK) at once
  --speech         register the stand-in recogniser for this run; every
                   line typed in the terminal is one recognition, and the
                   terminal says what each did; a line that starts with "/"
                   is one line of the stand-in's script (/sound-start,
                   /sound-end, /false)
  --dir DIR        run the program in DIR instead of build/run
  --exe PATH       run another NGauge.exe (an unzipped download) in its own
                   folder, with that folder's dired.ini

One run at a time per Wine prefix: a second one is refused at once (they
would share the prefix's COM ports and server).  At the end only the
program this run started is closed, and the servo's final state is
checked: torque still on is said loudly.
"""

import argparse
import fcntl
import json
import os
import re
import secrets
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

import winebed
from winebed import resources
from winebed import dired
from winebed.dired import read_settings, sjis_file

# Written once into build/run/dired.ini, in the program's own encoding: the
# settings dialog's recommended keywords (as the program's key table has
# them) with whole phrases only, as the download's sample has them, so that
# talk near the layout (名前, 午後) moves nothing; angles the simulator
# shows plainly.
SAMPLE_SETTINGS = """\
[COM]
COM_NO=1
BAUD_RATE=115200
[WORD]
STOP={STOP}
FORWARD={FORWARD}
BACKWARD={BACKWARD}
[CONTROL]
STOP=0
FORWARD=30
BACKWARD=-30
[VOICE]
MATCH=WHOLE
"""


def sample_settings():
    return SAMPLE_SETTINGS.format(**dired.table()["recommended_keywords"])

# The program's own dialog that looks like a message box.
ABOUT_TITLE = resources.load().caption("IDD_ABOUTBOX")

# The ports Wine knows by name (the bed blocks each of them), and the ones
# the program's port list offers by number (COM0 aside, which Windows never
# has).
WINE_PORTS = range(1, 257)
LISTED_PORTS = range(1, 21)

COMMANDS = ("STOP", "FORWARD", "BACKWARD")
COMMAND_LABELS = tuple(resources.load().string("IDS_COMMAND_" + c) for c in COMMANDS)

# How long a typed phrase's packet may take before the terminal says
# nothing was sent, and how long the program gets to close.
PHRASE_WAIT = 1.5
CLOSE_WAIT = 15.0
# How long the watcher waits for the main dialog of a program still
# starting before it says why there is none (kLookWaitMs in ngauge-boxes),
# and how much longer its answer may take to come.
LOOK_WAIT = 10.0
LOOK_MARGIN = 5.0
WATCHER_NAME = "ngauge-boxes.exe"

CLOSING = "NGauge を終了しています（トルクオフ）… / closing NGauge (torque off)…"


def say(text):
    print(text, flush=True)


class Refused(Exception):
    """A run that cannot go ahead; its text says why and what to do."""


# --- the port --------------------------------------------------------------------


def port_of_option(text):
    """--port's number: 3 or COM3.  Raises Refused for anything else."""
    m = re.fullmatch(r"\s*(?:com)?(\d+)\s*", text, re.IGNORECASE)
    port = int(m.group(1)) if m else None
    if port == 0:
        raise Refused("--port %s: Windows has no COM0 (its ports start at COM1). Give the "
                      "port of the servo, COM1 to COM20 in the program's list: for example "
                      "--port 3" % text)
    if port not in WINE_PORTS:
        raise Refused("--port %s: give a COM port number from 1 to 20 (the program's list; "
                      "up to 256 works too), for example --port 3" % text)
    return port


def port_of_settings(data, path):
    """(port, notes): the port the program opens for dired.ini's bytes `data`
    (None: no file), and what the terminal should say about it.  Raises
    Refused for a port no Windows has."""
    settings = dired.read_bytes(data)
    com_no = dired.key(settings, "COM", "COM_NO")
    text = com_no["value"] if com_no["found"] else None
    port = settings["com_port"]
    notes = []
    if text and not re.fullmatch(r"[0-9]+", text) or text and int(text) != port:
        notes.append("%s has COM_NO=%s, which the program reads as %d" % (path, text, port))
    fix = ("Put the servo's port number in %s as COM_NO=1 to COM_NO=20 (a number: COM_NO=3, "
           "not COM3), or run scripts/run --port N and pick COMn in the program's port list, "
           "which stores it" % path)
    if port == 0:
        raise Refused("%s has COM_NO=%s: the program reads that as port 0 and opens COM0, "
                      "which Windows never has (ports start at COM1). %s." % (path, text, fix))
    if port not in WINE_PORTS:
        raise Refused("%s has COM_NO=%s: the program reads that as port %d and opens COM%d, "
                      "a port no PC has (the simulator can stand in for COM1 to COM256). %s." %
                      (path, text, port, port, fix))
    if port not in LISTED_PORTS:
        notes.append("COM%d is past the program's port list (COM1 to COM20): the list shows "
                     "no port, and the program opens COM%d all the same" % (port, port))
    return port, notes


def choose_port(args, settings):
    data = read_settings(settings)
    if args.port is not None:
        port = port_of_option(args.port)
        say("Servo simulator on COM%d (--port; dired.ini is left as it is)" % port)
        try:
            named, _ = port_of_settings(data, settings)
        except Refused:
            named = None
        if named != port:
            say("Note: dired.ini names %s, which the program opens at start; choose COM%d "
                "in its port list to reach the simulator" %
                ("COM%d" % named if named else "no port Windows has", port))
        return port
    port, notes = port_of_settings(data, settings)
    say("Servo simulator on COM%d, the port %s names (--port N puts it elsewhere)" %
        (port, settings))
    for note in notes:
        say("Note: " + note)
    return port


# --- what runs, and where --------------------------------------------------------


class Target:
    """The one place that picks what runs: the program, the helper that
    watches its boxes (built for the same Windows), the Wine prefix they
    run in, and the folder the program runs in.

    A 64-bit program runs in a 64-bit prefix, with the 64-bit tree's
    watcher and stand-in recogniser; everything else in the 32-bit one.
    The choice is made from the program file itself."""

    def __init__(self, args):
        build = winebed.build_root()
        self.sim = os.path.join(build, "native", "ngauge-servo-sim")
        if args.exe:
            if args.dir:
                raise Refused("--exe runs the program in its own folder (beside it, with its "
                              "dired.ini): leave out --dir")
            self.exe = os.path.abspath(args.exe)
            if not os.path.isfile(self.exe):
                raise Refused("--exe %s: no such file" % args.exe)
            self.workdir = os.path.dirname(self.exe)
            # The user's own folder: no sample is written into it.
            self.sample = False
        else:
            self.exe = os.path.join(build, "win32", "NGauge.exe")
            self.workdir = os.path.abspath(args.dir or os.path.join(build, "run"))
            self.sample = True
        # A file that is no program goes to the 32-bit prefix, where Wine
        # says what it makes of it.
        self.bits = winebed.pe_bitness(self.exe) or 32
        tree = os.path.join(build, "win64" if self.bits == 64 else "win32")
        self.watcher = os.path.join(tree, "tools", "box-watch", "ngauge-boxes.exe")
        if self.bits == 64:
            # The bed reads these for every Wine process it starts.
            self.prefix = (os.environ.get("NGAUGE_WINEPREFIX64") or
                           os.path.join(build, "wine-prefix64"))
            os.environ["NGAUGE_WINEARCH"] = "win64"
            os.environ["NGAUGE_FAKE_RECOGNIZER_DLL"] = os.path.join(tree, "tests",
                                                                    "fakereco.dll")
        else:
            self.prefix = winebed.prefix_dir()
        self.image = os.path.basename(self.exe)
        self.settings = os.path.join(self.workdir, "dired.ini")


def take_run_lock(prefix, workdir):
    """The prefix's run lock, held until this process ends (however it
    ends); Refused when another run holds it."""
    # Beside the prefix, which may not be made yet.
    path = prefix.rstrip("/") + ".run-lock"
    os.makedirs(os.path.dirname(path), exist_ok=True)
    f = open(path, "a+")
    try:
        fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        f.seek(0)
        holder = f.read().strip() or "another process"
        f.close()
        raise Refused("another scripts/run is running on this Wine prefix (%s): %s. One run "
                      "at a time per prefix, since the two would share its COM ports and "
                      "its Wine server. End that one first (Ctrl-C in its terminal), or give "
                      "this one a prefix of its own: NGAUGE_WINEPREFIX=/tmp/ngauge-2 "
                      "scripts/run --dir /tmp/ngauge-2-run" % (prefix, holder))
    f.seek(0)
    f.truncate()
    f.write("process %d, NGauge in %s\n" % (os.getpid(), workdir))
    f.flush()
    return f


# --- COM links ---------------------------------------------------------------------


def foreign_links(dosdevices, ours):
    """[(name, what it points at)] for every COM port that could reach
    something other than the simulator: a link to anything but the bed's
    empty folder or the simulator's pty (`ours`: {name: pty}), and a
    missing or dangling one, which Wine takes for /dev/ttyS(N-1)."""
    blocked = os.path.realpath(winebed.no_port_dir(dosdevices))
    found = []
    names = {"com%d" % n for n in WINE_PORTS}
    try:
        names |= {n for n in os.listdir(dosdevices) if winebed.com_number(n) is not None}
    except OSError:
        pass
    for name in sorted(names, key=winebed.com_number):
        link = os.path.join(dosdevices, name)
        try:
            target = os.readlink(link)
        except OSError:
            target = None
        if name in ours and target == ours[name]:
            continue
        if target is not None and os.path.realpath(link) == blocked:
            continue
        if target is None or not os.path.exists(link):
            if winebed.com_number(name) in WINE_PORTS:
                found.append((name, "nothing (Wine falls back to /dev/ttyS%d)" %
                              (winebed.com_number(name) - 1)))
            continue
        found.append((name, target))
    return found


class LinkGuard:
    """Checks the prefix's COM links while the program runs: Wine's mount
    manager maps the machine's serial ports again whenever the prefix's
    server (re)starts, and would hand the program a real port.  A link that
    goes astray is put back at once, and the terminal says so."""

    def __init__(self, bed, ours):
        self.bed = bed
        self.ours = ours
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        dosdevices = winebed.dosdevices(self.bed.prefix)
        while not self.stop.wait(0.05):
            for name, target in foreign_links(dosdevices, self.ours):
                link = os.path.join(dosdevices, name)
                if name in self.ours:
                    winebed.point_com_link(link, self.ours[name])
                else:
                    winebed.block_port(link)
                say("!! %s led to %s: put back at once (Wine maps this machine's serial "
                    "ports whenever the prefix's server starts). Had the program opened %s "
                    "meanwhile, it would have reached a real port" %
                    (name.upper(), target, name.upper()))


# --- the simulator -------------------------------------------------------------------


def item_when_there(cond, items, index, timeout):
    """items[index] once a reader has added it, waiting on cond (the
    caller holds it) at most `timeout` seconds; None when it did not come."""
    deadline = time.monotonic() + timeout
    while len(items) <= index:
        left = deadline - time.monotonic()
        if left <= 0:
            return None
        cond.wait(left)
    return items[index]


class Simulator:
    """ngauge-servo-sim on the pty that is the port; its lines go to the
    terminal as they come, and are noted: positions for the phrases, the
    final state for the end."""

    def __init__(self, bed, target, port, as_json):
        self.link = bed.link(port)
        self.as_json = as_json
        self.cond = threading.Condition()
        self.positions = []  # every goal position line, in order
        self.final = None  # the final line
        self.final_torque_off = None
        self.proc = bed.spawn([target.sim, "--pty", self.link] + (["--json"] if as_json else []),
                              stdout=subprocess.PIPE)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        deadline = time.monotonic() + 10
        self.pty = None
        while time.monotonic() < deadline and self.proc.poll() is None:
            try:
                target_path = os.readlink(self.link)
            except OSError:
                target_path = ""
            if target_path.startswith("/dev/pts/"):
                self.pty = target_path
                break
            time.sleep(0.01)
        if not self.pty:
            raise Refused("the servo simulator did not come up on %s (its message, if any, "
                          "is above)" % self.link)

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            say(line)
            with self.cond:
                self._note(line)
                self.cond.notify_all()

    def _note(self, line):
        if self.as_json:
            try:
                obj = json.loads(line)
            except ValueError:
                return
            if "final" in obj:
                self.final = line
                self.final_torque_off = obj["final"].get("torque") == 0
            elif obj.get("kind") == "goal_position":
                self.positions.append("goal position %+.1f°" % (obj.get("value", 0) / 10))
        elif line.startswith("final: "):
            self.final = line
            self.final_torque_off = line.startswith("final: torque off,")
        elif line.startswith("goal position "):
            self.positions.append(line)

    def position_count(self):
        with self.cond:
            return len(self.positions)

    def position_after(self, count, timeout):
        """The first position sent after the first `count`, waiting at most
        `timeout` seconds for it; None when none came."""
        with self.cond:
            return item_when_there(self.cond, self.positions, count, timeout)

    def stop(self, bed):
        bed.end(self.proc)
        self.reader.join(timeout=5)


# --- the program's boxes and dialogs -------------------------------------------------


class Watcher:
    """ngauge-boxes.exe on this run's program only (found by a variable in
    its environment): its message boxes printed as they appear and answered
    at once (--dismiss-boxes) or when Enter is pressed; its closing; what
    its dialog shows."""

    def __init__(self, bed, target, token, dismiss):
        self.dismiss = dismiss
        self.lock = threading.Lock()
        self.open = []  # the boxes showing, oldest first
        self.looks = []
        self.readies = []
        self.looked = threading.Condition(self.lock)
        self.proc = bed.spawn(winebed.wine_command([target.watcher, "--env", "NGAUGE_RUN=" + token,
                                                    target.image, ABOUT_TITLE]),
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            try:
                event = json.loads(raw.decode("utf-8", "replace"))
            except ValueError:
                continue
            if "box" in event:
                self._shown(event)
            elif "gone" in event:
                with self.lock:
                    self.open = [b for b in self.open if b["box"] != event["gone"]]
                say("[message box closed]")
            elif "look" in event:
                with self.lock:
                    self.looks.append(event["look"])
                    self.looked.notify_all()
            elif "ready" in event:
                with self.lock:
                    self.readies.append(True)
                    self.looked.notify_all()
        # Gone: a question asked now gets no answer.
        with self.lock:
            self.looks.append(None)
            self.readies.append(None)
            self.looked.notify_all()

    def _shown(self, box):
        buttons = ", ".join(b["text"].replace("&", "") for b in box["buttons"])
        default = next((b["text"].replace("&", "") for b in box["buttons"]
                        if b["id"] == box["default"]), "OK")
        say("[message box] %s: %s  [%s]" % (box["title"], box["text"].replace("\n", " "),
                                            buttons))
        with self.lock:
            self.open.append(box)
        if self.dismiss:
            say("[message box] answered %s automatically (--dismiss-boxes)" % default)
            self.press()
        else:
            say("[message box] the program waits for it: press Enter here to answer %s "
                "(or run with --dismiss-boxes)" % default)

    def _send(self, command):
        try:
            self.proc.stdin.write(command.encode() + b"\n")
            self.proc.stdin.flush()
        except (OSError, ValueError):
            return False
        return True

    def press(self):
        """Answers the oldest box showing with its default button; False
        when none shows."""
        with self.lock:
            if not self.open:
                return False
            box = self.open[0]
        return self._send("press %d %d" % (box["box"], box["default"]))

    def close_program(self):
        """Asks this run's program, and no other, to close."""
        return self._send("close")

    def ready(self, timeout):
        """Whether the watcher answers within `timeout` seconds: its Wine
        process is up."""
        with self.lock:
            seen = len(self.readies)
        if not self._send("ready"):
            return False
        with self.lock:
            return bool(item_when_there(self.looked, self.readies, seen, timeout))

    def look(self):
        """What the program's main dialog shows now (see ngauge-boxes), or
        None when the watcher does not answer.  A program that has only just
        started is waited for: the watcher answers once it has found the
        dialog, or after LOOK_WAIT with the reason it found none."""
        with self.lock:
            seen = len(self.looks)
        if not self._send("look"):
            return None
        with self.lock:
            return item_when_there(self.looked, self.looks, seen, LOOK_WAIT + LOOK_MARGIN)

    def stop(self, bed):
        bed.end(self.proc)
        self.reader.join(timeout=5)


# --- typed phrases -------------------------------------------------------------------


def keyword_lists(settings):
    """The keyword lists dired.ini gives, as the program reads them at its
    start and after the settings dialog's 保存."""
    lists = []
    for name, words in dired.read(settings)["keywords"].items():
        # An empty keyword counts only where the program lets it match (in
        # STOP's list, which stops on any phrase).
        lists.append(words["words"] if words["empty_matches"] else
                     [w for w in words["words"] if w])
    return lists


def voice_rules(settings):
    """dired.ini's [VOICE] rules that can keep a phrase with a keyword
    from acting, as text for the terminal ("" without any): MATCH as the
    program reads it (anything but ANY is WHOLE), then CALL."""
    read = dired.read(settings)
    rules = []
    if read["match"] == "WHOLE":
        match = dired.key(read, "VOICE", "MATCH")["value"]
        rules.append("MATCH=WHOLE" if match == "WHOLE" else
                     "MATCH=WHOLE (MATCH=%s reads as WHOLE)" % match)
    if read["call"]:
        rules.append("CALL=" + read["call"])
    return ", ".join(rules)


def command_name(index):
    return "%s (%s)" % (COMMANDS[index], COMMAND_LABELS[index])


def phrase_outcome(phrase, position, look, lists, rules):
    """What a typed phrase did, as one line of text, from what the program
    showed afterwards (`look`, None when it could not be read), the position
    packet that followed it (None when none came within PHRASE_WAIT) and
    dired.ini's keyword lists and voice rules."""
    if not look or not look.get("main"):
        why = (look or {}).get("why") or "%s did not answer" % WATCHER_NAME
        return "cannot tell what it did: the main dialog could not be read (%s)%s" % (
            why, "; the simulator got " + position if position else "")
    checked = look.get("checked") or []
    in_force = checked.index(1) if 1 in checked else None
    if position:
        if in_force is None:
            return "%s sent (no button shows which command)" % position
        return "%s: %s sent" % (command_name(in_force), position)
    tester = look.get("tester")
    if tester and tester.get("phrase", "").strip() == phrase:
        verdict = tester.get("verdict", "").strip()
        return "went to the settings dialog's phrase tester (nothing moves while it is " \
               "open)%s" % (": " + verdict if verdict else "")
    hits = [i for i, words in enumerate(lists) if any(w in phrase for w in words)]
    if look.get("listen") == 0 and (not hits or hits[0] != 0):
        return "voice is paused (音声で操作する is off): shown, nothing sent (only STOP's " \
               "keywords act while it is off)"
    if (look.get("result") or "").strip() != phrase:
        status = look.get("status")
        return "cannot tell what it did: the result box shows %r, not this phrase (%s)" % (
            (look.get("result") or "").strip(),
            "the status line says " + status if status else
            "no status line: dictation is not running")
    if not hits:
        return "no keyword in it: nothing sent"
    hit = hits[0]
    # A STOP keyword needs no call word and is sent with STOP in force; only
    # MATCH can keep it from acting.  A moving command's is not sent again
    # while its command is in force.
    if hit == 0:
        rules = ", ".join(r for r in rules.split(", ") if r.startswith("MATCH=")) if rules else ""
    in_force_already = hit != 0 and hit == in_force
    if rules:
        return "nothing sent: it holds a keyword of %s, but %s%s kept it from acting" % (
            command_name(hit), "dired.ini's [VOICE] " + rules,
            " (or %s is in force already)" % command_name(hit) if in_force_already else "")
    if in_force_already:
        return "%s is in force already: nothing sent" % command_name(hit)
    return "cannot tell what it did: it holds a keyword of %s, yet nothing came on the " \
           "port within %.1f s" % (command_name(hit), PHRASE_WAIT)


def read_terminal(watcher, script, sim, settings):
    """Lines typed in the terminal: Enter alone answers a message box that
    is showing; with --speech any other line is one recognition, and what
    it did is said once the program has had it."""
    for raw in sys.stdin.buffer:
        line = raw.decode("utf-8", "replace").strip()
        if not line:
            if not watcher.press() and script:
                say("(type a phrase, then Enter)")
            continue
        if not script:
            if not watcher.press():
                say("(no message box to answer; Ctrl-C ends the run)")
            continue
        if line.startswith("/"):
            # A line of the stand-in's own script: a sound heard, a phrase
            # not made out.
            with open(script, "a", encoding="utf-8") as f:
                f.write(line[1:] + "\n")
            say("[speech] %s" % line[1:])
            continue
        seen = sim.position_count()
        with open(script, "a", encoding="utf-8") as f:
            f.write("phrase %s\n" % line)
        say("[speech] heard: %s" % line)
        position = sim.position_after(seen, PHRASE_WAIT)
        outcome = phrase_outcome(line, position, watcher.look(), keyword_lists(settings),
                                 voice_rules(settings))
        say("[speech] %s → %s" % (line, outcome))


# --- the run --------------------------------------------------------------------------


class Signals:
    """Ctrl-C and SIGTERM: until the shut-down begins they stop the run
    (KeyboardInterrupt); from then on they are noted and do not interrupt
    it, so that the torque off always goes out."""

    def __init__(self):
        self.closing = False
        signal.signal(signal.SIGINT, self._on)
        signal.signal(signal.SIGTERM, self._on)

    def _on(self, signum, frame):
        if not self.closing:
            raise KeyboardInterrupt
        say("(still closing NGauge: its torque off comes first; please wait)")


def close(bed, program, watcher, sim, signals):
    """The shut-down, in order: this run's program (politely, so that its
    torque off reaches the simulator), the watcher, the simulator with the
    servo's final state.  Returns the final state's torque: off or not."""
    signals.closing = True
    if program and program.poll() is None:
        say(CLOSING)
        deadline = time.monotonic() + CLOSE_WAIT
        asked = 0.0
        while program.poll() is None and time.monotonic() < deadline:
            # Asked again every second: a program still starting has no
            # window to ask yet, and a message box showing would hold the
            # closing up.
            if watcher and time.monotonic() - asked >= 1.0:
                watcher.press()
                watcher.close_program()
                asked = time.monotonic()
            time.sleep(0.05)
        if program.poll() is None:
            say("!! NGauge did not close within %d s: ending it; its torque off may not "
                "have gone out" % CLOSE_WAIT)
            bed.end(program)
    if watcher:
        watcher.stop(bed)
    if not sim:
        return True
    sim.stop(bed)
    if sim.final_torque_off is False:
        say("!! THE SERVO'S TORQUE IS STILL ON (the final state above): the program ended "
            "without switching it off. On a real layout, switch the servo's power off.")
    elif sim.final_torque_off is None:
        say("!! The simulator gave no final state: the torque off cannot be confirmed")
    return sim.final_torque_off is True


def run(args, signals):
    target = Target(args)
    if not os.path.isfile(target.exe):
        raise Refused("%s is missing (scripts/build makes it)" % target.exe)
    os.makedirs(target.workdir, exist_ok=True)
    if target.sample and not os.path.exists(target.settings):
        with open(target.settings, "wb") as f:
            f.write(sjis_file(sample_settings()))

    script = None
    if args.speech:
        dll = winebed.fake_recognizer_dll()
        if not os.path.exists(dll):
            raise Refused("--speech needs the stand-in recogniser %s (scripts/build makes it)"
                          % dll)
        # The stand-in's script and its report go beside the program, but
        # not into a folder of the user's own (--exe).
        script = os.path.join(target.workdir, "recognizer.txt")

    lock = take_run_lock(target.prefix, target.workdir)
    port = choose_port(args, target.settings)
    if script and not target.sample:
        script = os.path.join(tempfile.mkdtemp(prefix="ngauge-run-"), "recognizer.txt")
    try:
        if script:
            # A fresh script: phrases of an earlier run must not come back.
            open(script, "w").close()
        return run_on(args, signals, target, port, script)
    finally:
        if script and not target.sample:
            shutil.rmtree(os.path.dirname(script), ignore_errors=True)
        lock.close()


def run_on(args, signals, target, port, script):
    """The run itself, once the port is chosen and the prefix is this
    run's; the exit code."""
    token = "%d-%s" % (os.getpid(), secrets.token_hex(4))
    program = watcher = sim = guard = None
    interrupted = False
    # The bed's own server, on the caller's display or an Xvfb of its own;
    # every COM port blocked, and then COMn pointed at the simulator.
    with winebed.Bed(target.prefix, display="user", fake_recognizer=script) as bed:
        try:
            if bed.shown_on != "caller":
                say("No display: running on Xvfb %s (for example: DISPLAY=%s import -window "
                    "root shot.png)" % (bed.env["DISPLAY"], bed.env["DISPLAY"]))
            sim = Simulator(bed, target, port, args.json)
            watcher = Watcher(bed, target, token, args.dismiss_boxes)
            ours = {"com%d" % port: sim.pty}
            refuse_unless_ports_safe(bed, target, watcher, ours)
            program = start_program(bed, target, token, script)
            guard = LinkGuard(bed, ours)
            threading.Thread(target=read_terminal, args=(watcher, script, sim, target.settings),
                             daemon=True).start()
            program.wait()
            # Wine's last words come before the final state.
            program.relay.join(timeout=5)
        except KeyboardInterrupt:
            interrupted = True
        finally:
            if guard:
                guard.stop.set()
                guard.thread.join()
            close(bed, program, watcher, sim, signals)
    if script:
        say("Speech: the stand-in recogniser is unregistered again")
    if program is None:
        return 130 if interrupted else 1
    return 130 if interrupted else program.returncode


def refuse_unless_ports_safe(bed, target, watcher, ours):
    """Raises Refused unless every COM port leads to the simulator (`ours`)
    or nowhere, once the prefix's server is surely up."""
    # The watcher's first answer: its Wine process is up, and with it the
    # server and the mount manager that maps serial ports as a server
    # starts.  Then, right before the start: no port may lead anywhere but
    # to the simulator or nowhere.
    if not watcher.ready(timeout=30):
        raise Refused("not starting NGauge: %s did not answer (has the prefix's Wine "
                      "server gone?); try again" % os.path.basename(target.watcher))
    astray = foreign_links(winebed.dosdevices(bed.prefix), ours)
    if astray:
        raise Refused("not starting NGauge: %s. A port must lead to the simulator or "
                      "nowhere, never to this machine's serial ports; nothing was "
                      "started" % "; ".join("%s points at %s" % (n.upper(), t)
                                            for n, t in astray))


def start_program(bed, target, token, script):
    """NGauge.exe started in its folder, marked with the run's token so
    that the watcher finds this copy and no other."""
    if script:
        say("Speech: the stand-in recogniser stands in for SAPI during this run. "
            "Type a phrase and press Enter (for example 前進, ストップ or バック): "
            "each line is one recognition, and the terminal says what it did.")
    say("Starting %s (%d-bit) in %s; Ctrl-C ends the run" % (target.image, target.bits,
                                                              target.workdir))
    env = dict(bed.env, NGAUGE_RUN=token)
    program = bed.spawn(winebed.wine_command([target.exe]), cwd=target.workdir, env=env,
                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    # The program itself prints nothing; what comes is Wine's own word, such
    # as why it could not start the program at all.
    program.relay = threading.Thread(target=relay_wine_output, args=(program.stdout,),
                                     daemon=True)
    program.relay.start()
    return program


def wine_text(raw):
    """A line Wine printed: UTF-8 in this locale, but the console's code
    page (932) where Wine writes as a Windows console program would."""
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("cp932", "replace")


def relay_wine_output(stream):
    for raw in stream:
        line = wine_text(raw).rstrip("\r\n")
        if line.strip():
            say("[wine] " + line)


def main():
    signals = Signals()
    parser = argparse.ArgumentParser(prog="scripts/run", description=__doc__.splitlines()[0])
    parser.add_argument("--json", action="store_true", help="show packets as JSON lines")
    parser.add_argument("--port", help="COM port of the simulator, 1 to 20 (default: the one "
                        "dired.ini names)")
    parser.add_argument("--dismiss-boxes", action="store_true",
                        help="answer the program's message boxes with OK at once")
    parser.add_argument("--speech", action="store_true",
                        help="type phrases in the terminal as recognitions")
    parser.add_argument("--dir", help="the folder the program runs in (default build/run)")
    parser.add_argument("--exe", help="run this NGauge.exe instead, in its own folder")
    args = parser.parse_args()
    try:
        return run(args, signals)
    except Refused as e:
        print("scripts/run: %s" % e, file=sys.stderr, flush=True)
        return 2
    except KeyboardInterrupt:
        say("scripts/run: stopped before NGauge started")
        return 130


if __name__ == "__main__":
    code = main()
    # The terminal's reader may still wait on a line: leave without the
    # interpreter's shutdown, which would wait on its lock.
    sys.stdout.flush()
    os._exit(code)
