#!/usr/bin/env python3
"""dired.ini as a file, through the real NGauge.exe: held by another program
at start-up or at a port change, read-only, a symbolic link, temporary
names planted in advance, what a crashed run left, a servo that cannot be
reached at exit, and two copies of the program on one file or on two.

Another program's hold is made by ngauge-holder.exe (tests/system/holder.cpp),
which opens the file for itself alone, as an editor or a virus scanner
does for a moment: under Wine every other open then fails, the profile
functions' own included."""

import glob
import os
import re
import signal
import stat
import subprocess
import sys
import tempfile
import threading

import systest
from winebed import wine_command
from winebed.resources import fill
from systest import (COM_NO_NOT_STORED, COM_NO_READ_ONLY, IDCANCEL, IDOK, MAIN_TITLE,
                     SETTINGS_HELD, STOP, TORQUE_OFF, TORQUE_OFF_FAILED, TORQUE_ON, WM_COMMAND,
                     RES, State, position_packet, texts)

DEFAULT_STOP = position_packet(0)


class Holder:
    """ngauge-holder.exe holding one file until released."""

    def __init__(self, test, path):
        exe = os.path.join(os.path.dirname(test.bed.paths.probe), "ngauge-holder.exe")
        self.proc = test.bed.spawn(wine_command([exe, os.path.basename(path)]), cwd=os.path.dirname(path),
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        line = self.proc.stdout.readline().decode().strip()
        test.assertEqual(line, "held")

    def release(self):
        self.proc.stdin.write(b"go\n")
        self.proc.stdin.close()
        line = self.proc.stdout.readline().decode().strip()
        self.proc.wait(timeout=systest.DEADLINE)
        self.proc.stdout.close()
        return line


class Indexer:
    """ngauge-indexer.exe watching a folder: each fresh temporary file of the
    settings writer held for itself alone for `hold_ms`, as a virus scanner
    or a search indexer does."""

    def __init__(self, test, folder, hold_ms):
        exe = os.path.join(os.path.dirname(test.bed.paths.probe), "ngauge-indexer.exe")
        self.proc = test.bed.spawn(wine_command([exe, ".", str(hold_ms)]), cwd=folder,
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        test.assertEqual(self.proc.stdout.readline().decode().strip(), "ready")

    def stop(self):
        """Ends it; the names of the files it held."""
        self.proc.stdin.write(b"go\n")
        self.proc.stdin.close()
        lines = self.proc.stdout.read().decode().splitlines()
        self.proc.wait(timeout=systest.DEADLINE)
        self.proc.stdout.close()
        return [line[len("held "):] for line in lines if line.startswith("held ")]


def fnv1a(data):
    """The hash of a temporary file's seal."""
    h = 2166136261
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def sealed_name(pid, counter, content):
    """The name the settings writer gives a temporary file for `content`."""
    return "dired.ini.%d-%d-%d-%08x.ngauge-tmp" % (pid, counter, len(content), fnv1a(content))


# Where probehook.cpp holds a save (the probe's hold-saves).
BEFORE_REPLACE, MOVED_ASIDE, AFTER_REPLACE = 1, 2, 3


class SettingsFileTest(systest.SystemTestCase):

    def answer_box(self, beginning):
        """The one box up, whose text starts with `beginning`: answered OK.
        Returns its text."""
        s = self.wait_state(lambda s: s.message_boxes(), "a box starting %r" % beginning)
        boxes = s.message_boxes()
        self.assertEqual(len(boxes), 1)
        text = "".join(texts(boxes[0]))
        self.assertIn(beginning, text)
        self.probe.ask("post %d %d %d 0" % (boxes[0]["hwnd"], WM_COMMAND, IDOK))
        self.wait_state(lambda s: not s.message_boxes(), "the box to go", may_end=True)
        return text

    def fresh_dir(self, com_no=1):
        """A current directory with the usual settings, for a start that
        must find it prepared (start(workdir=...))."""
        self.dir = tempfile.mkdtemp(dir=self.root)
        self.write_settings(com_no)

    def read(self, name="dired.ini"):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def close_and_check(self, port):
        self.probe.post_main(WM_COMMAND, IDCANCEL, 0)
        self.assert_gone()
        self.assert_ends_with_torque_off(port)

    # -- held ----------------------------------------------------------------------------

    def test_held_at_start_runs_on_the_defaults_and_keeps_the_file(self):
        # The file says COM3 and STOP at 5 degrees; held throughout the
        # start-up, the program says so and runs on COM1 with STOP at 0.
        # Held before the program's first look: the holder starts first.
        self.fresh_dir(com_no=3)
        before = self.read()
        holders = []
        self.start(ports=(1, 2, 3), workdir=self.dir, wait=False,
                   before_spawn=lambda: holders.append(Holder(self, self.settings_path)))
        holder = holders[0]
        text = self.answer_box(SETTINGS_HELD)
        self.assertIn("dired.ini", text)
        self.wait_state(State.main_visible, "the main dialog")
        self.assertEqual(self.sim(1).wait_count(2), [TORQUE_ON, DEFAULT_STOP])
        self.assertEqual(self.sim(3).settle(), [], "COM3, the file's port")
        self.assertEqual(holder.release(), "released")

        # A port change now stores its number and nothing else: the
        # defaults in use are not written over the user's values.
        self.choose_port(2)
        self.assertEqual(self.sim(2).wait_count(2), [TORQUE_ON, DEFAULT_STOP])
        self.assertEqual(self.read(), before.replace(b"COM_NO=3", b"COM_NO=2"))
        self.close_and_check(2)

    def test_held_at_a_port_change_is_told_and_the_port_moves(self):
        self.start(ports=(1, 3))
        before = self.read()
        self.assertEqual(self.sim(1).wait_count(2), [TORQUE_ON, STOP])
        holder = Holder(self, self.settings_path)
        self.choose_port(3)
        self.assertEqual(self.sim(3).wait_count(2), [TORQUE_ON, STOP])
        text = self.answer_box(COM_NO_NOT_STORED)
        self.assertIn(systest.RES.string("IDS_STORE_HELD"), text)  # ERROR_SHARING_VIOLATION
        holder.release()
        self.assertEqual(self.read(), before)
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(
            ["dired.ini", "wine.log", "sim-com1.log", "sim-com3.log"]))
        self.close_and_check(3)

    # -- read-only -----------------------------------------------------------------------

    def test_read_only_file_is_never_written(self):
        self.start(ports=(1, 3))
        before = self.read()
        os.chmod(self.settings_path, 0o444)
        self.assertEqual(self.sim(1).wait_count(2), [TORQUE_ON, STOP])
        self.choose_port(3)
        self.assertEqual(self.sim(3).wait_count(2), [TORQUE_ON, STOP])
        self.answer_box(COM_NO_READ_ONLY)
        self.assertEqual(self.read(), before)
        self.assertEqual(stat.S_IMODE(os.stat(self.settings_path).st_mode), 0o444)
        self.close_and_check(3)

    # -- links and planted names -----------------------------------------------------------

    def test_link_stays_a_link_and_planted_names_are_gone_round(self):
        # dired.ini a link to real/settings.ini; every temporary name the
        # first save could take planted as a link to a file of the user's.
        self.fresh_dir()
        before = self.read()
        real = os.path.join(self.dir, "real")
        os.mkdir(real)
        target = os.path.join(real, "settings.ini")
        os.rename(self.settings_path, target)
        os.chmod(target, 0o640)
        os.symlink(os.path.join("real", "settings.ini"), self.settings_path)
        victim = os.path.join(self.dir, "victim.txt")
        with open(victim, "wb") as f:
            f.write(b"victim")

        self.start(ports=(1, 3), workdir=self.dir)
        pid = self.state().main["pid"]
        planted = ["settings.ini.%d-%d.ngauge-tmp" % (pid, n) for n in range(1, 21)]
        for name in planted:
            os.symlink(victim, os.path.join(real, name))
        self.assertEqual(self.sim(1).wait_count(2), [TORQUE_ON, STOP])
        self.choose_port(3)
        self.assertEqual(self.sim(3).wait_count(2), [TORQUE_ON, STOP])

        self.assertTrue(os.path.islink(self.settings_path), "dired.ini is still a link")
        with open(target, "rb") as f:
            self.assertEqual(f.read(), before.replace(b"COM_NO=1", b"COM_NO=3"))
        with open(victim, "rb") as f:
            self.assertEqual(f.read(), b"victim")
        self.assertEqual(sorted(os.listdir(real)), sorted(["settings.ini"] + planted))
        for name in planted:
            self.assertTrue(os.path.islink(os.path.join(real, name)))
        self.close_and_check(3)

    # -- what a crashed run left ---------------------------------------------------------

    def test_leftovers_of_an_ended_run_are_removed_at_start(self):
        # 4294967290 names no process.  Only the names of this program go;
        # another file's, and the name an earlier version used, stay.
        self.fresh_dir()
        names = {"dired.ini.4294967290-1.ngauge-tmp": False,
                 "dired.ini.4294967290-2.ngauge-tmp": False,
                 "dired.ini.4294967290.tmp": True,
                 "notes.ini.4294967290-1.ngauge-tmp": True}
        for name in names:
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(b"[COM]\r\nCOM_NO=9\r\n")
        self.start(ports=(1,), workdir=self.dir)
        self.assertEqual(self.sim(1).wait_count(2), [TORQUE_ON, STOP])
        for name, kept in names.items():
            self.assertEqual(os.path.exists(os.path.join(self.dir, name)), kept, name)
        self.close_and_check(1)

    def start_restoring(self, leftover, content):
        """The next start puts the whole copy `leftover` in place of the
        missing dired.ini, names it in its box, and runs on it: COM3,
        `content` in the file, no temporary file left."""
        self.start(ports=(1, 3), workdir=self.dir, wait=False)
        text = self.answer_box(RES.string("IDS_SETTINGS_RESTORED").split("%1")[0])
        self.assertIn(leftover, text)
        self.wait_state(State.main_visible, "the main dialog")
        self.assertEqual(self.sim(3).wait_count(2), [TORQUE_ON, STOP])
        self.assertEqual(self.read(), content)
        self.assertNotIn(leftover, os.listdir(self.dir))
        self.assertEqual(self.temps(), [])
        self.close_and_check(3)

    def test_a_missing_file_comes_back_from_the_whole_copy_a_save_left(self):
        # A save cut short after the old file went (4294967290 names no
        # process): the start puts its new file in place, says so, and
        # runs on it, COM3.
        self.fresh_dir(com_no=3)
        content = self.read()
        os.remove(self.settings_path)
        name = sealed_name(4294967290, 7, content)
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(content)
        self.start_restoring(name, content)

    def test_a_half_written_copy_is_not_used_and_the_defaults_are_told(self):
        # Sealed for the whole file but cut short: not the user's settings.
        self.fresh_dir(com_no=3)
        content = self.read()
        os.remove(self.settings_path)
        name = sealed_name(4294967290, 7, content)
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(content[:len(content) // 2])
        self.start(ports=(1, 3), workdir=self.dir, wait=False)
        text = self.answer_box(RES.string("IDS_SETTINGS_LEFTOVER_BROKEN").split("%1")[0])
        self.assertIn(name, text)
        self.wait_state(State.main_visible, "the main dialog")
        self.assertEqual(self.sim(1).wait_count(2), [TORQUE_ON, DEFAULT_STOP])
        self.assertEqual(self.sim(3).settle(), [], "COM3, the half-written file's port")
        self.assertFalse(os.path.exists(self.settings_path))
        self.close_and_check(1)

    # -- killed in the middle of a save -----------------------------------------------

    def kill_in_a_port_change(self, moment):
        """The program on COM1, its next save held at `moment` for good
        (probehook.cpp), COM3 picked, and the program killed with SIGKILL
        once the save stands there.  Returns the file's bytes before and
        the bytes the save was writing."""
        self.fresh_dir(com_no=1)
        old = self.read()
        new = old.replace(b"COM_NO=1", b"COM_NO=3")
        self.start(ports=(1, 3), workdir=self.dir)
        self.assertEqual(self.sim(1).wait_count(2), [TORQUE_ON, STOP])
        self.assertTrue(self.probe.ask("hold-saves %d" % moment)["ok"])
        self.choose_port(3)
        self.assertTrue(self.probe.ask("wait-save-held")["ok"], "the save reached its moment")
        pids = systest.program_pids(self.bed.prefix)
        self.assertEqual(len(pids), 1, pids)
        os.kill(pids[0], signal.SIGKILL)
        self.wait_exit()
        return old, new

    def temps(self):
        """The sealed temporary files of the writer in the folder."""
        return sorted(os.path.basename(p)
                      for p in glob.glob(os.path.join(self.dir, "*.ngauge-tmp")))

    def start_again_quietly(self, port, content):
        """The next start finds `content` in dired.ini, says nothing of it,
        runs on `port` and leaves no temporary file."""
        s = self.start(ports=(1, 3), workdir=self.dir)
        self.assertEqual(s.message_boxes(), [])
        self.assertEqual(self.sim(port).wait_count(2), [TORQUE_ON, STOP])
        self.assertEqual(self.read(), content)
        self.assertEqual(self.temps(), [])
        self.close_and_check(port)

    def test_killed_before_the_replacement_keeps_the_old_file(self):
        # The new content whole under its sealed name, the old file in
        # place: the old file is the settings, the leftover goes.
        old, new = self.kill_in_a_port_change(BEFORE_REPLACE)
        self.assertEqual(self.read(), old)
        [temp] = self.temps()
        self.assertEqual(self.read(temp), new)
        self.start_again_quietly(1, old)

    def test_killed_with_the_old_file_moved_aside_restores_the_new_one_and_says_so(self):
        # No dired.ini at all: the old one under the system's name, the new
        # one under its sealed name, which the next start puts in place.
        old, new = self.kill_in_a_port_change(MOVED_ASIDE)
        self.assertFalse(os.path.exists(self.settings_path))
        [aside] = [os.path.basename(p) for p in glob.glob(os.path.join(self.dir, "rf*.tmp"))]
        self.assertEqual(self.read(aside), old)
        [temp] = self.temps()
        self.assertEqual(self.read(temp), new)
        self.start_restoring(temp, new)

    def test_killed_right_after_the_replacement_keeps_the_new_file(self):
        old, new = self.kill_in_a_port_change(AFTER_REPLACE)
        self.assertEqual(self.read(), new)
        self.assertEqual(self.temps(), [])
        self.start_again_quietly(3, new)

    # -- a scanner at every save --------------------------------------------------------

    def test_a_scanner_holding_every_fresh_file_loses_nothing(self):
        # Each new temporary file held for 300 ms, at every port change, in
        # a UTF-8 file (checked in memory, so the hold meets the
        # replacement itself) and a Shift_JIS one (checked on the file).
        utf8 = ("; 配線メモ\r\n" + systest.settings_text(1)).encode("utf-8")
        for name, settings in (("utf-8", utf8), ("shift_jis", True)):
            with self.subTest(name):
                self.start(ports=(1, 2, 3), settings=settings)
                self.assertEqual(self.sim(1).wait_count(2), [TORQUE_ON, STOP])
                indexer = Indexer(self, self.dir, 300)
                changes = [2, 3, 2, 3, 2, 3]
                for port in changes:
                    seen = len(self.sim(port).packets)
                    self.choose_port(port)
                    self.sim(port).wait_for(TORQUE_ON, seen)
                    # Stored before the old port closed: there by now.
                    self.assertEqual(re.search(rb"COM_NO=(\d+)", self.read()).group(1),
                                     str(port).encode())
                held = indexer.stop()
                # The scanner got hold of fresh files (which ones depends on
                # whether it is quicker than the save's next step), and no
                # save left anything behind.
                self.assertTrue(held, "the scanner held no file")
                self.assertEqual(sorted(n for n in os.listdir(self.dir)
                                        if n.endswith(".tmp") or n.endswith(".ngauge-tmp")), [])
                self.close_and_check(3)

    # -- the servo at exit ---------------------------------------------------------------

    def test_torque_off_that_cannot_go_out_at_exit_is_told(self):
        self.start(ports=(1,))
        self.assertEqual(self.sim(1).wait_count(2), [TORQUE_ON, STOP])
        self.sim(1).stop()  # the adapter pulled: writes to COM1 fail
        self.probe.post_main(WM_COMMAND, IDCANCEL, 0)
        self.answer_box(TORQUE_OFF_FAILED)
        self.assertEqual(self.wait_exit(), 0)

    def test_torque_off_failing_at_the_end_of_the_session_shows_no_box(self):
        # Nobody would see it, and it would hold up the log-off.
        self.start(ports=(1,))
        self.assertEqual(self.sim(1).wait_count(2), [TORQUE_ON, STOP])
        self.sim(1).stop()
        ending = threading.Thread(target=lambda: subprocess.run(
            ["wineboot", "--end-session"], env=self.bed.env, timeout=systest.DEADLINE,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        ending.start()
        boxes = []
        while self.program.poll() is None:
            s = self.state()
            boxes += [texts(d) for d in s.message_boxes()]
            if boxes:
                break
        ending.join()
        self.assertEqual(boxes, [])
        self.wait_exit()

    # -- two copies ----------------------------------------------------------------------

    def test_a_second_copy_on_the_same_file_shows_the_first_and_ends(self):
        # A on COM1 in one folder; C on A's file, by the same folder and
        # through a link from a third folder with other case in its name.
        self.start(ports=(1, 3))
        a_hwnd = self.state().main["hwnd"]
        a_dir = self.dir
        b_dir = os.path.join(self.root, "b")
        os.mkdir(b_dir)
        with open(os.path.join(b_dir, "dired.ini"), "wb") as f:
            f.write(systest.settings_text(3).replace("\n", "\r\n").encode("cp932"))
        link_dir = os.path.join(self.root, "Link")
        os.mkdir(link_dir)
        os.symlink(os.path.join(a_dir, "DIRED.ini"), os.path.join(link_dir, "dired.ini"))
        os.symlink("dired.ini", os.path.join(a_dir, "DIRED.ini"))
        self.assertEqual(self.sim(1).wait_count(2), [TORQUE_ON, STOP])

        b_seen = 0
        for where in (a_dir, link_dir):
            # B, on a file of its own in another folder, runs beside A and
            # comes to the front.
            b = self.spawn_copy(b_dir)
            s = self.wait_state(lambda s: len(self.mains(s)) == 2, "two main dialogs")
            self.assertEqual(self.sim(3).wait_count(b_seen + 2)[b_seen:], [TORQUE_ON, STOP])
            b_hwnd = [d["hwnd"] for d in self.mains(s) if d["hwnd"] != a_hwnd][0]
            self.wait_state(lambda s: s.raw.get("foreground") == b_hwnd, "B in front")

            # C ends at once, A comes to the front, and neither servo hears
            # anything more.
            c = self.spawn_copy(where)
            self.assertEqual(c.wait(timeout=systest.DEADLINE), 0, "the second copy's exit code")
            self.wait_state(lambda s: s.raw.get("foreground") == a_hwnd, "A in front")
            s = self.state()
            self.assertEqual(len(self.mains(s)), 2)
            self.assertEqual([d for d in s.dialogs if d["title"] != MAIN_TITLE], [], "a box")
            self.assertEqual(self.sim(1).settle(), [TORQUE_ON, STOP])

            self.probe.ask("post %d %d %d 0" % (b_hwnd, WM_COMMAND, IDCANCEL))
            self.assertEqual(b.wait(timeout=systest.DEADLINE), 0)
            self.assertEqual(self.sim(3).wait_count(b_seen + 4)[b_seen + 2:], [STOP, TORQUE_OFF])
            b_seen += 4

        self.close_and_check(1)
        self.assertEqual(self.sim(1).hexes(), [TORQUE_ON, STOP, STOP, TORQUE_OFF])

    def test_a_second_copy_on_the_same_port_gets_the_port_box_and_leaves_the_servo_alone(self):
        # A on COM1 in one folder; B in another, its own file naming COM1
        # too.  A pty would let both open it; a COM port on Windows opens
        # once.  B is told, and B's end sends nothing to A's servo.
        self.start(ports=(1,))
        a_hwnd = self.state().main["hwnd"]
        self.assertEqual(self.sim(1).wait_count(2), [TORQUE_ON, STOP])
        b_dir = os.path.join(self.root, "b")
        os.mkdir(b_dir)
        with open(os.path.join(b_dir, "dired.ini"), "wb") as f:
            f.write(systest.settings_text(1).replace("\n", "\r\n").encode("cp932"))
        b = self.spawn_copy(b_dir)

        in_use = fill(RES.string("IDS_PORT_IN_USE"), "COM1")
        s = self.wait_state(lambda s: s.message_boxes(), "B's port failure box")
        box = s.message_boxes()[0]
        said = [t for t in texts(box) if t.startswith(RES.string("IDS_COM_INIT_FAILED"))]
        self.assertEqual(len(said), 1, texts(box))
        self.assertIn(in_use, said[0].splitlines())
        self.probe.ask("post %d %d %d 0" % (box["hwnd"], WM_COMMAND, IDOK))

        status_id = RES.id("IDC_PORT_STATUS")
        s = self.wait_state(lambda s: len(self.mains(s)) == 2, "B's main dialog")
        b_main = [d for d in self.mains(s) if d["hwnd"] != a_hwnd][0]
        status = [c["text"] for c in b_main["children"] if c["id"] == status_id]
        self.assertEqual(status[0].splitlines()[0], in_use)

        self.probe.ask("post %d %d %d 0" % (b_main["hwnd"], WM_COMMAND, IDCANCEL))
        self.assertEqual(b.wait(timeout=systest.DEADLINE), 0, "the second copy's exit code")
        # A's servo heard nothing of B, and A still drives it.
        self.assertEqual(self.sim(1).settle(), [TORQUE_ON, STOP])
        self.close_and_check(1)
        self.assertEqual(self.sim(1).hexes(), [TORQUE_ON, STOP, STOP, TORQUE_OFF])

    def mains(self, s):
        return [d for d in s.dialogs if d["title"] == MAIN_TITLE]

    def spawn_copy(self, workdir):
        log = open(os.path.join(workdir, "wine-%d.log" % len(os.listdir(workdir))), "wb")
        self.addCleanup(log.close)
        return self.bed.spawn(wine_command([self.bed.paths.exe]), cwd=workdir, env=dict(self.bed.env),
                              stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)


if __name__ == "__main__":
    sys.exit(systest.main())
