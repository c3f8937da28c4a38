#!/usr/bin/env python3
"""The Wine test bed: one private prefix, its server, a display, COM ports.

Every Windows-side program of the tests runs through this module, so that
they all see the same world: a 32-bit prefix inside the build tree, the
Japanese locale (ANSI code page 932), no Mono or Gecko prompts, a private
Xvfb display, and COM ports that exist only when a test maps them to a
pseudo-terminal.

Commands:
  winebed.py env              print the environment as shell exports
  winebed.py start            make the prefix if needed, start its server and
                              the display, and keep them up (CTest fixture)
  winebed.py stop             stop that server and display
  winebed.py run EXE [ARG..]  run EXE under Wine with a pty hub; exit with
                              EXE's exit code
"""

import os
import shlex
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import ptyhub  # noqa: E402


def prefix_dir():
    build = os.environ.get("NGAUGE_BUILD") or "build"
    return os.environ.get("NGAUGE_WINEPREFIX") or os.path.join(ROOT, build, "wine-prefix")


def display_file(prefix):
    return os.path.join(prefix, "ngauge-display")


def wine_env(prefix=None):
    """The environment every Wine process of the tests runs with."""
    prefix = prefix or prefix_dir()
    env = dict(os.environ)
    env.update({
        "WINEPREFIX": prefix,
        "WINEARCH": "win32",
        "WINEDEBUG": os.environ.get("NGAUGE_WINEDEBUG", "-all"),
        # No Mono or Gecko download prompts while the prefix is made.
        "WINEDLLOVERRIDES": "mscoree,mshtml=",
        # Both are needed: the code page follows LC_ALL when it is set, and
        # window titles reach X in this locale's encoding.
        "LANG": "ja_JP.UTF-8",
        "LC_ALL": "ja_JP.UTF-8",
    })
    try:
        with open(display_file(prefix)) as f:
            env["DISPLAY"] = f.read().strip()
    except OSError:
        pass
    return env


def dosdevices(prefix):
    return os.path.join(prefix, "dosdevices")


def clear_com_links(prefix):
    """Remove every COM port mapping, the ones Wine made for real serial
    devices included, so a test sees only the ports it maps itself."""
    d = dosdevices(prefix)
    if not os.path.isdir(d):
        return
    for name in os.listdir(d):
        if name.lower().startswith("com") and name[3:].isdigit():
            try:
                os.unlink(os.path.join(d, name))
            except OSError:
                pass


def ensure_prefix(prefix=None):
    prefix = prefix or prefix_dir()
    env = wine_env(prefix)
    if os.path.exists(os.path.join(prefix, "system.reg")):
        return
    os.makedirs(os.path.dirname(prefix), exist_ok=True)
    subprocess.run(["wineboot", "-i"], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Without a window manager Wine waits at every hide of a managed window.
    subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed",
                    "/d", "N", "/f"], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=env)


def start_display():
    """Start a private Xvfb and return (process, display name)."""
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], pass_fds=(w,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            break
        number += chunk
    os.close(r)
    if not number.strip():
        proc.kill()
        raise RuntimeError("Xvfb did not start")
    return proc, ":" + number.decode().strip()


def start():
    prefix = prefix_dir()
    ensure_prefix(prefix)
    proc, display = start_display()
    with open(display_file(prefix), "w") as f:
        f.write(display + "\n")
    with open(os.path.join(prefix, "ngauge-xvfb.pid"), "w") as f:
        f.write(str(proc.pid) + "\n")
    env = wine_env(prefix)
    # A persistent server makes each later Wine start cheap.
    # Its output must not hold CTest's pipe open: the server outlives us.
    subprocess.run(["wineserver", "-p"], env=env, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The server maps real serial devices as it starts; take those away.
    subprocess.run(["wine", "cmd", "/c", "exit"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    clear_com_links(prefix)
    return 0


def stop():
    prefix = prefix_dir()
    env = wine_env(prefix)
    if os.path.isdir(prefix):
        subprocess.run(["wineserver", "-k"], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        clear_com_links(prefix)
    pid_file = os.path.join(prefix, "ngauge-xvfb.pid")
    try:
        with open(pid_file) as f:
            os.kill(int(f.read().strip()), signal.SIGTERM)
    except (OSError, ValueError):
        pass
    for p in (pid_file, display_file(prefix)):
        try:
            os.unlink(p)
        except OSError:
            pass
    return 0


def run(argv):
    """Run a Windows program under the bed and return its exit code."""
    prefix = prefix_dir()
    ensure_prefix(prefix)
    own_display = None
    env = wine_env(prefix)
    if "DISPLAY" not in env or not os.path.exists(display_file(prefix)):
        own_display, env["DISPLAY"] = start_display()
    clear_com_links(prefix)
    hub = ptyhub.PtyHub(dosdevices(prefix))
    hub.start()
    env["NGAUGE_PTY_HUB"] = str(hub.port)
    env["NGAUGE_ROOT"] = ROOT
    try:
        rc = subprocess.call(["wine"] + argv, env=env)
    finally:
        hub.stop()
        clear_com_links(prefix)
        if own_display:
            own_display.terminate()
            own_display.wait()
    return rc


def main(args):
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    cmd, rest = args[0], args[1:]
    if cmd == "env":
        for k, v in wine_env().items():
            if k in ("WINEPREFIX", "WINEARCH", "WINEDEBUG", "WINEDLLOVERRIDES", "LANG", "LC_ALL",
                     "DISPLAY"):
                print("export %s=%s" % (k, shlex.quote(v)))
        return 0
    if cmd == "start":
        return start()
    if cmd == "stop":
        return stop()
    if cmd == "run" and rest:
        return run(rest)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
