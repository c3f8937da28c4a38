#!/usr/bin/env python3
"""Measure NGauge and print the table: command path, start-up, idle, size.

Used by scripts/bench, after it has set up and built both trees and the
native benchmark tree.  Options:
  --rounds N      commands of each kind end to end (default 1000)
  --runs N        start-ups of each program (default 11)
  --idle S        seconds of idle measurement (default 30)
  --write-doc     also put the table into docs/benchmarks.md
  --quick         a short run for trying the script out (not for the doc)

Every figure is measured against a yardstick taken in the same run, so that
a busy machine moves both: the end-to-end command times against a bare
WriteFile on the same port, start-up, idle cost and memory against the
smallest dialog program built the same way.
"""

import argparse
import ctypes
import datetime
import json
import os
import select
import statistics
import subprocess
import sys
import time

import winebed
from winebed import resources
from winebed.packets import TORQUE_ON, position_packet

ROOT = winebed.ROOT
# The Windows programs timed: the release tree's, built with NDEBUG as the
# program that ships is (scripts/bench builds it); the test trees run
# every assert.
WINDOWS_TREE = "release-win32"

MAIN_TITLE = resources.load().caption("IDD_MAIN")
MINIMAL_TITLE = resources.Resources(os.path.join(ROOT, "bench", "MinimalDialog.h"),
                                    os.path.join(ROOT, "bench", "MinimalDialog.rc")).caption(
                                        "IDD_MINIMAL")
DOC = os.path.join(ROOT, "docs", "benchmarks.md")
DOC_BEGIN = "<!-- bench:begin -->"
DOC_END = "<!-- bench:end -->"

# The run's settings: COM1, and three different angles so that every packet
# on the wire says which command it is.  The keyword lists are the defaults
# (止, 前, 後).
SETTINGS = "[COM]\r\nCOM_NO=1\r\n[CONTROL]\r\nSTOP=0\r\nFORWARD=30\r\nBACKWARD=-30\r\n"
ANGLES = {"stop": 0, "forward": 30, "backward": -30, "floor": 45}


def say(text):
    print(text, file=sys.stderr, flush=True)


def percentile(sorted_values, q):
    """Nearest rank."""
    if not sorted_values:
        return float("nan")
    k = max(0, min(len(sorted_values) - 1, -(-len(sorted_values) * q // 100) - 1))
    return sorted_values[int(k)]


# --- native benchmarks ----------------------------------------------------

NATIVE_CASES = [
    ("BM_SelectDefaultForward", "Selection, default lists, 前進 (FORWARD matches)"),
    ("BM_SelectDefaultNone", "Selection, default lists, no keyword"),
    ("BM_Select3x50LastKeyword", "Selection, 3 × 50 keywords, 20-char phrase, last keyword"),
    ("BM_Select3x50None", "Selection, 3 × 50 keywords, 20-char phrase, no keyword"),
    ("BM_BuildPositionPacket", "BuildPositionPacket"),
    ("BM_SplitWordList511Words", "SplitWordList + FreeWordList, 511 bytes, 81 words"),
    ("BM_SplitWordList511OneWord", "SplitWordList + FreeWordList, 511 bytes, 1 word"),
]


def run_native(build, quick):
    exe = os.path.join(build, "bench", "bench", "ngauge_bench")
    out = os.path.join(build, "bench", "native.json")
    reps = "3" if quick else "5"
    subprocess.run([exe, "--benchmark_repetitions=" + reps,
                    "--benchmark_report_aggregates_only=true",
                    "--benchmark_min_time=" + ("0.02" if quick else "0.2"),
                    "--benchmark_out_format=json", "--benchmark_out=" + out],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        data = json.load(f)
    medians = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            scale = {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]
            medians[b["run_name"]] = b["real_time"] * scale
    return {"repetitions": int(reps), "ns": medians}


# --- the Wine side --------------------------------------------------------

def choose_clock(bed, build, trials=20):
    """Which Linux clock Wine's QueryPerformanceCounter follows: the one
    whose readings, just before a request and just after the answer,
    bracket the counter's value every time."""
    exe = os.path.join(build, WINDOWS_TREE, "bench", "bench_clock.exe")
    candidates = {"CLOCK_MONOTONIC_RAW": time.CLOCK_MONOTONIC_RAW,
                  "CLOCK_MONOTONIC": time.CLOCK_MONOTONIC,
                  "CLOCK_BOOTTIME": time.CLOCK_BOOTTIME,
                  "CLOCK_REALTIME": time.CLOCK_REALTIME}
    p = bed.spawn(winebed.wine_command([exe]), stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    inside = {name: 0 for name in candidates}
    offsets = {name: [] for name in candidates}
    freq = None
    try:
        for i in range(trials + 1):
            before = {n: time.clock_gettime_ns(c) for n, c in candidates.items()}
            p.stdin.write(b"\n")
            p.stdin.flush()
            line = p.stdout.readline()
            after = {n: time.clock_gettime_ns(c) for n, c in candidates.items()}
            qpc, freq = map(int, line.split())
            if i == 0:
                continue  # the first answer waits for the program to start
            ns = qpc * 1_000_000_000 // freq
            for n in candidates:
                # The counter ticks in whole periods: allow one.
                tick = 1_000_000_000 // freq
                if before[n] - tick <= ns <= after[n] + tick:
                    inside[n] += 1
                offsets[n].append(ns - (before[n] + after[n]) // 2)
    finally:
        p.stdin.close()
        p.wait()
    found = [n for n in candidates if inside[n] == trials]
    result = {"frequency": freq, "trials": trials, "inside": inside,
              "median_offset_ns": {n: statistics.median(v) for n, v in offsets.items()},
              "clock": found[0] if found else None}
    if not found:
        raise RuntimeError("no Linux clock brackets Wine's performance counter: %r" % result)
    return result, candidates[found[0]]


# The kinds of command bench_latency sends (bench/LatencyDriver.cpp).
KINDS = {"v": "voice", "b": "click", "i": "voice_instant", "w": "command", "f": "floor"}


def latency(bed, build, rounds, clock):
    """The command path end to end: spoken, clicked, and the bare write."""
    stdout, chunks = run_latency_driver(bed, build, rounds, clock)
    freq, voice, sent, standin = read_driver_output(stdout)
    expected = expected_packets(sent)
    arrival = byte_arrivals(chunks, b"".join(expected))
    # Each command's time: from when it was sent to its packet's last byte.
    samples = {k: [] for k in KINDS}
    end = len(expected[0]) - 1
    for kind, i, ticks in sent:
        end += 10
        sent_ns = ticks * 1_000_000_000 // freq
        samples[kind].append((arrival[end] - sent_ns) / 1000.0)
    standin_us = [t * 1e6 / freq for t in standin]
    return {"voice": voice, "rounds": rounds,
            "us": {name: summary(samples[k]) for k, name in KINDS.items()},
            "standin_call_us": statistics.median(standin_us) if standin_us else None}


def run_latency_driver(bed, build, rounds, clock):
    """bench_latency.exe run for `rounds` of each kind, in a folder of its
    own with the run's settings, the stand-in recogniser registered and
    COM1 on a pty: (its output, the chunks the pty received, timed)."""
    exe = os.path.join(build, WINDOWS_TREE, "bench", "bench_latency.exe")
    dll = os.path.join(build, WINDOWS_TREE, "tests", "fakereco.dll")
    work = os.path.join(build, "bench", "latency")
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, "dired.ini"), "w", newline="") as f:
        f.write(SETTINGS)
    script = os.path.join(work, "recognizer.txt")
    open(script, "w").close()
    for leftover in (script + ".report", script + ".report.tmp"):
        if os.path.exists(leftover):
            os.unlink(leftover)

    env = dict(bed.env)
    env["NGAUGE_FAKE_RECOGNIZER"] = winebed.windows_path(script)
    port = winebed.ComPty(winebed.com_link(bed.prefix, 1), clock, raw=True)
    winebed.register_fake_recognizer(env, dll)
    try:
        run = subprocess.run(winebed.wine_command([exe, str(rounds)]), cwd=work, env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             timeout=600)
        time.sleep(0.2)  # the torque-off packet, last on the wire
        chunks = port.take_chunks()
    finally:
        winebed.unregister_fake_recognizer(env)
        port.close()
    if run.returncode != 0 or "done" not in run.stdout.split("\n"):
        raise RuntimeError("bench_latency failed (%d): %s" % (run.returncode, run.stderr[-2000:]))
    return run.stdout, chunks


def read_driver_output(stdout):
    """(the counter's frequency, whether voice ran, [(kind, index, counter
    when sent)], [the stand-in's time per call, in counter ticks]) from
    bench_latency's lines."""
    freq, voice, sent, standin = None, False, [], []
    for line in stdout.split("\n"):
        w = line.split()
        if not w:
            continue
        if w[0] == "freq":
            freq = int(w[1])
        elif w[0] == "voice":
            voice = w[1] == "1"
        elif w[0] in KINDS:
            sent.append((w[0], int(w[1]), int(w[2])))
        elif w[0] == "s":
            standin.append(int(w[2]))
    return freq, voice, sent, standin


def expected_packets(sent):
    """What the wire must carry: start-up's torque-on and STOP, then one
    packet per command in the order sent."""
    expected = [TORQUE_ON + position_packet(ANGLES["stop"])]
    for kind, i, _ in sent:
        if kind in "vi":  # 前進 and 後進 in turn
            expected.append(position_packet(ANGLES["backward" if i % 2 else "forward"]))
        elif kind in "bw":  # 停止
            expected.append(position_packet(ANGLES["stop"]))
        else:
            expected.append(position_packet(ANGLES["floor"]))
    return expected


def byte_arrivals(chunks, want):
    """The time each byte arrived, once the wire is shown to begin with
    the bytes `want`."""
    wire = bytearray()
    arrival = []
    for t, chunk in chunks:
        wire += chunk
        arrival += [t] * len(chunk)
    if bytes(wire[:len(want)]) != want:
        at = next(k for k in range(min(len(wire), len(want)) + 1)
                  if k >= len(wire) or k >= len(want) or wire[k] != want[k])
        raise RuntimeError("the wire does not carry the packets sent (first difference at "
                           "byte %d of %d, %d arrived)" % (at, len(want), len(wire)))
    return arrival


def summary(values):
    """Count, median, 99th percentile and maximum, or None for no values."""
    s = sorted(values)
    if not s:
        return None
    return {"n": len(s), "median": statistics.median(s), "p99": percentile(s, 99),
            "max": s[-1]}


class MapWatch:
    """Top-level windows as X maps them, by title: the moment a dialog is
    on screen, without polling."""

    MAP_NOTIFY = 19
    SUBSTRUCTURE_NOTIFY_MASK = 1 << 19

    def __init__(self, display):
        x = self.x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
            ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)
        x.XSelectInput(self.dpy, x.XDefaultRootWindow(self.dpy), self.SUBSTRUCTURE_NOTIFY_MASK)
        x.XFlush(self.dpy)
        self.net_wm_name = x.XInternAtom(self.dpy, b"_NET_WM_NAME", 0)
        self.fd = x.XConnectionNumber(self.dpy)
        self.event = ctypes.create_string_buffer(192)

    def title(self, window):
        x = self.x
        atype, afmt = ctypes.c_ulong(), ctypes.c_int()
        n, left, prop = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if x.XGetWindowProperty(self.dpy, window, self.net_wm_name, 0, 256, 0, 0,
                                ctypes.byref(atype), ctypes.byref(afmt), ctypes.byref(n),
                                ctypes.byref(left), ctypes.byref(prop)) != 0 or not prop:
            return ""
        text = ctypes.string_at(prop, n.value).decode("utf-8", "replace")
        x.XFree(prop)
        return text

    def drain(self):
        """Forget what was mapped so far."""
        while self.x.XPending(self.dpy):
            self.x.XNextEvent(self.dpy, self.event)

    def wait(self, title, clock, timeout):
        """The time (on `clock`) the window titled `title` was mapped."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.x.XPending(self.dpy):
                select.select([self.fd], [], [], 0.1)
                continue
            self.x.XNextEvent(self.dpy, self.event)
            t = time.clock_gettime_ns(clock)
            kind = int.from_bytes(self.event.raw[0:4], "little")
            if kind != self.MAP_NOTIFY:
                continue
            window = int.from_bytes(self.event.raw[40:48], "little")
            if self.title(window) == title:
                return t
        return None

    def close(self):
        self.x.XCloseDisplay(self.dpy)


def start_program(bed, exe, work):
    return bed.spawn(winebed.wine_command([exe]), cwd=work, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL)


def stop_program(proc):
    winebed.end(proc)


def cpu_ns(pid):
    """CPU time of the whole process: utime + stime from /proc/PID/stat (in
    clock ticks), and the same from the scheduler's per-thread account in
    nanoseconds, which shows what the ticks round away."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])
    sched = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                sched += int(f.read().split()[0])
        except OSError:
            pass
    return ticks * 1_000_000_000 // os.sysconf("SC_CLK_TCK"), sched


def status_kb(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return None


def shipped(build, tree_path, name):
    """A stripped copy of the program at `tree_path` (under the release
    tree), as the download holds it, made as <build>/bench/`name`."""
    copy = os.path.join(build, "bench", name)
    subprocess.run(["i686-w64-mingw32-strip", "-o", copy, os.path.join(build, WINDOWS_TREE, tree_path)],
                   check=True)
    return copy


def startup_and_idle(bed, build, runs, idle_s, clock):
    # Each program stripped, as NGauge.exe ships: Wine reads an image whose
    # sections are not page-aligned (MinGW's) whole into memory, debug
    # information included, which would add about 5 MiB of working set
    # that no user's copy has.
    ngauge = shipped(build, "NGauge.exe", "NGauge-stripped.exe")
    minimal = shipped(build, os.path.join("bench", "bench_minimal.exe"), "minimal-stripped.exe")
    work = os.path.join(build, "bench", "startup")
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, "dired.ini"), "w", newline="") as f:
        f.write(SETTINGS)
    styled = shipped(build, os.path.join("bench", "bench_minimal_styled.exe"),
                     "minimal-styled-stripped.exe")
    programs = [("ngauge", ngauge, MAIN_TITLE), ("minimal", minimal, MINIMAL_TITLE),
                # The yardstick with NGauge.exe's manifest, for start-up and
                # memory: what the newer controls cost apart from the program.
                ("minimal_styled", styled, MINIMAL_TITLE)]
    # No recogniser, as on plain Wine: speech is unavailable, quietly.
    bed.unregister_fake_recognizer()
    port = winebed.ComPty(winebed.com_link(bed.prefix, 1), clock, raw=True)
    watch = MapWatch(bed.env["DISPLAY"])
    try:
        times = time_startups(bed, watch, programs, runs, clock, work)
        idle = measure_idle(bed, watch, programs, idle_s, clock, work)
    finally:
        watch.close()
        port.close()
    return dict({"runs": runs, "startup_ms": {n: statistics.median(v) for n, v in times.items()},
                 "startup_all_ms": times, "idle_s": idle_s}, **idle)


def time_startups(bed, watch, programs, runs, clock, work):
    """{name: [ms from launch to its dialog mapped]} over `runs` starts of
    each of `programs` [(name, exe, its dialog's title)], taken in turns."""
    times = {name: [] for name, _, _ in programs}
    # One start of each first, not counted: the first GUI program of a
    # session also brings up Wine's desktop process.
    for r in range(runs + 1):
        order = programs if r % 2 else programs[::-1]
        for name, exe, title in order:
            watch.drain()
            t0 = time.clock_gettime_ns(clock)
            proc = start_program(bed, exe, work)
            t1 = watch.wait(title, clock, 30)
            stop_program(proc)
            if t1 is None:
                raise RuntimeError("%s showed no window titled %s" % (exe, title))
            if r:
                times[name].append((t1 - t0) / 1e6)
            time.sleep(0.2)
    return times


def measure_idle(bed, watch, programs, idle_s, clock, work):
    """The CPU time each of `programs` takes over `idle_s` seconds idle,
    all of them at once over the same seconds, and their memory after."""
    procs = {}
    try:
        watch.drain()
        for name, exe, title in programs:
            procs[name] = start_program(bed, exe, work)
            if watch.wait(title, clock, 30) is None:
                raise RuntimeError("%s showed no window" % exe)
        time.sleep(2)  # start-up's last messages
        first = {name: cpu_ns(p.pid) for name, p in procs.items()}
        time.sleep(idle_s)
        last = {name: cpu_ns(p.pid) for name, p in procs.items()}
        hwm = {name: status_kb(p.pid, "VmHWM") for name, p in procs.items()}
        rss = {name: status_kb(p.pid, "VmRSS") for name, p in procs.items()}
    finally:
        for p in procs.values():
            stop_program(p)
    idle = {name: {"stat_ms": (last[name][0] - first[name][0]) / 1e6,
                   "sched_ms": (last[name][1] - first[name][1]) / 1e6} for name in procs}
    return {"idle": idle, "vmhwm_kb": hwm, "vmrss_kb": rss}


def footprint(build):
    exe = os.path.join(build, WINDOWS_TREE, "NGauge.exe")
    stripped = os.path.join(build, "bench", "NGauge-stripped.exe")
    subprocess.run(["i686-w64-mingw32-strip", "-o", stripped, exe], check=True)
    return {"exe_bytes": os.path.getsize(exe), "stripped_bytes": os.path.getsize(stripped)}


# --- openings of dired.ini --------------------------------------------------

# The goals, and what the program did before its settings were read through
# one snapshot (strace on the program: openings of dired.ini, and of its
# temporary files at the save).
OPENS_STEPS = [("startup", "Start-up", 2, "23"),
               ("dialog", "Opening the settings dialog", 1, "16"),
               ("save", "One 保存 (one angle changed)", 3, "21 + 5 of the temporary file")]


def settings_opens(bed, build):
    """bench_settings_opens.exe in a folder of its own with the run's
    settings and COM1 on a pty: {step: (openings of dired.ini, of its
    temporary files)}, counted through the program's file calls."""
    exe = os.path.join(build, "win32", "bench", "bench_settings_opens.exe")
    work = os.path.join(build, "bench", "opens")
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, "dired.ini"), "w", newline="") as f:
        f.write(SETTINGS)
    port = winebed.ComPty(winebed.com_link(bed.prefix, 1), raw=True)
    try:
        run = subprocess.run(winebed.wine_command([exe]), cwd=work, env=bed.env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, timeout=300)
    finally:
        port.close()
    lines = run.stdout.split("\n")
    if run.returncode != 0 or "done" not in lines:
        raise RuntimeError("bench_settings_opens failed (%d): %s"
                           % (run.returncode, run.stderr[-2000:]))
    steps = {step[0] for step in OPENS_STEPS}
    opens = {}
    for line in lines:
        parts = line.split()
        if len(parts) == 3 and parts[0] in steps:
            opens[parts[0]] = (int(parts[1]), int(parts[2]))
    return opens


def opens_part(opens):
    """The openings of dired.ini, with their goals and the figures before."""
    out = []
    out.append("**Openings of dired.ini** (counted through the program's file calls; "
               "not a timing)")
    out.append("")
    out.append("| Step | Openings of dired.ini | Of its temporary files | Goal | Before |")
    out.append("|---|---:|---:|---:|---:|")
    for key, label, goal, before in OPENS_STEPS:
        n, t = opens.get(key, (None, None))
        out.append("| %s | %s | %s | at most %d | %s |"
                   % (label, "—" if n is None else n, "—" if t is None else t, goal, before))
    out.append("")
    return out


# --- the table ------------------------------------------------------------

def ratio(a, b):
    if a is None or b is None:
        return "—"
    if a == 0 and b == 0:
        return "— (both 0)"
    if b <= 0:
        return "—"
    return "%.2f×" % (a / b)


def table(r):
    """The whole table, in Markdown, from the results `r`."""
    out = []
    out.append("Measured %s on %d cores (nproc), load average %.1f at the start, Wine %s; "
               "build root `%s`." % (r["date"], r["cores"], r["load"], r["wine"], r["build"]))
    out.append("")
    out += native_part(r["native"])
    out += latency_part(r["latency"], r["clock"]["clock"])
    out += startup_part(r["startup"], r["footprint"])
    out.append("")
    out += opens_part(r["opens"])
    out += goals_part(r["startup"], r["footprint"])
    return "\n".join(out)


def native_part(n):
    """The native benchmarks' rows."""
    out = []
    out.append("**Native, without sanitizers** (Google Benchmark, median of %d repetitions)"
               % n["repetitions"])
    out.append("")
    out.append("| Operation | Time per call |")
    out.append("|---|---:|")
    for key, label in NATIVE_CASES:
        ns = n["ns"].get(key)
        out.append("| %s | %s |" % (label, "—" if ns is None else "%.1f ns" % ns))
    out.append("")
    return out


def latency_part(lat, clock):
    """The command path's rows, and what they say against each other."""
    out = []
    out.append("**Under Wine, end to end** (%d commands of each kind, alternating; from the "
               "message posted, or WriteFile called, to the packet's 10th byte readable on "
               "the pty; one clock: %s)" % (lat["rounds"], clock))
    out.append("")
    out.append("| Path | Median | 99th percentile | Maximum | Median against the floor |")
    out.append("|---|---:|---:|---:|---:|")
    us = lat["us"]
    floor = us["floor"]
    rows = [("Spoken, stand-in recogniser: WM_APP → wire", us["voice"]),
            ("Clicked: BM_CLICK on 停止 → wire", us["click"]),
            ("Spoken, zero-cost recognition context: WM_APP → wire", us["voice_instant"]),
            ("The dialog's part of a click: WM_COMMAND BN_CLICKED → wire", us["command"]),
            ("Floor: bare WriteFile of 10 bytes → wire", floor)]
    for label, s in rows:
        if s is None:
            out.append("| %s | — | — | — | — |" % label)
            continue
        out.append("| %s | %.0f µs | %.0f µs | %.0f µs | %s |"
                   % (label, s["median"], s["p99"], s["max"],
                      ratio(s["median"], floor["median"] if floor else None)))
    if lat["standin_call_us"] is not None:
        out.append("")
        out.append("The stand-in recogniser's own bookkeeping costs about %.0f µs per call into "
                   "it (median, measured in the same run); the spoken path makes two such calls "
                   "before the packet goes." % lat["standin_call_us"])
    spoken, dialog = us["voice_instant"], us["command"]
    if spoken and dialog:
        out.append("")
        out.append("A spoken command against a click, both measured in this run: the spoken path "
                   "with the zero-cost context takes %s the dialog's part of a click at the "
                   "median and %s at the 99th percentile."
                   % (ratio(spoken["median"], dialog["median"]),
                      ratio(spoken["p99"], dialog["p99"])))
    out.append("")
    return out


def startup_part(s, f):
    """Start-up, idle cost and footprint against the minimal dialog."""
    out = []
    out.append("**Start-up, idle cost, footprint** (against the smallest dialog program built "
               "the same way; each program run stripped, as NGauge.exe ships)")
    out.append("")
    out.append("| Measure | NGauge.exe | Minimal dialog | Ratio |")
    out.append("|---|---:|---:|---:|")
    a, b = s["startup_ms"]["ngauge"], s["startup_ms"]["minimal"]
    out.append("| Start-up, launch → dialog mapped (median of %d) | %.0f ms | %.0f ms | %s |"
               % (s["runs"], a, b, ratio(a, b)))
    c = s["startup_ms"].get("minimal_styled")
    if c is not None:
        out.append("| Start-up against the minimal dialog with NGauge.exe's manifest "
                   "(common controls 6) | %.0f ms | %.0f ms | %s |" % (a, c, ratio(a, c)))
    for key, label in (("stat_ms", "utime+stime"), ("sched_ms", "scheduler's account")):
        a, b = s["idle"]["ngauge"][key], s["idle"]["minimal"][key]
        out.append("| CPU over %d s idle, %s | %.1f ms | %.1f ms | %s |"
                   % (s["idle_s"], label, a, b, ratio(a, b)))
    a, b = s["vmhwm_kb"]["ngauge"], s["vmhwm_kb"]["minimal"]
    out.append("| Peak working set after start-up (VmHWM) | %.1f MiB | %.1f MiB | %s |"
               % (a / 1024, b / 1024, ratio(a, b)))
    c = s["vmhwm_kb"].get("minimal_styled")
    if c is not None:
        out.append("| Peak working set against the minimal dialog with NGauge.exe's manifest "
                   "| %.1f MiB | %.1f MiB | %s |" % (a / 1024, c / 1024, ratio(a, c)))
    out.append("| Size of the .exe, as built (RelWithDebInfo) | %d KiB | %d KiB | %s |"
               % (f["exe_bytes"] // 1024, f["minimal_bytes"] // 1024,
                  ratio(f["exe_bytes"], f["minimal_bytes"])))
    out.append("| Size of the .exe, stripped | %d KiB | %d KiB | %s |"
               % (f["stripped_bytes"] // 1024, f["minimal_stripped_bytes"] // 1024,
                  ratio(f["stripped_bytes"], f["minimal_stripped_bytes"])))
    return out

# The footprint's goals: (what, the measured figure from the results, the
# goal, how the figure is written).
GOALS = [
    ("Peak working set after start-up, against the minimal dialog",
     lambda s, f: s["vmhwm_kb"]["ngauge"] / s["vmhwm_kb"]["minimal"], 1.20, "%.2f×"),
    ("Size of the .exe, stripped",
     lambda s, f: f["stripped_bytes"] // 1024, 400, "%d KiB"),
    ("Start-up, against the minimal dialog with NGauge.exe's manifest",
     lambda s, f: s["startup_ms"]["ngauge"] / s["startup_ms"]["minimal_styled"], 1.15, "%.2f×"),
]


def goals_part(s, f):
    """Each footprint figure against its goal, with a mark: ✓ within, ✗ over."""
    out = ["", "**Against the goals**", "", "| Measure | Measured | Goal | |", "|---|---:|---:|:-:|"]
    for label, figure, goal, form in GOALS:
        try:
            value = figure(s, f)
        except (KeyError, ZeroDivisionError, TypeError):
            out.append("| %s | — | at most %s | — |" % (label, form % goal))
            continue
        out.append("| %s | %s | at most %s | %s |"
                   % (label, form % value, form % goal, "✓" if value <= goal else "✗"))
    return out


def write_doc(text, begin_mark=DOC_BEGIN, end_mark=DOC_END):
    """Put `text` between the two marks of docs/benchmarks.md (scripts/
    bench_false_commands.py has marks of its own)."""
    with open(DOC, encoding="utf-8") as f:
        doc = f.read()
    begin, end = doc.index(begin_mark) + len(begin_mark), doc.index(end_mark)
    with open(DOC, "w", encoding="utf-8") as f:
        f.write(doc[:begin] + "\n" + text + "\n" + doc[end:])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=1000)
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--idle", type=int, default=30)
    parser.add_argument("--write-doc", action="store_true")
    parser.add_argument("--quick", action="store_true")
    args = parser.parse_args()
    if args.quick:
        args.rounds, args.runs, args.idle = 100, 2, 3

    build = winebed.build_root()
    os.makedirs(os.path.join(build, "bench"), exist_ok=True)
    wine = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    r = {"date": datetime.date.today().isoformat(), "cores": os.cpu_count(),
         "wine": wine.replace("wine-", ""), "build": os.path.relpath(build, ROOT),
         "load": os.getloadavg()[0]}

    say("native benchmarks ...")
    r["native"] = run_native(build, args.quick)
    r["footprint"] = footprint(build)
    minimal = os.path.join(build, WINDOWS_TREE, "bench", "bench_minimal.exe")
    stripped = os.path.join(build, "bench", "minimal-stripped.exe")
    subprocess.run(["i686-w64-mingw32-strip", "-o", stripped, minimal], check=True)
    r["footprint"]["minimal_bytes"] = os.path.getsize(minimal)
    r["footprint"]["minimal_stripped_bytes"] = os.path.getsize(stripped)

    # A display and server of our own, and no COM port but the ones mapped.
    with winebed.Bed(os.path.join(build, "wine-prefix"), display="own") as bed:
        say("which clock Wine's performance counter follows ...")
        r["clock"], clock = choose_clock(bed, build)
        say("  %s (counter at %d Hz)" % (r["clock"]["clock"], r["clock"]["frequency"]))
        say("command path end to end, %d rounds ..." % args.rounds)
        r["latency"] = latency(bed, build, args.rounds, clock)
        say("start-up (%d runs each) and %d s idle ..." % (args.runs, args.idle))
        r["startup"] = startup_and_idle(bed, build, args.runs, args.idle, clock)
        say("openings of dired.ini ...")
        r["opens"] = settings_opens(bed, build)

    text = table(r)
    with open(os.path.join(build, "bench", "results.json"), "w") as f:
        json.dump(r, f, indent=1, ensure_ascii=False)
    with open(os.path.join(build, "bench", "results.md"), "w", encoding="utf-8") as f:
        f.write(text + "\n")
    print(text)
    if args.write_doc:
        write_doc(text)
        say("docs/benchmarks.md updated")
    return 0


if __name__ == "__main__":
    sys.exit(main())
