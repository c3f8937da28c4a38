#!/usr/bin/env python3
"""The servo guard: NGauge.exe ended from outside (SIGKILL of its Wine
process, TerminateProcess from another Windows process) leaves the servo
at the STOP position with its torque off, on the port open at the time
and with the STOP angle last saved; a normal exit gets nothing from the
guard.  The guard is a second NGauge.exe with no window, in the system
folder, holding nothing of the program's folder, and it ends with the
program."""

import os
import signal
import sys

import systest
from systest import (FORWARD, IDC_FORWARD, IDCANCEL, IDM_SETTINGS, IDOK, SETTINGS_TITLE, STOP,
                     TORQUE_OFF, TORQUE_ON, WM_SYSCOMMAND, position_packet, program_pids,
                     wait_until)
from winebed import guards, resources

STOP_ANGLE = resources.load().id("IDC_SETTINGS_STOP_ANGLE")


def pty_holders(sim):
    """The processes other than the simulator that hold its pty open (the
    program's Wine process and the server, while the port is open)."""
    target = os.readlink(sim.link)
    holders = set()
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) in (sim.proc.pid, os.getpid()):
            continue
        try:
            fds = os.listdir("/proc/%s/fd" % name)
        except OSError:
            continue
        for fd in fds:
            try:
                if os.readlink("/proc/%s/fd/%s" % (name, fd)) == target:
                    holders.add(int(name))
            except OSError:
                pass
    return holders


class GuardTest(systest.SystemTestCase):

    def start_guarded(self, **kwargs):
        """The program, with its guard found and checked: no window, its
        current folder not the program's, no file of the program's folder
        open."""
        s = self.start(**kwargs)
        found = wait_until(lambda: guards(self.bed.prefix), "the guard process")
        self.assertEqual(len(found), 1, found)
        pid = found[0][0]
        self.assertNotIn(os.path.realpath(self.dir), os.path.realpath("/proc/%d/cwd" % pid))
        opened = []
        # Not fd 2: Wine gives every process it starts the Unix standard
        # error of its starter, for its own debug output.  The guard is
        # started with no standard handles of Windows' own.
        for fd in set(os.listdir("/proc/%d/fd" % pid)) - {"2"}:
            try:
                opened.append(os.path.realpath(os.readlink("/proc/%d/fd/%s" % (pid, fd))))
            except OSError:
                pass
        self.assertEqual([p for p in opened if p.startswith(os.path.realpath(self.dir))], [])
        # Its windows would be the probe's dialogs; it has none, and the one
        # main dialog is the program's.
        self.assertEqual([d for d in s.dialogs if d["pid"] != s.main["pid"]], [])
        return s

    def wait_guard_gone(self):
        wait_until(lambda: not guards(self.bed.prefix), "the guard to end")

    def kill(self, how):
        if how == "SIGKILL":
            pids = wait_until(lambda: program_pids(self.bed.prefix), "NGauge.exe's Unix pid")
            self.assertEqual(len(pids), 1, pids)
            os.kill(pids[0], signal.SIGKILL)
        else:
            self.assertTrue(self.probe.ask("terminate-main 1")["ok"])
        self.wait_exit()

    def assert_guard_stopped(self, port, seen, stop=STOP):
        """After the kill: STOP, then torque off on `port`, and nothing more
        once the guard has gone."""
        sim = self.sim(port)
        got = sim.wait_for(TORQUE_OFF, seen)
        self.assertEqual(got, [stop, TORQUE_OFF])
        self.wait_guard_gone()
        self.assertEqual(sim.settle()[seen:], [stop, TORQUE_OFF])
        self.assertEqual(sim.stop()["torque"], 0)

    def test_killed_from_outside(self):
        for how in ("SIGKILL", "TerminateProcess"):
            with self.subTest(how=how):
                self.start_guarded()
                self.assertEqual(self.sim().wait_count(2), [TORQUE_ON, STOP])
                self.click_control(IDC_FORWARD)
                self.assertEqual(self.sim().wait_more(2), [FORWARD])
                self.kill(how)
                self.assert_guard_stopped(1, 3)
                self.finish_run()

    def test_a_move_the_moment_the_dialog_shows_is_guarded(self):
        # The guard starts once the dialog is up, and in any case before a
        # position that moves the servo: a click as soon as the dialog is
        # there, without waiting for the guard, still has it in place.
        s = self.start()
        self.assertEqual(self.sim().wait_count(2), [TORQUE_ON, STOP])
        self.click_control(IDC_FORWARD, s)
        self.assertEqual(self.sim().wait_more(2), [FORWARD])
        found = wait_until(lambda: guards(self.bed.prefix), "the guard process")
        self.assertEqual(len(found), 1, found)
        self.kill("SIGKILL")
        self.assert_guard_stopped(1, 3)

    def test_normal_exit_gets_nothing_from_the_guard(self):
        self.start_guarded()
        self.sim().wait_count(2)
        self.click_control(IDC_FORWARD)
        self.sim().wait_more(2)
        self.click_control(IDCANCEL)
        self.assert_gone()
        sim = self.sim()
        sim.wait_for(TORQUE_OFF)
        self.wait_guard_gone()
        got = sim.settle()
        # The program's own last bytes end with its torque off; the guard's
        # STOP and torque off would come after it.
        self.assertEqual(got.index(TORQUE_OFF), len(got) - 1, got)

    def test_after_a_port_switch_the_new_port_is_stopped(self):
        # COM1 to COM3 and back: the guard lets each old port go (the same
        # port opens again at once), and its last word goes to the port in
        # use.
        for path, last in (((3,), 3), ((3, 1), 1)):
            with self.subTest(path=path):
                self.start_guarded(ports=(1, 3))
                self.sim(1).wait_count(2)
                now = 1
                for port in path:
                    seen_old, seen_new = len(self.sim(now).hexes()), len(self.sim(port).hexes())
                    self.choose_port(port)
                    self.assertEqual(self.sim(port).wait_more(seen_new, 2), [TORQUE_ON, STOP])
                    self.sim(now).wait_for(TORQUE_OFF, seen_old)
                    # The old port is let go by all, the guard included.
                    old = self.sim(now)
                    wait_until(lambda: not pty_holders(old), "COM%d let go" % now)
                    now = port
                self.assertEqual(self.state().message_boxes(), [])
                seen = len(self.sim(last).hexes())
                self.click_control(IDC_FORWARD)
                self.assertEqual(self.sim(last).wait_more(seen), [FORWARD])
                seen += 1
                other = 1 if last == 3 else 3
                before = len(self.sim(other).hexes())
                self.kill("SIGKILL")
                self.assert_guard_stopped(last, seen)
                self.assertEqual(self.sim(other).settle()[before:], [],
                                 "bytes on COM%d after the kill" % other)
                self.finish_run()

    def settings_dialog(self, s):
        for d in s.dialogs:
            if d["title"] == SETTINGS_TITLE and d["owner"] == s.main["hwnd"]:
                return d
        return None

    def test_the_stop_angle_saved_is_the_one_sent(self):
        self.start_guarded()
        self.sim().wait_count(2)
        self.click_control(IDC_FORWARD)
        self.sim().wait_more(2)
        self.assertTrue(self.probe.post_main(WM_SYSCOMMAND, IDM_SETTINGS))
        s = self.wait_state(self.settings_dialog, "the settings dialog")
        d = self.settings_dialog(s)
        field = next(c for c in d["children"] if c["id"] == STOP_ANGLE)
        self.assertTrue(self.probe.ask("set-text %d 12" % field["hwnd"])["ok"])
        ok = next(c for c in d["children"] if c["id"] == IDOK)
        self.screen.click_rect(ok["rect"])
        self.wait_state(lambda s: self.settings_dialog(s) is None and s.main["enabled"],
                        "the settings dialog to close")
        seen = len(self.sim().hexes())
        self.kill("SIGKILL")
        self.assert_guard_stopped(1, seen, stop=position_packet(12))


if __name__ == "__main__":
    sys.exit(systest.main())
