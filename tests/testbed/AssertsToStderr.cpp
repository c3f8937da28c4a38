// Linked into the test trees' programs only (NGAUGE_ASSERTS): a failed
// assert in a GUI program reports to stderr and ends the process, instead
// of showing the C runtime's modal box.
//
// In a program built for the windows subsystem the runtime's assert shows
// a message box and waits for a click that no test gives: the test would
// sit out its deadline and report a hang, or a time-out, not the broken
// invariant.  With the error mode set to stderr the runtime prints
// "Assertion failed: ..., file ..., line ..." and aborts at once; the test
// harness sees the program end and shows Wine's output, the message among
// it.  The program that ships never links this file: there a failed assert
// cannot happen, as NDEBUG takes the asserts out.

#include <stdlib.h>

namespace {

// A static object of the executable is made before WinMain runs, so the
// mode holds for every assert, the start-up's included.  The error mode
// belongs to the runtime DLL, which every module of the process shares: it
// covers the stand-in recogniser loaded into the program too.
struct CAssertsToStderr {
    CAssertsToStderr() { _set_error_mode(_OUT_TO_STDERR); }
};

CAssertsToStderr g_assertsToStderr;

} // namespace
