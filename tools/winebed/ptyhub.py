"""COM ports on pseudo-terminals, driven by the Windows-side tests.

A Windows test cannot make a Linux pseudo-terminal itself, so the runner
(python3 -m winebed run) starts this hub beside it.  The test connects over
TCP on 127.0.0.1, port NGAUGE_PTY_HUB, and sends one command per line; each
answer is one line starting with "ok" or "err".

  map N            new pty; dosdevices/comN -> its slave.  "ok /dev/pts/K"
                   (unmapped again by "reset" or when this connection
                   closes)
  reset            unmap every port this connection mapped
  unmap N          remove the link and close the pty
  hangup N         close our side of the pty (the device "goes away"): a
                   program that has it open sees errors, and the link leads
                   nowhere, so that it cannot open the port again
  read N           everything that arrived since the last read, as hex
  wait N COUNT MS  wait until COUNT bytes are waiting (or MS passed), then
                   read as above
  settle N MS      wait until nothing has arrived for MS, then read
  termios N        line settings as the Linux side sees them:
                   "ok speed=115200 csize=8 parenb=0 cstopb=0 crtscts=0
                   ixon=0 ixoff=0" (a pty always shows csize=8 parenb=0:
                   the kernel forces them, whatever the program asked)
  stall N          stop reading the master side, as a device that takes
                   nothing more: the pty's buffer fills and the program's
                   writes time out
  hold N           stall, and stop the pty's output as well (tcflow
                   TCOOFF): the line takes no byte at all, and a purge of
                   what is queued does not make room, as a device that
                   holds its handshake (a stall alone is emptied by a purge)
  drain N          read again (and take what piled up meanwhile); after
                   hold, the output is started again first
  openers N        how many descriptors of the slave other processes hold:
                   0 once the program (and its wineserver) let the port go

The bytes are what reached the master side of the pty: tests check those.
A write to such a port reports the count of bytes it wrote, as a serial
port does on Windows (and fails once the pty has been hung up), so the
program judges its writes the same way here as there.
"""

import os
import select
import socket
import termios
import threading
import time
import tty

from winebed.prefix import block_port, point_com_link

_SPEEDS = {getattr(termios, n): int(n[1:]) for n in dir(termios)
           if n.startswith("B") and n[1:].isdigit()}
_CSIZE = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}


class ComPty:
    """A COM port of the prefix as a pseudo-terminal: dosdevices link
    `link` points at its slave, and what the program writes is read on
    the master side as it arrives, each chunk with the time it came on
    `clock` (a time.CLOCK_* id; the benchmarks match it to Wine's
    performance counter).  With raw, the slave starts in raw mode, as a
    program that never sets the line up would find a real port."""

    def __init__(self, link, clock=time.CLOCK_MONOTONIC, raw=False):
        self.link = link
        self.clock = clock
        self.master, self.slave = os.openpty()
        if raw:
            tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)
        self.chunks = []  # (time in ns on clock, bytes), not yet taken
        self.pending = 0  # their bytes
        self.last = time.monotonic()
        self.cond = threading.Condition()
        self.open = True
        self.closing = False
        self.reading = threading.Event()  # cleared while stalled
        self.reading.set()
        point_com_link(self.link, self.path)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        # Poll so that hangup() can stop this thread before closing the fd:
        # closing an fd does not wake a read blocked on it.  The time is
        # taken as soon as the read returns, before anything else.
        while not self.closing:
            try:
                if self.reading.wait(0.05) is False:
                    continue  # stalled: the bytes stay in the pty
                ready, _, _ = select.select([self.master], [], [], 0.05)
                if not ready:
                    continue
                chunk = os.read(self.master, 4096)
            except OSError:
                chunk = b""
            t = time.clock_gettime_ns(self.clock)
            with self.cond:
                if not chunk:
                    self.open = False
                    self.cond.notify_all()
                    return
                self.chunks.append((t, chunk))
                self.pending += len(chunk)
                self.last = time.monotonic()
                self.cond.notify_all()

    def stall(self, stalled, held=False):
        if stalled:
            self.reading.clear()
            if held:
                termios.tcflow(self.slave, termios.TCOOFF)
        else:
            termios.tcflow(self.slave, termios.TCOON)
            self.reading.set()

    def take_chunks(self):
        """[(arrival time in ns, bytes)] of everything not yet taken."""
        with self.cond:
            chunks, self.chunks, self.pending = self.chunks, [], 0
            return chunks

    def take(self):
        return b"".join(chunk for _, chunk in self.take_chunks())

    def wait(self, count, seconds):
        deadline = time.monotonic() + seconds
        with self.cond:
            while self.pending < count and self.open:
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                self.cond.wait(left)
        return self.take()

    def settle(self, seconds):
        with self.cond:
            while self.open:
                left = self.last + seconds - time.monotonic()
                if left <= 0:
                    break
                self.cond.wait(left)
        return self.take()

    def line_settings(self):
        iflag, _oflag, cflag, _lflag, _ispeed, ospeed, _cc = termios.tcgetattr(self.slave)
        crtscts = getattr(termios, "CRTSCTS", 0x80000000)
        return "speed=%d csize=%d parenb=%d cstopb=%d crtscts=%d ixon=%d ixoff=%d" % (
            _SPEEDS.get(ospeed, -1), _CSIZE[cflag & termios.CSIZE],
            int(bool(cflag & termios.PARENB)), int(bool(cflag & termios.CSTOPB)),
            int(bool(cflag & crtscts)), int(bool(iflag & termios.IXON)),
            int(bool(iflag & termios.IXOFF)))

    def openers(self):
        count = 0
        own = str(os.getpid())
        for pid in os.listdir("/proc"):
            if not pid.isdigit() or pid == own:
                continue
            fd_dir = "/proc/%s/fd" % pid
            try:
                fds = os.listdir(fd_dir)
            except OSError:
                continue
            for fd in fds:
                try:
                    if os.readlink(os.path.join(fd_dir, fd)) == self.path:
                        count += 1
                except OSError:
                    pass
        return count

    def hangup(self):
        # The link first: once our side is closed the kernel hands the pty's
        # number to the next pty made on this machine (another tree's hub,
        # another checkout's tests), and a program opening the port through
        # a link left pointing there would write to a stranger's port.
        try:
            block_port(self.link)
        except OSError:
            pass
        self.closing = True
        if self.reader.is_alive() and self.reader is not threading.current_thread():
            self.reader.join()
        with self.cond:
            self.open = False
            self.cond.notify_all()
        for fd in (self.slave, self.master):
            try:
                os.close(fd)
            except OSError:
                pass
        self.slave = self.master = -1

    def close(self):
        # Blocked first (hangup does so too): a link left dangling, even for
        # a moment, is the machine's own serial device to Wine.
        self.hangup()


class PtyHub:
    def __init__(self, dosdevices):
        self.dosdevices = dosdevices
        self.ports = {}
        self.lock = threading.Lock()
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(8)
        self.port = self.server.getsockname()[1]
        self.thread = None

    def start(self):
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def stop(self):
        try:
            self.server.close()
        except OSError:
            pass
        with self.lock:
            for p in self.ports.values():
                p.close()
            self.ports.clear()

    def _serve(self):
        while True:
            try:
                conn, _ = self.server.accept()
            except OSError:
                return
            threading.Thread(target=self._client, args=(conn,), daemon=True).start()

    def _client(self, conn):
        # The ports a client maps live as long as its connection: each test
        # (one CPtyHub) starts from a world with no COM ports at all.
        mine = set()
        f = conn.makefile("rwb", buffering=0)
        try:
            for line in f:
                try:
                    words = line.decode().split()
                    if words == ["reset"]:
                        for n in mine:
                            self._command(["unmap", str(n)])
                        mine.clear()
                        answer = "ok"
                    else:
                        answer = "ok " + self._command(words)
                        if words[0] == "map":
                            mine.add(int(words[1]))
                except Exception as e:  # any failure goes back to the test
                    answer = "err %s" % e
                f.write((answer.rstrip() + "\n").encode())
        except OSError:
            pass
        finally:
            conn.close()
            for n in mine:
                self._command(["unmap", str(n)])

    def _port(self, n):
        with self.lock:
            p = self.ports.get(n)
        if p is None:
            raise KeyError("com%d is not mapped" % n)
        return p

    def _command(self, words):
        cmd, n = words[0], int(words[1])
        if cmd == "map":
            with self.lock:
                old = self.ports.pop(n, None)
                if old:
                    old.close()
                p = self.ports[n] = ComPty(os.path.join(self.dosdevices, "com%d" % n))
            return p.path
        if cmd == "unmap":
            with self.lock:
                p = self.ports.pop(n, None)
            if p:
                p.close()
            return ""
        if cmd == "hangup":
            self._port(n).hangup()
            return ""
        if cmd == "read":
            return self._port(n).take().hex().upper()
        if cmd == "wait":
            return self._port(n).wait(int(words[2]), int(words[3]) / 1000).hex().upper()
        if cmd == "settle":
            return self._port(n).settle(int(words[2]) / 1000).hex().upper()
        if cmd == "termios":
            return self._port(n).line_settings()
        if cmd in ("stall", "hold", "drain"):
            self._port(n).stall(cmd != "drain", held=cmd == "hold")
            return ""
        if cmd == "openers":
            return str(self._port(n).openers())
        raise ValueError("unknown command " + cmd)
