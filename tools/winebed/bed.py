"""The bed: one context manager that brings up the prefix, its server, a
display and (for Windows tests) the pty hub, and takes down again what it
brought up, however the code inside ended.

  with Bed(hub=True) as bed:
      proc = bed.spawn(wine_command([exe]))
      ...

Displays:
  "fixture"   the one the CTest fixture brought up (<tree>.bed.start), with
              its server; when there is none, a display and server of our
              own for as long as the bed is up
  "own"       always a display and server of our own (the benchmarks)
  "user"      the caller's DISPLAY when it answers (with a server of our
              own), else the fixture's when it is up (a test running
              scripts/run), else a display and server of our own
  "fixture-start"  a new display and server that stay up when we go,
              noted in the prefix as the fixture's (the `start` command)

In every case, with the server up (its mount manager maps the machine's
real serial ports as it starts), every COM port is blocked; and the
stand-in recogniser is registered only when asked (fake_recognizer: the
script file it reads), else its registration is removed, on the way up
and on the way down.
"""

import os
import signal
import sys

from winebed import processes
from winebed.display import display_alive, start_display
from winebed.prefix import (ROOT, block_port, clear_com_links, com_link, display_file,
                            ensure_prefix, prefix_dir, wine_command, wine_env, windows_path,
                            xvfb_pid_file)
from winebed.ptyhub import PtyHub
from winebed.recognizer import register_fake_recognizer, unregister_fake_recognizer
from winebed.server import server_down, server_up


class Bed:
    def __init__(self, prefix=None, display="fixture", hub=False, fake_recognizer=None):
        assert display in ("fixture", "own", "user", "fixture-start")
        self.prefix = os.path.abspath(prefix or prefix_dir())
        self.display = display
        self.want_hub = hub
        self.fake_recognizer = fake_recognizer
        self.env = None
        self.xvfb = None  # our own display's Xvfb
        # Where the programs show: "caller" (DISPLAY), "fixture" (the test
        # run's Xvfb) or "private" (an Xvfb of our own).
        self.shown_on = None
        self.own_server = False
        self.hub = None

    # -- up and down

    def __enter__(self):
        try:
            self.up()
        except BaseException:
            self.down()
            raise
        return self

    def __exit__(self, *exc):
        self.down()
        return False

    def up(self):
        ensure_prefix(self.prefix)
        self.env = wine_env(self.prefix)
        if self.display == "fixture-start":
            self.xvfb, self.env["DISPLAY"] = start_display(outlive=True)
            with open(display_file(self.prefix), "w") as f:
                f.write(self.env["DISPLAY"] + "\n")
            with open(xvfb_pid_file(self.prefix), "w") as f:
                f.write(str(self.xvfb.pid) + "\n")
            server_up(self.env)
            self.shown_on = "fixture"
        elif self.display == "user" and display_alive(os.environ):
            self.env["DISPLAY"] = os.environ["DISPLAY"]
            self.shown_on = "caller"
            server_up(self.env)
            self.own_server = True
        elif self.display in ("fixture", "user") and os.path.exists(display_file(self.prefix)) \
                and display_alive(self.env):
            # The fixture's display and server; the run script finds them
            # when a test runs it, and must leave the server up.
            self.shown_on = "fixture"
        else:
            self.xvfb, self.env["DISPLAY"] = start_display()
            self.shown_on = "private"
            server_up(self.env)
            self.own_server = True
        clear_com_links(self.prefix)
        if self.fake_recognizer:
            self.env["NGAUGE_FAKE_RECOGNIZER"] = windows_path(self.fake_recognizer)
            register_fake_recognizer(self.env)
        else:
            unregister_fake_recognizer(self.env)
        if self.want_hub:
            self.hub = PtyHub(os.path.join(self.prefix, "dosdevices"))
            self.hub.start()
            self.env["NGAUGE_PTY_HUB"] = str(self.hub.port)
            self.env["NGAUGE_ROOT"] = ROOT

    def down(self):
        """Ends every process started through the bed, then takes down what
        up() brought up; safe to call more than once."""
        if self.env is None:
            return
        # The display goes last: a Windows process still connected when it
        # goes prints "X connection to :N broken" wherever its output goes.
        processes.end_all(keep=(self.xvfb,))
        if self.hub:
            self.hub.stop()
            self.hub = None
        if self.display != "fixture-start":
            unregister_fake_recognizer(self.env)
            clear_com_links(self.prefix)
        if self.own_server:
            # Windows programs someone else started in the prefix (by hand,
            # or another run's) keep running, and so does their server.
            if not processes.leftovers(self.prefix, keep=_fixture_pids(self.prefix)):
                server_down(self.env)
                clear_com_links(self.prefix)
            self.own_server = False
        if self.xvfb and self.display != "fixture-start":
            processes.end(self.xvfb)
        self.xvfb = None

    # -- what runs on it

    def spawn(self, argv, **kwargs):
        """A process of the bed (see processes.spawn), with the bed's
        environment unless told otherwise; ended at the latest when the
        bed goes down."""
        kwargs.setdefault("env", self.env)
        return processes.spawn(argv, **kwargs)

    @staticmethod
    def end(proc, grace=10.0):
        return processes.end(proc, grace)

    def link(self, port):
        return com_link(self.prefix, port)

    def block(self, port):
        block_port(self.link(port))

    def clear_com_links(self):
        clear_com_links(self.prefix)

    def register_fake_recognizer(self, env, dll=None):
        register_fake_recognizer(env, dll)

    def unregister_fake_recognizer(self, env=None):
        unregister_fake_recognizer(env or self.env)


# --- the CTest fixture's bed ----------------------------------------------------

def start():
    """Brings up the fixture's bed and leaves it up (win32.bed.start,
    win64.bed.start).  A
    bed left up by an interrupted run is taken down first, so that starting
    is always safe and leaves exactly one server and display."""
    stop()
    Bed(display="fixture-start").up()
    return 0


def _fixture_pids(prefix):
    """The fixture's Xvfb and the Windows programs that come with every
    server (services, the desktop, device and plug-and-play drivers)."""
    pids = set()
    try:
        with open(xvfb_pid_file(prefix)) as f:
            pids.add(int(f.read().strip()))
    except (OSError, ValueError):
        pass
    for pid, cmdline in processes.leftovers(prefix):
        exe = cmdline.split(" ", 1)[0]
        if os.path.basename(exe) in ("wineserver", "wineserver32", "wineserver64") or \
                exe.lower().startswith("c:\\windows\\"):
            pids.add(pid)
    return pids


def leftovers():
    """The check at the end of a run (<tree>.bed.leftovers): every process of
    the prefix that a test started and did not end.  Names them, ends them,
    and fails if there were any."""
    prefix = os.path.abspath(prefix_dir())
    left = processes.leftovers(prefix, keep=_fixture_pids(prefix))
    for pid, cmdline in left:
        print("left running: pid %d: %s" % (pid, cmdline))
    processes.kill_pids([pid for pid, _ in left])
    return 1 if left else 0


def stop():
    """Takes the fixture's bed down (<tree>.bed.stop): its server with every
    Windows program of the prefix, and its display."""
    prefix = prefix_dir()
    env = wine_env(prefix)
    if os.path.isdir(prefix):
        server_down(env)
        clear_com_links(prefix)
    try:
        with open(xvfb_pid_file(prefix)) as f:
            processes.kill_pids([int(f.read().strip())])
    except (OSError, ValueError):
        pass
    for p in (xvfb_pid_file(prefix), display_file(prefix)):
        try:
            os.unlink(p)
        except OSError:
            pass
    return 0


def run(argv, fake_recognizer=None):
    """Runs a Windows program on a bed with a pty hub and returns its exit
    code (what scripts/wine-run does for every Windows test).

    With a script file for the stand-in recogniser (fake_recognizer, or the
    variable NGAUGE_FAKE_RECOGNIZER), the stand-in is registered for this
    run and reads that script; otherwise no recogniser is registered, as on
    plain Wine.  Either way none is left registered afterwards."""
    script = fake_recognizer or os.environ.get("NGAUGE_FAKE_RECOGNIZER")
    signal.signal(signal.SIGTERM, _exit_on_signal)
    with Bed(hub=True, fake_recognizer=script) as bed:
        print("wine-run: display %s (%s)" % (bed.env["DISPLAY"], {
            "fixture": "the test run's Xvfb",
            "private": "a private Xvfb for this run"}[bed.shown_on]), file=sys.stderr,
            flush=True)
        # In our own process group, so that a Ctrl-C reaches the program as
        # it would without us; tied to us all the same.
        proc = bed.spawn(wine_command(argv), start_new_session=False)
        return proc.wait()


def _exit_on_signal(signum, frame):
    raise SystemExit(128 + signum)
