"""A private X display (Xvfb) for the Windows programs."""

import os
import subprocess

from winebed import processes


def start_display(outlive=False):
    """Start a private Xvfb and return (process, display name); with
    outlive, one that stays when we go (see processes.spawn)."""
    # -displayfd: Xvfb picks a free display number and writes it to us.
    r, w = os.pipe()
    proc = processes.spawn(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24",
                            "-nolisten", "tcp"], outlive=outlive, pass_fds=(w,),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            break
        number += chunk
    os.close(r)
    if not number.strip():
        processes.end(proc)
        raise RuntimeError("Xvfb did not start")
    return proc, ":" + number.decode().strip()


def display_alive(env):
    """Whether the display env names answers."""
    if not env.get("DISPLAY"):
        return False
    return subprocess.call(["xdpyinfo"], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL) == 0
