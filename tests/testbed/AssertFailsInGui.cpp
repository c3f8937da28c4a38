// A GUI program whose only act is a failed assert, built like NGauge.exe in
// the test trees (the windows subsystem, AssertsToStderr.cpp linked in): it
// shows that such a failure ends the process at once with its message on
// stderr, rather than waiting behind a box (tests/testbed/test_asserts.py).

#include <windows.h>

#include <cassert>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const int nServos = 1;
    assert(nServos == 2 && "the planted failure of this check");
    // Reached only where asserts are compiled out or do not end the
    // process: a distinct code, so that the test can tell it from abort's.
    return nServos == 2 ? 0 : 42;
}
