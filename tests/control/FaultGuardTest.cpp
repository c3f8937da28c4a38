// What stands between a failure in the program and a servo left under
// torque.  An exception that escapes a handler is stopped at the dialog
// procedure, and the dialog ends the ordinary way (the controller's
// shut-down: STOP, then torque off).  A fault, or an exception that nothing
// can catch, ends the process at once: then the handlers the controller
// installs send STOP (unless EXIT=HOLD) and torque off to the open port on
// the way out.
//
// The faults are made on purpose in a child process of this test program
// (started with --fault-child KIND), which runs the same controller code on
// COM1; the real program has no such switch.  The exceptions stopped at the
// boundary are thrown in a child too: when the boundary is missing, the
// child either ends at once (std::terminate) or never ends (a dialog that
// outlives its failed handler), and the test says which instead of dying
// with it or hanging until CTest gives up.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "control/TrainController.h"
#include "framework/WinApp.h"
#include "res/resource.h"
#include "servo/SerialPort.h"
#include "tests/testbed/ControllerTestDialog.h"
#include "tests/testbed/Fixtures.h"
#include "tests/testbed/PtyHub.h"
#include "tests/testbed/ServoWire.h"
#include "ui/NGaugeDlg.h"

namespace {

const char kSettings[] = "[CONTROL]\r\nFORWARD=90\r\n";

// --- the child ----------------------------------------------------------------

BOOL CALLBACK ThrowFromCallback(HWND, LPARAM) {
    // Called by the system: nothing can unwind from here.
    throw std::bad_alloc();
}

// Stands for the system's own handling of a crash, installed before the
// controller's handler, which must hand on to it: ends the process with the
// fault's code, with no crash box or debugger (Wine would start one), so
// that the child ends unattended.
LONG WINAPI EndQuietly(EXCEPTION_POINTERS*) {
    return EXCEPTION_EXECUTE_HANDLER;
}

constexpr UINT kThrowMessage = WM_APP + 5;

// The main dialog with a handler that fails the way a handler can: out of
// memory.
class CThrowingDlg : public CNGaugeDlg {
  public:
    BOOL OnInitDialog() override {
        BOOL b = CNGaugeDlg::OnInitDialog();
        if (m_bThrowInInit)
            throw std::bad_alloc();
        PostMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_FORWARD, BN_CLICKED), 0);
        PostMessageW(m_hWnd, kThrowMessage, 0, 0);
        return b;
    }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        if (message == kThrowMessage) {
            m_bReached = TRUE;
            throw std::bad_alloc();
        }
        return CNGaugeDlg::OnWndMsg(message, wParam, lParam, pResult);
    }
    BOOL m_bThrowInInit = FALSE;
    BOOL m_bReached = FALSE;
};

// Runs the throwing dialog to its end and writes what came of it to
// outcome.txt in the current directory, which the test shares.
[[noreturn]] void RunThrowingDialog(BOOL bInInit) {
    CWinApp app;
    CThrowingDlg dlg;
    app.m_pMainWnd = &dlg;
    dlg.m_bThrowInInit = bInInit;
    INT_PTR nResult = dlg.DoModal();
    app.m_pMainWnd = nullptr;
    char szOutcome[128];
    std::snprintf(szOutcome, sizeof szOutcome, "DoModal %d, handler %s, controller %s, port %s",
                  static_cast<int>(nResult), dlg.m_bReached ? "reached" : "not reached",
                  dlg.m_pController ? "kept" : "gone",
                  g_hComm == INVALID_HANDLE_VALUE ? "closed" : "open");
    FILE* f = std::fopen("outcome.txt", "wb");
    if (!f)
        ExitProcess(92);
    std::fputs(szOutcome, f);
    std::fclose(f);
    ExitProcess(0);
}

[[noreturn]] void RunChild(const char* pszKind) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(EndQuietly);
    if (std::strcmp(pszKind, "throw-in-handler") == 0)
        RunThrowingDialog(FALSE);
    if (std::strcmp(pszKind, "throw-in-init") == 0)
        RunThrowingDialog(TRUE);
    CControllerTestDialog dialog;
    if (!dialog.Start())
        ExitProcess(90);
    dialog.m_window.Click(IDC_FORWARD);
    if (std::strcmp(pszKind, "fault") == 0) {
        volatile int* p = nullptr;
        *p = 1;
    } else if (std::strcmp(pszKind, "escape") == 0) {
        EnumWindows(ThrowFromCallback, 0);
    }
    ExitProcess(91); // not reached
}

// Before GoogleTest's main: a child does its one thing and never returns.
struct CChildSwitch {
    CChildSwitch() {
        if (__argc == 3 && std::strcmp(__argv[1], "--fault-child") == 0)
            RunChild(__argv[2]);
    }
} g_childSwitch;

// How long a child may take: each ends within a second or two when all is
// well, so reaching this means it never would.
constexpr DWORD kChildDeadlineMs = 20000;
constexpr DWORD kChildTimedOut = 0xFFFFFFFE;

// Runs this program as a child of the given kind; its exit code, or
// kChildTimedOut (the child ended by force) past the deadline.
DWORD RunFaultChild(const char* pszKind) {
    char szPath[MAX_PATH];
    GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    std::string cmd = std::string("\"") + szPath + "\" --fault-child " + pszKind;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return 0xFFFFFFFF;
    DWORD dwCode = kChildTimedOut;
    if (WaitForSingleObject(pi.hProcess, kChildDeadlineMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &dwCode);
    else
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return dwCode;
}

class FaultGuard : public ::testing::Test {
  protected:
    void TearDown() override {
        m_hub.Unmap(1);
        CloseComPort();
    }
    CTempCurrentDir m_dir;
    CPtyHub m_hub;
};

TEST_F(FaultGuard, AFaultOrAnUncatchableExceptionStillStopsAndSendsTorqueOff) {
    const std::string upToTheFault = JoinHex({TorqueOnHex(), PositionHex(0), PositionHex(90)});
    struct {
        const char* kind;
        const char* exitLine; // [CONTROL] EXIT, or ""
        DWORD exitCode;
        std::string lastWords;
    } cases[] = {
        // The process ends on the fault.
        {"fault", "", EXCEPTION_ACCESS_VIOLATION, JoinHex({PositionHex(0), TorqueOffHex()})},
        // std::terminate, as abort() would.
        {"escape", "", 3, JoinHex({PositionHex(0), TorqueOffHex()})},
        // Held: the torque goes where the servo stands.
        {"fault", "EXIT=HOLD\r\n", EXCEPTION_ACCESS_VIOLATION, TorqueOffHex()},
        {"escape", "EXIT=HOLD\r\n", 3, TorqueOffHex()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.exitLine);
        m_dir.WriteFile("dired.ini", std::string(kSettings) + c.exitLine);
        ASSERT_TRUE(m_hub.Map(1));
        EXPECT_EQ(RunFaultChild(c.kind), c.exitCode);
        // The child has ended: everything up to the fault, then STOP and
        // torque off, and nothing after.
        const std::string expected = JoinHex({upToTheFault, c.lastWords});
        EXPECT_EQ(Got(m_hub, 1, expected), expected);
        m_hub.Unmap(1);
    }
}

// --- the boundary ----------------------------------------------------------------

TEST_F(FaultGuard, AnExceptionFromAHandlerEndsTheDialogWithStopThenTorqueOff) {
    struct {
        const char* kind;
        const char* outcome;
        std::string bytes;
    } cases[] = {
        {"throw-in-handler", "DoModal -1, handler reached, controller gone, port closed",
         JoinHex({TorqueOnHex(), PositionHex(0), PositionHex(90), PositionHex(0), TorqueOffHex()})},
        {"throw-in-init", "DoModal -1, handler not reached, controller gone, port closed",
         JoinHex({TorqueOnHex(), PositionHex(0), PositionHex(0), TorqueOffHex()})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        m_dir.WriteFile("dired.ini", kSettings);
        ASSERT_TRUE(m_hub.Map(1));
        DWORD dwCode = RunFaultChild(c.kind);
        ASSERT_NE(dwCode, kChildTimedOut)
            << "the dialog was still running " << kChildDeadlineMs / 1000
            << " s after its handler threw: the dialog procedure's exception boundary "
               "stopped the exception but did not end the dialog";
        ASSERT_NE(dwCode, 3u) << "the exception went past the dialog procedure and ended the "
                                 "process (std::terminate): no exception boundary stopped it";
        ASSERT_EQ(dwCode, 0u);
        EXPECT_EQ(m_dir.ReadFile("outcome.txt"), c.outcome);
        EXPECT_EQ(Got(m_hub, 1, c.bytes), c.bytes);
        m_hub.Unmap(1);
    }
}

} // namespace
