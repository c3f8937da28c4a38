// The port's truth at controller level: the status line (IDC_PORT_STATUS)
// when the port did not open or a write failed, the buttons showing only
// what the servo got, a lost port opened again by the next command or by
// Windows' word that a port device arrived, and the torque off tried once
// more.  COM ports are ptys of the hub: Hangup pulls the adapter while the
// program holds the port, Map plugs a new one in under the same number.
#include "control/TrainController.h"

#include <dbt.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "servo/SerialPort.h"
#include "tests/testbed/ControllerFixture.h"
#include "tests/testbed/ImportPatch.h"
#include "tests/testbed/ServoWire.h"

namespace {

const char kSettings[] = "[COM]\r\nCOM_NO=1\r\n\r\n[CONTROL]\r\nFORWARD=90\r\nBACKWARD=-90\r\n";

// The status's two lines: why, naming the port, and the ports this PC has.
const std::wstring kSendFailed = L"COM1 のサーボに送れませんでした";
const std::wstring kNotOpened = L"COM1 を開けませんでした";

// The status: why, then how many commands the servo did not get (when
// any), then the ports this PC has.
std::wstring Status(const std::wstring& reason, const std::wstring& ports, int cLost = 0) {
    std::wstring lost =
        cLost > 0 ? L"\r\nサーボに届かなかった命令: " + std::to_wstring(cLost) + L" 件" : L"";
    return reason + lost + L"\r\n" +
           (ports.empty() ? L"この PC には COM ポートがありません" : L"この PC のポート: " + ports);
}

class PortStatus : public ControllerFixture {
  protected:
    void SetUp() override { m_dir.WriteFile("dired.ini", kSettings); }
    // A test that failed may leave the port lost: the end's box about the
    // torque off is answered rather than waited for.
    void TearDown() override {
        CMessageBoxWatcher watcher;
        ControllerFixture::TearDown();
    }

    // Started on COM1, its first bytes read.
    void StartOnCom1() {
        ASSERT_TRUE(m_hub.Map(1));
        ASSERT_TRUE(Start());
        ASSERT_EQ(HexBytes(m_hub.Wait(1, 19)), JoinHex({TorqueOnHex(), PositionHex(0)}));
        ASSERT_EQ(Shown(), L"");
    }
    // FORWARD in force, then the adapter pulled and a click that fails.
    void LoseCom1WhileForward() {
        StartOnCom1();
        Click(IDC_FORWARD);
        ASSERT_EQ(HexBytes(m_hub.Wait(1, 10)), PositionHex(90));
        ASSERT_TRUE(m_hub.Hangup(1));
        Click(IDC_BACKWARD);
        ASSERT_EQ(Shown(), Status(kSendFailed, L"", 1));
    }

    void Click(int nID) { m_dialog.m_window.Click(nID); }
    std::wstring Shown() const { return m_dialog.m_window.PortStatus(); }
    std::string Checks() const { return m_dialog.m_window.Checks(); }
};

TEST_F(PortStatus, AFailedWriteIsSaidAndTheButtonsGoBack) {
    ASSERT_TRUE(m_hub.Map(3));
    StartOnCom1();
    Click(IDC_FORWARD);
    ASSERT_EQ(HexBytes(m_hub.Wait(1, 10)), PositionHex(90));
    EXPECT_EQ(Checks(), "010");

    // Pulled while held: the click's packet cannot go.  The command the
    // servo got stays in force and on the buttons; the status names the
    // port and lists what this PC still has.
    ASSERT_TRUE(m_hub.Hangup(1));
    Click(IDC_BACKWARD);
    EXPECT_EQ(Shown(), Status(kSendFailed, L"COM3", 1));
    EXPECT_EQ(Checks(), "010");
    EXPECT_EQ(m_pController->m_nCommand, CMD_FORWARD);

    // The next command tries the port again, which cannot open now: no
    // command is shown as in force any more.
    m_pController->SelectFromText("\x8C\xE3 "); // 後
    EXPECT_EQ(Shown(), Status(kNotOpened, L"COM3", 2));
    EXPECT_EQ(Checks(), "000");
    EXPECT_EQ(m_pController->m_nCommand, CMD_FORWARD);
}

// A command given while the port is lost opens it again first: torque on,
// then that command, whether the command came by button or by voice, and
// even the one the servo got last.
TEST_F(PortStatus, ACommandWhileLostOpensThePortAgain) {
    const struct {
        const char* name;
        int nButton;         // a click, or 0 for a phrase
        const char* pszText; // the phrase
        int nAngle;
        const char* pszChecks;
    } kCases[] = {
        {"click", IDC_BACKWARD, nullptr, -90, "001"},
        {"the command the servo last got", IDC_FORWARD, nullptr, 90, "010"},
        {"phrase", 0, "\x91\x4F\x90\x69 ", 90, "010"},             // 前進, the servo's last
        {"stop phrase", 0, "\x8E\x7E\x82\xDC\x82\xEA ", 0, "100"}, // 止まれ
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Answers the box of an end whose torque off could not go, should
        // the port have stayed lost.
        CMessageBoxWatcher watcher;
        LoseCom1WhileForward();
        ASSERT_TRUE(m_hub.Map(1)); // plugged in again
        if (c.nButton)
            Click(c.nButton);
        else
            m_pController->SelectFromText(c.pszText);
        EXPECT_EQ(Got(m_hub, 1, JoinHex({TorqueOnHex(), PositionHex(c.nAngle)})),
                  JoinHex({TorqueOnHex(), PositionHex(c.nAngle)}));
        EXPECT_EQ(Shown(), L"");
        EXPECT_EQ(Checks(), c.pszChecks);
        // The end: STOP's position, then torque off.
        Stop();
        const std::string end = JoinHex({PositionHex(0), TorqueOffHex()});
        EXPECT_EQ(Got(m_hub, 1, end), end);
        ASSERT_TRUE(m_hub.Unmap(1));
    }
}

// A COM_NO outside 0 to 65535 names the device of its low 16 bits, COM1
// here: the status names that port, and a command while it is lost opens
// it again, a negative number as any other.
TEST_F(PortStatus, APortNumberBeyondSixteenBitsIsItsDevicesThroughout) {
    const char* const kComNumbers[] = {"-65535", "65537"}; // 0xFFFF0001, 0x10001
    for (const char* pszComNo : kComNumbers) {
        SCOPED_TRACE(pszComNo);
        CMessageBoxWatcher watcher;
        m_dir.WriteFile("dired.ini", std::string("[COM]\r\nCOM_NO=") + pszComNo +
                                         "\r\n\r\n[CONTROL]\r\nFORWARD=90\r\nBACKWARD=-90\r\n");
        LoseCom1WhileForward();
        ASSERT_TRUE(m_hub.Map(1));
        Click(IDC_BACKWARD);
        EXPECT_EQ(Got(m_hub, 1, JoinHex({TorqueOnHex(), PositionHex(-90)})),
                  JoinHex({TorqueOnHex(), PositionHex(-90)}));
        EXPECT_EQ(Shown(), L"");
        Stop();
        const std::string end = JoinHex({PositionHex(0), TorqueOffHex()});
        EXPECT_EQ(Got(m_hub, 1, end), end);
        ASSERT_TRUE(m_hub.Unmap(1));
    }
}

// Windows' word that a device arrived: the port's own arrival, or the
// devices changed, opens the lost port again with torque on, then STOP;
// another port's arrival, a device of another kind, or a removal does not.
TEST_F(PortStatus, DeviceArrivalOpensTheLostPortWithStop) {
    struct Port : DEV_BROADCAST_PORT_W {
        wchar_t szRest[8];
    };
    auto port = [](const wchar_t* pszName) {
        Port p = {};
        p.dbcp_size = sizeof p;
        p.dbcp_devicetype = DBT_DEVTYP_PORT;
        wcscpy(p.dbcp_name, pszName);
        return p;
    };
    Port com1 = port(L"COM1"), com1Small = port(L"com1"), com2 = port(L"COM2");
    DEV_BROADCAST_HDR volume = {sizeof volume, DBT_DEVTYP_VOLUME, 0};
    // Another port's arrival reads the PC's ports afresh (COM1 is listed
    // again, plugged in under its number); the rest leave the status alone.
    const struct {
        const char* name;
        WPARAM wEvent;
        const void* pData;
        bool bReopens;
        const wchar_t* pszListed;
    } kCases[] = {
        {"COM1 arrived", DBT_DEVICEARRIVAL, &com1, true, nullptr},
        {"com1 arrived", DBT_DEVICEARRIVAL, &com1Small, true, nullptr},
        {"devices changed", DBT_DEVNODES_CHANGED, nullptr, true, nullptr},
        {"COM2 arrived", DBT_DEVICEARRIVAL, &com2, false, L"COM1"},
        {"a volume arrived", DBT_DEVICEARRIVAL, &volume, false, L""},
        {"COM1 removed", DBT_DEVICEREMOVECOMPLETE, &com1, false, L""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CMessageBoxWatcher watcher; // as above
        LoseCom1WhileForward();
        ASSERT_TRUE(m_hub.Map(1));
        m_pController->OnDeviceChange(c.wEvent, reinterpret_cast<LPARAM>(c.pData));
        if (c.bReopens) {
            EXPECT_EQ(Got(m_hub, 1, JoinHex({TorqueOnHex(), PositionHex(0)})),
                      JoinHex({TorqueOnHex(), PositionHex(0)}));
            EXPECT_EQ(Shown(), L"");
            EXPECT_EQ(Checks(), "100");
            EXPECT_EQ(m_pController->m_nCommand, CMD_STOP);
        } else {
            EXPECT_EQ(HexBytes(m_hub.Settle(1)), "");
            EXPECT_EQ(Shown(), Status(kSendFailed, c.pszListed, 1));
            EXPECT_EQ(Checks(), "010");
            // Still lost: the end's torque off cannot go, and is not said.
            m_pController->ShutDown(FALSE);
        }
        Stop();
        ASSERT_TRUE(m_hub.Unmap(1));
    }
}

// A number the system has no device for at all (the bed blocks COM1 to
// COM256, which Wine then reports as refused).
TEST_F(PortStatus, APortTheSystemDoesNotKnowIsSaidToBeMissing) {
    m_dir.WriteFile("dired.ini", "[COM]\r\nCOM_NO=0\r\n");
    CMessageBoxWatcher watcher;
    EXPECT_FALSE(Start());
    EXPECT_EQ(Shown(), Status(L"COM0 が見つかりません", L""));
    EXPECT_EQ(Checks(), "000");
}

TEST_F(PortStatus, WhileThePortWorksADeviceChangeSendsNothing) {
    StartOnCom1();
    m_pController->OnDeviceChange(DBT_DEVNODES_CHANGED, 0);
    EXPECT_EQ(HexBytes(m_hub.Settle(1)), "");
    EXPECT_EQ(Shown(), L"");
    EXPECT_EQ(Checks(), "100");
}

// The flags of the last message box, watched through the import table.
UINT g_uLastBoxType = 0;
decltype(&MessageBoxW) g_pfnMessageBoxW;

int WINAPI SpyMessageBoxW(HWND hWnd, LPCWSTR pszText, LPCWSTR pszCaption, UINT uType) {
    g_uLastBoxType = uType;
    return g_pfnMessageBoxW(hWnd, pszText, pszCaption, uType);
}

// A port that does not open at start: the box, the status, no button
// checked.  The box comes before its owner shows, with no taskbar button
// of its own, so it asks for the front.  The status goes once a port works, by the port list or by
// the missing port's arrival.
TEST_F(PortStatus, AFailedOpeningAtStartIsSaidUntilAPortWorks) {
    for (bool bByList : {true, false}) {
        SCOPED_TRACE(bByList ? "by the port list" : "by the arrival");
        ASSERT_TRUE(m_hub.Map(3));
        {
            if (!g_pfnMessageBoxW)
                g_pfnMessageBoxW = reinterpret_cast<decltype(&MessageBoxW)>(PatchImport(
                    "MessageBoxW", reinterpret_cast<void*>(&SpyMessageBoxW), "user32.dll"));
            ASSERT_TRUE(g_pfnMessageBoxW) << "the program's MessageBoxW import was not found";
            g_uLastBoxType = 0;
            CMessageBoxWatcher watcher;
            EXPECT_FALSE(Start());
            ASSERT_EQ(watcher.Texts().size(), 1u);
            EXPECT_TRUE(g_uLastBoxType & MB_SETFOREGROUND);
            // The box says what the status says, the PC's ports included.
            EXPECT_EQ(watcher.Texts()[0], std::wstring(kPortFailedText) + L"\n\n" +
                                              Status(kNotOpened, L"COM3") +
                                              L"\n\nポートは画面の一覧で選び直せます。");
        }
        EXPECT_EQ(Shown(), Status(kNotOpened, L"COM3"));
        EXPECT_EQ(Checks(), "000");
        if (bByList) {
            // A new port's servo is taken up at STOP.
            ASSERT_TRUE(m_pController->ChangePort(3));
            EXPECT_EQ(HexBytes(m_hub.Wait(3, 19)), JoinHex({TorqueOnHex(), PositionHex(0)}));
            EXPECT_EQ(Shown(), L"");
            EXPECT_EQ(Checks(), "100");
        } else {
            ASSERT_TRUE(m_hub.Map(1));
            m_pController->OnDeviceChange(DBT_DEVNODES_CHANGED, 0);
            EXPECT_EQ(HexBytes(m_hub.Wait(1, 19)), JoinHex({TorqueOnHex(), PositionHex(0)}));
            EXPECT_EQ(Shown(), L"");
            EXPECT_EQ(Checks(), "100");
        }
        Stop();
        m_dir.WriteFile("dired.ini", kSettings);
        ASSERT_TRUE(m_hub.Unmap(3));
        m_hub.Unmap(1);
    }
}

// The torque off of the end, refused once by the port, goes at the second
// try; refused twice, the end says so.  The refusals are made in the
// program's own WriteFile import.
int g_cTorqueOffsToFail = 0;
bool g_bAsTimeOut = false; // a refusal reported as nothing written
std::vector<std::string> g_writes;
decltype(&WriteFile) g_pfnWriteFile;

BOOL WINAPI FailingWriteFile(HANDLE h, LPCVOID p, DWORD cb, LPDWORD pcb, LPOVERLAPPED po) {
    bool bTorqueOff = cb == kTorquePacketSize && memcmp(p, kTorqueOffPacket, cb) == 0;
    if (h == g_hComm && bTorqueOff && g_cTorqueOffsToFail > 0) {
        g_cTorqueOffsToFail--;
        if (pcb)
            *pcb = 0;
        if (g_bAsTimeOut) {
            // What a write time-out gives: taken, with nothing written.
            g_writes.push_back("timed out");
            return TRUE;
        }
        g_writes.push_back("refused");
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    if (h == g_hComm)
        g_writes.push_back(bTorqueOff ? "torque off" : "other");
    return g_pfnWriteFile(h, p, cb, pcb, po);
}

TEST_F(PortStatus, ARefusedTorqueOffIsTriedOnceMore) {
    if (!g_pfnWriteFile)
        g_pfnWriteFile = reinterpret_cast<decltype(&WriteFile)>(
            PatchImport("WriteFile", reinterpret_cast<void*>(&FailingWriteFile)));
    ASSERT_TRUE(g_pfnWriteFile) << "the program's WriteFile import was not found";
    const struct {
        int cRefusals;
        bool bAsTimeOut;
        std::vector<std::string> writes;
        size_t cBoxes;
    } kCases[] = {
        // STOP's position ("other") goes first, then the torque off.
        {0, false, {"other", "torque off"}, 0},
        {1, false, {"other", "refused", "torque off"}, 0},
        {2, false, {"other", "refused", "refused"}, 1},
        // A count of none is no write, whatever platform the program runs on.
        {1, true, {"other", "timed out", "torque off"}, 0},
        {2, true, {"other", "timed out", "timed out"}, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.cRefusals << (c.bAsTimeOut ? " timed out" : ""));
        StartOnCom1();
        g_writes.clear();
        g_cTorqueOffsToFail = c.cRefusals;
        g_bAsTimeOut = c.bAsTimeOut;
        CMessageBoxWatcher watcher;
        m_pController->ShutDown(TRUE);
        Stop();
        EXPECT_EQ(g_writes, c.writes);
        EXPECT_EQ(watcher.Texts().size(), c.cBoxes);
        const std::string sent =
            c.cBoxes ? PositionHex(0) : JoinHex({PositionHex(0), TorqueOffHex()});
        EXPECT_EQ(Got(m_hub, 1, sent), sent);
        g_cTorqueOffsToFail = 0;
        ASSERT_TRUE(m_hub.Unmap(1));
    }
}

// The clock the controller reads (GetTickCount64), held by a test while
// g_bClockHeld, the system's own otherwise.
bool g_bClockHeld = false;
ULONGLONG g_tHeld = 0;
decltype(&GetTickCount64) g_pfnGetTickCount64;

ULONGLONG WINAPI HeldGetTickCount64() {
    return g_bClockHeld ? g_tHeld : g_pfnGetTickCount64();
}

class CHeldClock {
  public:
    explicit CHeldClock(ULONGLONG t) {
        g_tHeld = t;
        g_bClockHeld = true;
    }
    ~CHeldClock() { g_bClockHeld = false; }
    CHeldClock(const CHeldClock&) = delete;
    CHeldClock& operator=(const CHeldClock&) = delete;
};

// A line that takes nothing at all: after a reopening whose torque on timed
// out, commands do not try the port again until the spacing has passed
// (each try would wait out a write time-out); they are counted lost at
// once, STOP among them.  The clock is the test's, held still and moved on.
TEST_F(PortStatus, AfterAReopeningTimedOutCommandsWaitForTheSpacing) {
    if (!g_pfnGetTickCount64)
        g_pfnGetTickCount64 = reinterpret_cast<decltype(&GetTickCount64)>(
            PatchImport("GetTickCount64", reinterpret_cast<void*>(&HeldGetTickCount64)));
    ASSERT_TRUE(g_pfnGetTickCount64) << "the program's GetTickCount64 import was not found";
    if (!g_pfnWriteFile)
        g_pfnWriteFile = reinterpret_cast<decltype(&WriteFile)>(
            PatchImport("WriteFile", reinterpret_cast<void*>(&FailingWriteFile)));
    ASSERT_TRUE(g_pfnWriteFile) << "the program's WriteFile import was not found";
    // Well within the spacing, and past it; the spacing is 1.5 s.
    const ULONGLONG kWithin = 100, kPast = 1500;
    CHeldClock clock(1000000);
    StartOnCom1();
    ASSERT_TRUE(m_hub.Hold(1));
    Click(IDC_FORWARD); // its write times out
    EXPECT_EQ(Shown(), Status(kSendFailed, L"COM1", 1));
    Click(IDC_BACKWARD); // opened again: the torque on times out
    EXPECT_EQ(Shown(), Status(kSendFailed, L"COM1", 2));
    EXPECT_EQ(Checks(), "100");

    g_writes.clear();
    for (int nID : {IDC_FORWARD, IDC_STOP, IDC_BACKWARD})
        Click(nID);
    g_tHeld += kWithin;
    Click(IDC_STOP);
    EXPECT_EQ(g_writes.size(), 0u) << "the port was tried within the spacing";
    EXPECT_EQ(Shown(), Status(kSendFailed, L"COM1", 6));

    // Past it, a command tries again: one torque on, timed out again.
    g_tHeld += kPast;
    Click(IDC_STOP);
    EXPECT_EQ(g_writes, std::vector<std::string>({"other"}));
    EXPECT_EQ(Shown(), Status(kSendFailed, L"COM1", 7));

    // The line takes bytes again: within the new spacing a command is
    // still lost, past it the port opens and the command goes.
    ASSERT_TRUE(m_hub.Drain(1));
    Click(IDC_FORWARD);
    EXPECT_EQ(g_writes.size(), 1u);
    EXPECT_EQ(Shown(), Status(kSendFailed, L"COM1", 8));
    g_tHeld += kPast;
    Click(IDC_FORWARD);
    const std::string reopened = JoinHex({TorqueOnHex(), PositionHex(90)});
    EXPECT_EQ(Got(m_hub, 1, reopened), reopened);
    EXPECT_EQ(Shown(), L"");
    EXPECT_EQ(Checks(), "010");
    Stop();
    const std::string end = JoinHex({PositionHex(0), TorqueOffHex()});
    EXPECT_EQ(Got(m_hub, 1, end), end);
}

} // namespace
