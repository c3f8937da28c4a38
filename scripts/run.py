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
                   line typed in the terminal is one recognition, and a
                   line that starts with "/" is one line of the stand-in's
                   script (/sound-start, /sound-end, /false)
  --dir DIR        run the program in DIR instead of build/run
"""

import argparse
import json
import os
import signal
import subprocess
import sys
import threading
import time

import winebed
from winebed.dired import com_port_of_file

# Written once into build/run/dired.ini, in the program's own encoding.
SAMPLE_SETTINGS = """\
[COM]
COM_NO=1
BAUD_RATE=115200
[WORD]
STOP=止,ストップ,とまれ
FORWARD=前,すすめ,ゴー
BACKWARD=後,バック,もどれ
[CONTROL]
STOP=0
FORWARD=30
BACKWARD=-30
"""

# The program's own dialog that looks like a message box.
ABOUT_TITLE = "Sorvelのﾊﾞｰｼﾞｮﾝ情報"


def stop_on_signal(signum, frame):
    raise KeyboardInterrupt


def say(text):
    print(text, flush=True)


class Boxes:
    """The program's message boxes as ngauge-boxes.exe reports them: each
    is printed as it appears, and answered at once (--dismiss-boxes) or
    when Enter is pressed in the terminal."""

    def __init__(self, bed, watcher_exe, dismiss):
        self.dismiss = dismiss
        self.lock = threading.Lock()
        self.open = []  # the boxes showing, oldest first
        self.proc = bed.spawn(["wine", watcher_exe, "NGauge.exe", ABOUT_TITLE],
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

    def press(self):
        """Answers the oldest box showing with its default button; False
        when none shows."""
        with self.lock:
            if not self.open:
                return False
            box = self.open[0]
        try:
            self.proc.stdin.write(b"press %d %d\n" % (box["box"], box["default"]))
            self.proc.stdin.flush()
        except OSError:
            return False
        return True

    def any_open(self):
        with self.lock:
            return bool(self.open)


def read_terminal(boxes, script):
    """Lines typed in the terminal: Enter alone answers a message box that
    is showing; with --speech any other line is one recognition."""
    for raw in sys.stdin.buffer:
        line = raw.decode("utf-8", "replace").strip()
        if not line:
            if not boxes.press() and script:
                say("(type a phrase, then Enter)")
            continue
        if script:
            command = line[1:] if line.startswith("/") else "phrase " + line
            with open(script, "a", encoding="utf-8") as f:
                f.write(command + "\n")
            say("[speech] %s" % (command if line.startswith("/") else "heard: " + line))
        elif boxes.press():
            pass
        else:
            say("(no message box to answer; Ctrl-C ends the run)")


def choose_port(args, settings):
    if args.port is not None:
        named = com_port_of_file(settings)
        say("Servo simulator on COM%d (--port; dired.ini is left as it is)" % args.port)
        if named != args.port:
            say("Note: dired.ini names COM%d, which the program opens at start; choose COM%d "
                "in its port list to reach the simulator" % (named, args.port))
        return args.port
    port = com_port_of_file(settings)
    say("Servo simulator on COM%d, the port %s names (--port N puts it elsewhere)"
        % (port, settings))
    return port


def main():
    signal.signal(signal.SIGTERM, stop_on_signal)
    signal.signal(signal.SIGINT, stop_on_signal)
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--json", action="store_true", help="show packets as JSON lines")
    parser.add_argument("--port", type=int, help="COM port of the simulator (default: the one "
                        "dired.ini names)")
    parser.add_argument("--dismiss-boxes", action="store_true",
                        help="answer the program's message boxes with OK at once")
    parser.add_argument("--speech", action="store_true",
                        help="type phrases in the terminal as recognitions")
    parser.add_argument("--dir", help="the folder the program runs in (default build/run)")
    args = parser.parse_args()
    if args.port is not None and not 0 <= args.port <= 0xFFFF:
        parser.error("--port: a port number from 0 to 65535")

    build = winebed.build_root()
    exe = os.path.join(build, "win32", "NGauge.exe")
    watcher = os.path.join(build, "win32", "tools", "box-watch", "ngauge-boxes.exe")
    sim = os.path.join(build, "native", "ngauge-servo-sim")
    prefix = winebed.prefix_dir()

    workdir = os.path.abspath(args.dir or os.path.join(build, "run"))
    os.makedirs(workdir, exist_ok=True)
    settings = os.path.join(workdir, "dired.ini")
    if not os.path.exists(settings):
        with open(settings, "wb") as f:
            f.write(SAMPLE_SETTINGS.replace("\n", "\r\n").encode("cp932"))

    script = None
    if args.speech:
        dll = winebed.fake_recognizer_dll()
        if not os.path.exists(dll):
            sys.exit("run: --speech needs the stand-in recogniser %s (scripts/build makes it)"
                     % dll)
        # A fresh script: phrases of an earlier run must not come back.
        script = os.path.join(workdir, "recognizer.txt")
        open(script, "w").close()

    port = choose_port(args, settings)
    interrupted = False
    # The bed's own server, on the caller's display or an Xvfb of its own;
    # every COM port blocked, and then COMn pointed at the simulator.
    with winebed.Bed(prefix, display="user", fake_recognizer=script) as bed:
        if bed.shown_on != "caller":
            say("No display: running on Xvfb %s (for example: DISPLAY=%s import -window root "
                "shot.png)" % (bed.env["DISPLAY"], bed.env["DISPLAY"]))
        link = bed.link(port)
        sim_cmd = [sim, "--pty", link] + (["--json"] if args.json else [])
        # Both children get sessions of their own, so that Ctrl-C reaches
        # only us and we can stop them in order.
        simulator = bed.spawn(sim_cmd, env=None)
        for _ in range(200):
            if os.readlink(link).startswith("/dev/pts/"):
                break
            time.sleep(0.01)
        boxes = Boxes(bed, watcher, args.dismiss_boxes)
        if script:
            say("Speech: the stand-in recogniser stands in for SAPI during this run. Type a "
                "phrase and press Enter (for example 前進, ストップ or バック): each line is "
                "one recognition.")
        say("Starting NGauge.exe in %s; Ctrl-C ends the run" % workdir)

        program = bed.spawn(["wine", exe], cwd=workdir, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
        threading.Thread(target=read_terminal, args=(boxes, script), daemon=True).start()
        try:
            program.wait()
        except KeyboardInterrupt:
            interrupted = True
        finally:
            signal.signal(signal.SIGINT, signal.SIG_IGN)
            signal.signal(signal.SIGTERM, signal.SIG_IGN)
            # Stop the program first, politely, so that its torque-off
            # reaches the simulator; then the simulator, which prints the
            # servo's final state.  taskkill without /f asks the dialog to
            # close; a message box showing would hold that up, so it is
            # answered first.
            if program.poll() is None:
                boxes.press()
                subprocess.call(["wine", "taskkill", "/im", "NGauge.exe"], env=bed.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    program.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    bed.end(program)
            bed.end(boxes.proc)
            boxes.reader.join(timeout=5)
            bed.end(simulator)
    if script:
        say("Speech: the stand-in recogniser is unregistered again")
    return 130 if interrupted else program.returncode


if __name__ == "__main__":
    code = main()
    # The terminal's reader may still wait on a line: leave without the
    # interpreter's shutdown, which would wait on its lock.
    sys.stdout.flush()
    os._exit(code)
