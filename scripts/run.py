#!/usr/bin/env python3
"""Run NGauge.exe under Wine with the servo simulator on COM1.

Used by scripts/run, after it has set up and built.  Options:
  --json        show the simulator's packets as JSON lines
  --port N      put the simulator on COMn instead of COM1
"""

import argparse
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "testbed"))

import winebed  # noqa: E402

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


def have_display():
    display = os.environ.get("DISPLAY")
    if not display:
        return False
    return subprocess.call(["xdpyinfo"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL) == 0


def stop_on_signal(signum, frame):
    raise KeyboardInterrupt


def main():
    signal.signal(signal.SIGTERM, stop_on_signal)
    signal.signal(signal.SIGINT, stop_on_signal)
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--json", action="store_true", help="show packets as JSON lines")
    parser.add_argument("--port", type=int, default=1, help="COM port of the simulator")
    args = parser.parse_args()

    build = os.path.join(ROOT, os.environ.get("NGAUGE_BUILD") or "build")
    exe = os.path.join(build, "win32", "NGauge.exe")
    sim = os.path.join(build, "native", "ngauge-servo-sim")
    prefix = os.path.join(build, "wine-prefix")
    os.environ["NGAUGE_WINEPREFIX"] = prefix

    workdir = os.path.join(build, "run")
    os.makedirs(workdir, exist_ok=True)
    settings = os.path.join(workdir, "dired.ini")
    if not os.path.exists(settings):
        with open(settings, "wb") as f:
            f.write(SAMPLE_SETTINGS.replace("\n", "\r\n").encode("cp932"))

    winebed.ensure_prefix(prefix)
    env = winebed.wine_env(prefix)
    xvfb = None
    if have_display():
        env["DISPLAY"] = os.environ["DISPLAY"]
    else:
        xvfb, env["DISPLAY"] = winebed.start_display()
        print("No display: running on Xvfb %s (for example: DISPLAY=%s import -window root "
              "shot.png)" % (env["DISPLAY"], env["DISPLAY"]), flush=True)

    # The server first: its mount manager maps the machine's real serial
    # ports as it starts, and only then can COM1 be pointed at the simulator.
    winebed.server_env_up(env)
    winebed.clear_com_links(prefix)
    link = os.path.join(prefix, "dosdevices", "com%d" % args.port)
    sim_cmd = [sim, "--pty", link] + (["--json"] if args.json else [])
    # Both children get sessions of their own, so that Ctrl-C reaches only
    # us and we can stop them in order.
    simulator = subprocess.Popen(sim_cmd, start_new_session=True)
    for _ in range(200):
        if os.path.islink(link):
            break
        time.sleep(0.01)
    print("Servo simulator on COM%d; starting NGauge.exe in %s" % (args.port, workdir),
          flush=True)

    program = subprocess.Popen(["wine", exe], cwd=workdir, env=env, start_new_session=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    interrupted = False
    try:
        program.wait()
    except KeyboardInterrupt:
        interrupted = True
    finally:
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        # Stop the program first, politely, so that its torque-off reaches
        # the simulator; then the simulator, which prints the servo's final
        # state.  taskkill without /f asks the dialog to close.
        if program.poll() is None:
            subprocess.call(["wine", "taskkill", "/im", "NGauge.exe"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                program.wait(timeout=10)
            except subprocess.TimeoutExpired:
                subprocess.call(["wineserver", "-k"], env=env)
                program.wait()
        subprocess.call(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
        if simulator.poll() is None:
            simulator.send_signal(signal.SIGTERM)
            simulator.wait()
        winebed.clear_com_links(prefix)
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
    return 130 if interrupted else program.returncode


if __name__ == "__main__":
    sys.exit(main())
