// The session ending while start-up waits in one of its boxes: the box runs
// a message loop of its own, in which the dialog's end-of-session handling
// shuts the controller down.  After that nothing may start, least of all a
// port with torque on.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "control/TrainController.h"
#include "servo/SerialPort.h"
#include "tests/testbed/ControllerTestDialog.h"
#include "tests/testbed/Fixtures.h"
#include "tests/testbed/PtyHub.h"

namespace {

// Waits for start-up's box, ends the session inside it (a message sent to
// the test window, which its handler turns into the dialog's shut-down),
// then answers the box.
void EndSessionInTheBox(HWND hWndDialog, std::atomic<bool>* pbEnded) {
    for (int i = 0; i < 1000; i++) {
        if (HWND hBox = FindMessageBox()) {
            DWORD_PTR result = 0;
            SendMessageTimeoutW(hWndDialog, WM_APP, 0, 0, SMTO_NORMAL, 10000, &result);
            *pbEnded = true;
            PostMessageW(hBox, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(hBox, IDOK)));
            return;
        }
        Sleep(10);
    }
}

TEST(StartupEnd, SessionEndingInTheHeldFileBoxStartsNothing) {
    CTempCurrentDir dir;
    CPtyHub hub;
    ASSERT_TRUE(hub.Map(1));
    dir.WriteFile("dired.ini", "[COM]\r\nCOM_NO=1\r\n");
    // Held for itself alone, as a sync tool or an editor would.
    HANDLE hHold = CreateFileA("dired.ini", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               0, nullptr);
    ASSERT_NE(hHold, INVALID_HANDLE_VALUE);

    CControllerTestDialog dialog;
    // The recogniser's message stands in for the dialog's end of session.
    dialog.m_window.OnApp(
        [](void* p) {
            auto* self = static_cast<CControllerTestDialog*>(p);
            if (self->m_pController)
                self->m_pController->ShutDown();
        },
        &dialog);
    std::atomic<bool> bEnded{false};
    std::thread ender(EndSessionInTheBox, dialog.m_window.Hwnd(), &bEnded);
    BOOL bOpened = dialog.Start();
    ender.join();
    CloseHandle(hHold);

    ASSERT_TRUE(bEnded) << "start-up showed no box for the held dired.ini";
    EXPECT_FALSE(bOpened);
    // No torque on, no position: the port never opened after the shut-down.
    EXPECT_EQ(HexBytes(hub.Settle(1)), "");
    EXPECT_EQ(WriteComPort(9, kTorqueOffPacket), 0);
    dialog.Stop();
    CloseComPort();
}

} // namespace
