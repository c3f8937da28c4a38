// Client for the test bed's pty hub (tools/winebed/ptyhub.py).
//
// A Windows test maps COM ports to Linux pseudo-terminals through it and
// reads back the bytes that reached the Linux side, and the line settings
// the port was given.  The runner tells us the hub's TCP port in
// NGAUGE_PTY_HUB.  Every call fails the current test on a transport error.
#pragma once

#include <string>

#include "tests/testbed/Hex.h"

// How long a test waits at most for bytes it expects (CPtyHub::Wait).
constexpr int kWaitBoundMs = 30000;

class CPtyHub {
  public:
    CPtyHub();
    ~CPtyHub();
    CPtyHub(const CPtyHub&) = delete;
    CPtyHub& operator=(const CPtyHub&) = delete;

    bool IsConnected() const { return m_socket != ~0u; }

    // Map COMn to a new pty (replacing any older mapping of n), and list it
    // among the PC's serial ports (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM) as a
    // serial driver lists a port that is present.  A hub connects with no
    // port listed, and takes its ports off the list when it goes.
    bool Map(int n);
    // Remove the mapping and close the pty: COMn no longer exists, nor is
    // it listed.
    bool Unmap(int n);
    // Close the Linux side while a program may still hold the port open, as
    // a pulled adapter does: its writes fail, COMn cannot be opened again
    // until it is mapped anew, and it is no longer listed.
    bool Hangup(int n);
    // Stop taking bytes from COMn, as a device that has stopped draining
    // the line: once the pty's buffer is full the program's writes time
    // out.  Drain takes them again.
    bool Stall(int n);
    // Stall, and a line that takes nothing at all even once what is
    // queued is dropped (PurgeComm empties a stalled pty's buffer): a
    // device that holds its handshake.  Drain ends it.
    bool Hold(int n);
    bool Drain(int n);

    // All bytes that arrived since the last read.
    Bytes Read(int n);
    // Wait until at least `count` bytes are waiting (at most `ms`), then read.
    // The bound is only for a fault: the wait ends as soon as the bytes are
    // there, and a machine busy with other builds can take seconds to let
    // Wine's threads run, so it is generous.
    Bytes Wait(int n, size_t count, int ms = kWaitBoundMs);
    // Wait until the line has been quiet for `ms`, then read.
    Bytes Settle(int n, int ms = 300);
    // "speed=115200 csize=8 parenb=0 cstopb=0 crtscts=0 ixon=0 ixoff=0"
    std::string LineSettings(int n);
    // Descriptors of COMn's pty that processes other than the hub hold (the
    // Wine process and its server while the port is open), or -1.
    int Openers(int n);

    // The raw protocol: one command line, one answer line ("ok ...", "err ...").
    std::string Command(const std::string& line);

  private:
    unsigned m_socket;
    std::string m_pending;
};

// What COMn got: the bytes of `hex`, waited for however slow the machine,
// then whatever else arrives before the line goes quiet.  A wait for bytes
// whose count is known, where a quiet spell alone could come too soon.
inline std::string Got(CPtyHub& hub, int n, const std::string& hex) {
    Bytes bytes = hub.Wait(n, FromHex(hex).size());
    Bytes more = hub.Settle(n);
    bytes.insert(bytes.end(), more.begin(), more.end());
    return HexBytes(bytes);
}
