"""The processes the bed and its tests start, and making sure they end.

Each child gets a session (and so a process group) of its own, so that a
Ctrl-C at the terminal reaches only the script, which then stops them in
order, and so that ending one ends whatever it started in turn.  Each is
also told by the kernel to end when the thread that started it goes
(PR_SET_PDEATHSIG): a test runner killed outright, as CTest does when a
test overruns, leaves no simulator or display behind.  Start children
from the main thread: the signal follows the thread, not the process.

Every child started here is also noted, and `end_all` ends what is still
running; the bed calls it on the way down, however a test ended.

`leftovers` finds what a run left behind: any process carrying the
prefix in its environment or on its command line.
"""

import ctypes
import os
import signal
import subprocess
import time

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)
_started = []


def _child_setup():
    # In the child, between fork and exec: nothing here may take a lock.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)


def spawn(argv, outlive=False, **kwargs):
    """subprocess.Popen in a session of its own, noted for end_all.  With
    outlive, the child is meant to stay when we go (the fixture's display)
    and is neither tied to us nor noted."""
    kwargs.setdefault("start_new_session", True)
    if outlive:
        return subprocess.Popen(argv, **kwargs)
    proc = subprocess.Popen(argv, preexec_fn=_child_setup, **kwargs)
    _started.append(proc)
    return proc


def end(proc, grace=10.0):
    """Ends proc, and its process group when it leads one: SIGTERM, then
    SIGKILL after `grace` seconds.  Returns its exit code."""
    try:
        group = os.getpgid(proc.pid) == proc.pid
    except OSError:
        group = False
    if proc.poll() is None:
        _signal(proc, group, signal.SIGTERM)
        try:
            proc.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            _signal(proc, group, signal.SIGKILL)
            proc.wait()
    if group:
        # What it started may outlive it in its group.
        _signal(proc, group, signal.SIGKILL)
    if proc in _started:
        _started.remove(proc)
    return proc.returncode


def _signal(proc, group, sig):
    try:
        if group:
            os.killpg(proc.pid, sig)
        else:
            proc.send_signal(sig)
    except OSError:
        pass


def end_all(keep=()):
    """Ends every child started here, but those in `keep`, newest first."""
    for proc in reversed(list(_started)):
        if proc not in keep:
            end(proc, grace=5.0)


# --- what a run left behind -----------------------------------------------------


def _read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def _ancestors():
    pids, pid = set(), os.getpid()
    while pid > 1 and pid not in pids:
        pids.add(pid)
        stat = _read("/proc/%d/stat" % pid).decode(errors="replace")
        try:
            pid = int(stat.rsplit(")", 1)[1].split()[1])
        except (IndexError, ValueError):
            break
    return pids


def leftovers(prefix, keep=()):
    """[(pid, command line)] of the processes, other than this one and its
    ancestors and the pids in `keep`, that belong to the prefix: its path
    in their environment (WINEPREFIX, NGAUGE_WINEPREFIX: every Wine process
    and everything a test started) or on their command line (a simulator
    on one of its COM links)."""
    prefix = os.path.abspath(prefix).encode()
    marks = (b"WINEPREFIX=" + prefix, b"NGAUGE_WINEPREFIX=" + prefix)
    skip = _ancestors() | set(keep)
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) in skip:
            continue
        cmdline = _read("/proc/%s/cmdline" % name)
        if not cmdline:
            continue  # a kernel thread, or gone
        stat = _read("/proc/%s/stat" % name)
        if b") Z " in stat:
            continue  # a zombie waiting for its parent: it runs nothing
        environ = _read("/proc/%s/environ" % name).split(b"\0")
        # The prefix as a whole path: build/wine-prefix is not a part of
        # build/wine-prefix64, the other tree's prefix.
        if any(e in marks for e in environ) or prefix + b"/" in cmdline \
                or prefix + b"\0" in cmdline:
            found.append((int(name), cmdline.replace(b"\0", b" ").decode(errors="replace").strip()))
    return found


def guards(prefix):
    """[(pid, command line)] of the servo guards running in the prefix:
    the copies of NGauge.exe that a running copy started with its switch
    /guard, which end with it."""
    return [(pid, cmd) for pid, cmd in leftovers(prefix) if " /guard " in cmd]


def kill_pids(pids, grace=5.0):
    """SIGTERM, then SIGKILL for whatever is still there after `grace`."""
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except OSError:
            pass
    deadline = time.monotonic() + grace
    while time.monotonic() < deadline and any(_alive(p) for p in pids):
        time.sleep(0.05)
    for pid in pids:
        if _alive(pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass


def _alive(pid):
    stat = _read("/proc/%d/stat" % pid)
    return bool(stat) and b") Z " not in stat
