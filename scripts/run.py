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

import winebed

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


def stop_on_signal(signum, frame):
    raise KeyboardInterrupt


def main():
    signal.signal(signal.SIGTERM, stop_on_signal)
    signal.signal(signal.SIGINT, stop_on_signal)
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--json", action="store_true", help="show packets as JSON lines")
    parser.add_argument("--port", type=int, default=1, help="COM port of the simulator")
    args = parser.parse_args()

    build = winebed.build_root()
    exe = os.path.join(build, "win32", "NGauge.exe")
    sim = os.path.join(build, "native", "ngauge-servo-sim")
    prefix = os.path.join(build, "wine-prefix")

    workdir = os.path.join(build, "run")
    os.makedirs(workdir, exist_ok=True)
    settings = os.path.join(workdir, "dired.ini")
    if not os.path.exists(settings):
        with open(settings, "wb") as f:
            f.write(SAMPLE_SETTINGS.replace("\n", "\r\n").encode("cp932"))

    interrupted = False
    # The bed's own server, on the caller's display or an Xvfb of its own;
    # every COM port blocked, and then COMn pointed at the simulator.
    with winebed.Bed(prefix, display="user") as bed:
        if bed.xvfb:
            print("No display: running on Xvfb %s (for example: DISPLAY=%s import -window root "
                  "shot.png)" % (bed.env["DISPLAY"], bed.env["DISPLAY"]), flush=True)
        link = bed.link(args.port)
        sim_cmd = [sim, "--pty", link] + (["--json"] if args.json else [])
        # Both children get sessions of their own, so that Ctrl-C reaches
        # only us and we can stop them in order.
        simulator = bed.spawn(sim_cmd, env=None)
        for _ in range(200):
            if os.readlink(link).startswith("/dev/pts/"):
                break
            time.sleep(0.01)
        print("Servo simulator on COM%d; starting NGauge.exe in %s" % (args.port, workdir),
              flush=True)

        program = bed.spawn(["wine", exe], cwd=workdir, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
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
            # close.
            if program.poll() is None:
                subprocess.call(["wine", "taskkill", "/im", "NGauge.exe"], env=bed.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    program.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    bed.end(program)
            bed.end(simulator)
    return 130 if interrupted else program.returncode


if __name__ == "__main__":
    sys.exit(main())
