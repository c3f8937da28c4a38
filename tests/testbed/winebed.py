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
                              EXE's exit code.  With NGAUGE_FAKE_RECOGNIZER
                              naming a script file, the stand-in recogniser
                              is registered for the run and reads it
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
    """Make every COM port a port that does not exist, but for the ones a
    test maps itself.

    Removing a link is not enough: where dosdevices/comN is missing or
    dangling, Wine falls back to /dev/ttyS(N-1), so a test (or scripts/run)
    would write to a real serial device of this machine.  Wine's mount
    manager also maps those devices again whenever the prefix's server
    starts: call this with the server up (see start_server)."""
    d = dosdevices(prefix)
    if not os.path.isdir(d):
        return
    for name in os.listdir(d):
        if name.lower().startswith("com") and name[3:].isdigit():
            try:
                os.unlink(os.path.join(d, name))
            except OSError:
                pass
    for n in range(1, 257):
        ptyhub.block_port(os.path.join(d, "com%d" % n))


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


def server_env_up(env):
    """Start the prefix's server, persistent, and let its mount manager map
    what it finds; then the COM links can be set and stay as set."""
    # Its output must not hold a caller's pipe open: the server outlives us.
    subprocess.run(["wineserver", "-p"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wine", "cmd", "/c", "exit"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def start():
    prefix = prefix_dir()
    # A bed left up by an interrupted run is taken down first, so that
    # starting is always safe and leaves exactly one server and display.
    stop()
    ensure_prefix(prefix)
    proc, display = start_display()
    with open(display_file(prefix), "w") as f:
        f.write(display + "\n")
    with open(os.path.join(prefix, "ngauge-xvfb.pid"), "w") as f:
        f.write(str(proc.pid) + "\n")
    env = wine_env(prefix)
    server_env_up(env)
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


# The stand-in recogniser (tests/fake-recognizer/), registered in the prefix
# as the in-process SAPI recogniser only while a program that wants it runs.
FAKE_RECOGNIZER_KEY = r"HKCR\CLSID\{41B89B6B-9399-11D2-9623-00C04F8EE628}"


def windows_path(path):
    """A Linux path as Wine's drive Z: sees it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def register_fake_recognizer(env, dll=None):
    """Register fakereco.dll (default: the one the win32 tree built)."""
    build = os.environ.get("NGAUGE_BUILD") or "build"
    dll = dll or os.environ.get("NGAUGE_FAKE_RECOGNIZER_DLL") or os.path.join(
        ROOT, build, "win32", "tests", "fakereco.dll")
    subprocess.run(["wine", "regsvr32", "/s", windows_path(dll)], env=env, check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def unregister_fake_recognizer(env):
    """Remove the stand-in's registration, whoever made it (a test that
    registered it itself may have crashed before taking it away)."""
    subprocess.run(["wine", "reg", "delete", FAKE_RECOGNIZER_KEY, "/f"], env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def run(argv, fake_recognizer=None):
    """Run a Windows program under the bed and return its exit code.

    With a script file for the stand-in recogniser (fake_recognizer, or the
    variable NGAUGE_FAKE_RECOGNIZER), the stand-in is registered for this
    run and reads that script; otherwise no recogniser is registered, as on
    plain Wine.  Either way none is left registered afterwards."""
    prefix = prefix_dir()
    ensure_prefix(prefix)
    own_display = None
    env = wine_env(prefix)
    if "DISPLAY" not in env or not os.path.exists(display_file(prefix)):
        # Not under the CTest fixture: bring up a server and display of our
        # own for this one run.
        own_display, env["DISPLAY"] = start_display()
        server_env_up(env)
    clear_com_links(prefix)
    script = fake_recognizer or os.environ.get("NGAUGE_FAKE_RECOGNIZER")
    if script:
        env["NGAUGE_FAKE_RECOGNIZER"] = windows_path(script)
        register_fake_recognizer(env)
    else:
        unregister_fake_recognizer(env)
    hub = ptyhub.PtyHub(dosdevices(prefix))
    hub.start()
    env["NGAUGE_PTY_HUB"] = str(hub.port)
    env["NGAUGE_ROOT"] = ROOT
    try:
        rc = subprocess.call(["wine"] + argv, env=env)
    finally:
        unregister_fake_recognizer(env)
        hub.stop()
        clear_com_links(prefix)
        if own_display:
            subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            clear_com_links(prefix)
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
