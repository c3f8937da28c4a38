// The controller's start-up, port switching and shut-down, on COM ports that
// are pseudo-terminals, with the settings file in a temporary current
// directory.  Speech is unavailable (no recogniser is registered) but in the
// tests that bring the stand-in recogniser.
#include "control/TrainController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/StoreFailure.h"
#include "framework/WinApp.h"
#include "framework/Wnd.h"
#include "control/SettingsEditor.h"
#include "settings/Settings.h"
#include "settings/ProfileWrite.h"
#include "settings/SettingsOwner.h"
#include "tests/testbed/ControllerFixture.h"
#include "tests/testbed/ServoWire.h"

namespace {

// Shown as far as the control itself goes (the test window is never shown,
// so IsWindowVisible would say no for every control).
bool IsShown(HWND hWnd) {
    return (GetWindowLongA(hWnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

using Lifecycle = ControllerFixture;

TEST_F(Lifecycle, DefaultStartSendsTorqueOnThenStop) {
    ASSERT_TRUE(m_hub.Map(1));
    EXPECT_TRUE(Start());

    // Exactly these 19 bytes, and nothing after them: torque on, then
    // STOP's position 0, written out from the protocol here (elsewhere the
    // tests take the packets from the program's builder).
    EXPECT_EQ(HexBytes(m_hub.Wait(1, 19)),
              "FA AF 01 00 24 01 01 01 24 FA AF 01 00 1E 02 01 00 00 1C");
    EXPECT_EQ(HexBytes(m_hub.Settle(1)), "");
    EXPECT_EQ(m_hub.LineSettings(1),
              "speed=115200 csize=8 parenb=0 cstopb=0 crtscts=0 ixon=0 ixoff=0");

    EXPECT_EQ(m_dialog.m_window.Checks(), "100");
    EXPECT_EQ(m_dialog.m_window.Selection(), 1);
    EXPECT_EQ(m_pController->m_nCommand, CMD_STOP);
    // No recogniser: the result box and the switch stay disabled, and the
    // status says why.
    EXPECT_FALSE(IsWindowEnabled(m_dialog.m_window.Item(IDC_RESULT)));
    EXPECT_FALSE(IsWindowEnabled(m_dialog.m_window.Item(IDC_LISTEN)));
    EXPECT_TRUE(IsShown(m_dialog.m_window.Item(IDC_VOICE_READY)));
    EXPECT_EQ(m_dialog.m_window.StatusText(), AfxLoadString(IDS_VOICE_NO_RUNTIME));

    // Nothing was written: the file appears only with the first port change.
    bool bExists = true;
    m_dir.ReadFile("dired.ini", &bExists);
    EXPECT_FALSE(bExists);
}

TEST_F(Lifecycle, StartWithSpeechEnablesResultBoxAndStatus) {
    CFakeRecognizerBed bed;
    ASSERT_TRUE(bed.IsReady());
    ASSERT_TRUE(m_hub.Map(1));
    EXPECT_TRUE(Start());
    EXPECT_EQ(HexBytes(m_hub.Wait(1, 19)), JoinHex({TorqueOnHex(), PositionHex(0)}));
    EXPECT_TRUE(IsWindowEnabled(m_dialog.m_window.Item(1000)));
    EXPECT_TRUE(IsShown(m_dialog.m_window.Item(1007)));
    EXPECT_EQ(m_dialog.m_window.Checks(), "100");

    // Start-up lets its own reference to the recogniser go; the context
    // keeps the recogniser alive until shut-down, which releases it all.
    EXPECT_EQ(bed.Alive("contexts"), 1);
    EXPECT_EQ(bed.Alive("grammars"), 1);
    Stop();
    EXPECT_EQ(Got(m_hub, 1, JoinHex({PositionHex(0), TorqueOffHex()})),
              JoinHex({PositionHex(0), TorqueOffHex()}));
    EXPECT_EQ(bed.Alive("objects"), 0) << bed.Report();
    EXPECT_EQ(bed.Alive("refs"), 0);
}

TEST_F(Lifecycle, FailedPortShowsOneBoxAndSendsNothing) {
    // COM1 does not exist; COM2 does, and must stay silent.
    ASSERT_TRUE(m_hub.Map(2));
    {
        CMessageBoxWatcher watcher;
        EXPECT_FALSE(Start());
        auto texts = watcher.Texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(FirstLine(texts[0]), kPortFailedText);
        EXPECT_FALSE(watcher.Captions()[0].empty());
    }
    EXPECT_EQ(m_dialog.m_window.Checks(), "000");
    EXPECT_EQ(m_pController->m_nCommand, CMD_STOP);
    EXPECT_EQ(g_hComm, INVALID_HANDLE_VALUE);

    // Commands go nowhere until a port opens.
    m_dialog.m_window.Click(IDC_FORWARD);
    EXPECT_EQ(m_pController->SendCommand(CMD_BACKWARD), 0);

    // The new port's servo is taken to STOP first, then the click's own.
    ASSERT_TRUE(m_pController->ChangePort(2));
    m_dialog.m_window.Click(IDC_BACKWARD);
    EXPECT_EQ(HexBytes(m_hub.Wait(2, 29)),
              JoinHex({TorqueOnHex(), PositionHex(0), PositionHex(0)}));
    EXPECT_EQ(HexBytes(m_hub.Settle(2)), "");
}

// Both servos are left at STOP: the old one before its torque goes, the new
// one, whose position nobody knows, as soon as it has torque.
TEST_F(Lifecycle, ChangePortStoresNumberAndLeavesBothServosStopped) {
    m_dir.WriteFile("dired.ini", "[CONTROL]\r\nSTOP=15\r\nFORWARD=-90\r\n");
    ASSERT_TRUE(m_hub.Map(1));
    ASSERT_TRUE(m_hub.Map(3));
    ASSERT_TRUE(Start());
    m_hub.Wait(1, 19);
    m_dialog.m_window.Click(IDC_FORWARD);
    m_hub.Wait(1, 10);

    EXPECT_TRUE(m_pController->ChangePort(3));
    const std::string old = JoinHex({PositionHex(15), TorqueOffHex()});
    EXPECT_EQ(Got(m_hub, 1, old), old);
    const std::string fresh = JoinHex({TorqueOnHex(), PositionHex(15)});
    EXPECT_EQ(Got(m_hub, 3, fresh), fresh);
    // STOP is the command in force, and the buttons say so.
    EXPECT_EQ(m_dialog.m_window.Checks(), "100");
    EXPECT_EQ(m_pController->m_nCommand, CMD_STOP);
    EXPECT_EQ(m_dialog.m_window.Selection(), 3);

    // The file and its section were made for the number.
    EXPECT_EQ(GetPrivateProfileIntA("COM", "COM_NO", -7, ".\\dired.ini"), 3u);
}

TEST_F(Lifecycle, ChangePortKeepsEveryOtherLine) {
    const std::string before = "; layout at the club\r\n"
                               "[COM]\r\n"
                               "COM_NO=1\r\n"
                               "BAUD_RATE=115200\r\n"
                               "\r\n"
                               "[WORD]\r\n"
                               "STOP=\x8E\x7E,\x83X\x83g\x83"
                               "b\x83v\r\n" // 止,ストップ
                               "[CONTROL]\r\n"
                               "FORWARD=90\r\n";
    m_dir.WriteFile("dired.ini", before);
    ASSERT_TRUE(m_hub.Map(1));
    ASSERT_TRUE(m_hub.Map(3));
    ASSERT_TRUE(Start());
    ASSERT_TRUE(m_pController->ChangePort(3));

    // Every byte but COM_NO's value is kept: comments, blank lines and the
    // other sections included.
    std::string expected = before;
    expected.replace(expected.find("COM_NO=1"), 8, "COM_NO=3");
    EXPECT_EQ(m_dir.ReadFile("dired.ini"), expected);
}

struct ComNoCase {
    const char* value;
    int port;      // the port that must be opened
    int selection; // the combo box's selection afterwards
};

class LifecycleComNo : public Lifecycle, public ::testing::WithParamInterface<ComNoCase> {};

TEST_P(LifecycleComNo, SelectsAndOpensThatPort) {
    m_dir.WriteFile("dired.ini", std::string("[COM]\r\nCOM_NO=") + GetParam().value + "\r\n");
    ASSERT_TRUE(m_hub.Map(GetParam().port));
    EXPECT_TRUE(Start());
    EXPECT_EQ(HexBytes(m_hub.Wait(GetParam().port, 19)), JoinHex({TorqueOnHex(), PositionHex(0)}));
    EXPECT_EQ(m_dialog.m_window.Selection(), GetParam().selection);
}

// 21 is the blank last entry; past it the list has no selection at all.
INSTANTIATE_TEST_SUITE_P(Values, LifecycleComNo,
                         ::testing::Values(ComNoCase{"0", 0, 0}, ComNoCase{"12", 12, 12},
                                           ComNoCase{"21", 21, 21}, ComNoCase{"22", 22, CB_ERR},
                                           ComNoCase{"65539", 3, CB_ERR}),
                         [](const auto& info) {
                             return std::string("COM_NO_") + info.param.value;
                         });

TEST_F(Lifecycle, ShutDownEndsWithTorqueOff) {
    ASSERT_TRUE(m_hub.Map(1));
    ASSERT_TRUE(Start());
    m_dialog.m_window.Click(IDC_BACKWARD);
    m_hub.Wait(1, 29);
    Stop();
    const std::string ending = JoinHex({PositionHex(0), TorqueOffHex()});
    EXPECT_EQ(Got(m_hub, 1, ending), ending);
    EXPECT_EQ(g_hComm, INVALID_HANDLE_VALUE);
}

TEST_F(Lifecycle, AnglesFromSettingsReachTheWire) {
    m_dir.WriteFile("dired.ini", "[CONTROL]\r\nSTOP=15\r\nFORWARD=-90\r\nBACKWARD=150\r\n");
    ASSERT_TRUE(m_hub.Map(1));
    ASSERT_TRUE(Start());
    EXPECT_EQ(HexBytes(m_hub.Wait(1, 19)), JoinHex({TorqueOnHex(), PositionHex(15)}));

    // Each click sends its packet, the one already checked included.
    struct {
        int id;
        int nAngle;
    } clicks[] = {
        {IDC_FORWARD, -90},
        {IDC_FORWARD, -90},
        {IDC_BACKWARD, 150},
        {IDC_STOP, 15},
    };
    for (const auto& c : clicks) {
        m_dialog.m_window.Click(c.id);
        EXPECT_EQ(HexBytes(m_hub.Wait(1, 10)), PositionHex(c.nAngle)) << "button " << c.id;
    }
    EXPECT_EQ(HexOf(m_pController->m_ForwardPacket, kPositionPacketSize), PositionHex(-90));
}

TEST_F(Lifecycle, BaudRateIsReadAtEveryOpening) {
    m_dir.WriteFile("dired.ini", "[COM]\r\nBAUD_RATE=9600\r\n");
    ASSERT_TRUE(m_hub.Map(1));
    ASSERT_TRUE(m_hub.Map(3));
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_hub.LineSettings(1).substr(0, 11), "speed=9600 ");

    WritePrivateProfileStringA("COM", "BAUD_RATE", "57600", ".\\dired.ini");
    ASSERT_TRUE(m_pController->ChangePort(3));
    EXPECT_EQ(m_hub.LineSettings(3).substr(0, 12), "speed=57600 ");
}

// Where the settings dialog's tries end: back to the last position sent on
// the port in use before them; after a port switch, to STOP's angle, which
// the new port's servo was sent, never to FORWARD's, whose angle that
// servo has never been at.
TEST_F(Lifecycle, ReturnAfterTriesGoesOnlyWhereThePortsServoWas) {
    m_dir.WriteFile("dired.ini", "[CONTROL]\r\nSTOP=15\r\nFORWARD=-90\r\nBACKWARD=150\r\n");
    ASSERT_TRUE(m_hub.Map(1));
    ASSERT_TRUE(m_hub.Map(3));
    ASSERT_TRUE(Start());
    m_hub.Wait(1, 19);
    m_dialog.m_window.Click(IDC_FORWARD);
    EXPECT_EQ(HexBytes(m_hub.Wait(1, 10)), PositionHex(-90));

    // On the port FORWARD was sent on: back to FORWARD.
    ServoMark mark = m_pController->MarkPosition();
    m_pController->TryAngle(40);
    m_pController->TryAngle(-10);
    m_pController->ReturnToMark(mark);
    EXPECT_EQ(Got(m_hub, 1, JoinHex({PositionHex(40), PositionHex(-10), PositionHex(-90)})),
              JoinHex({PositionHex(40), PositionHex(-10), PositionHex(-90)}));
    // Untried: nothing moves.
    m_pController->ReturnToMark(m_pController->MarkPosition());
    EXPECT_EQ(HexBytes(m_hub.Settle(1)), "");

    // After the switch the new port's servo had torque on, then STOP.
    ASSERT_TRUE(m_pController->ChangePort(3));
    EXPECT_EQ(HexBytes(m_hub.Wait(3, 19)), JoinHex({TorqueOnHex(), PositionHex(15)}));
    mark = m_pController->MarkPosition();
    EXPECT_TRUE(mark.bSent);
    EXPECT_EQ(mark.nCommand, CMD_STOP);
    m_pController->ReturnToMark(mark); // untried: nothing
    EXPECT_EQ(HexBytes(m_hub.Settle(3)), "");
    m_pController->TryAngle(40);
    m_pController->ReturnToMark(mark);
    EXPECT_EQ(Got(m_hub, 3, JoinHex({PositionHex(40), PositionHex(15)})),
              JoinHex({PositionHex(40), PositionHex(15)}));
    // The tries leave the command in force and the buttons as they were.
    EXPECT_EQ(m_pController->m_nCommand, CMD_STOP);
    EXPECT_EQ(m_dialog.m_window.Checks(), "100");
    // A try of STOP's own angle is already there.
    mark = m_pController->MarkPosition();
    m_pController->TryAngle(15);
    m_pController->ReturnToMark(mark);
    EXPECT_EQ(Got(m_hub, 3, PositionHex(15)), PositionHex(15));

    // Once a command was sent on this port, its position is the one.
    m_dialog.m_window.Click(IDC_BACKWARD);
    EXPECT_EQ(HexBytes(m_hub.Wait(3, 10)), PositionHex(150));
    mark = m_pController->MarkPosition();
    m_pController->TryAngle(0);
    m_pController->ReturnToMark(mark);
    EXPECT_EQ(Got(m_hub, 3, JoinHex({PositionHex(0), PositionHex(150)})),
              JoinHex({PositionHex(0), PositionHex(150)}));

    // A saved angle counts: the command's packet as built now, sent even
    // without a try; none when the angle stayed.
    mark = m_pController->MarkPosition();
    WritePrivateProfileStringA("CONTROL", "BACKWARD", "120", ".\\dired.ini");
    m_pController->ReloadSettings(TakeSettingsSnapshot());
    m_pController->ReturnToMark(mark);
    EXPECT_EQ(Got(m_hub, 3, PositionHex(120)), PositionHex(120));
    m_pController->ReloadSettings(TakeSettingsSnapshot());
    m_pController->ReturnToMark(m_pController->MarkPosition());
    EXPECT_EQ(HexBytes(m_hub.Settle(3)), "");
}

// --- dired.ini held, read-only, or not to be written ----------------------------------

bool StartsWith(const std::wstring& text, const char* pszUtf8) {
    return text.rfind(FromUtf8(pszUtf8), 0) == 0;
}

const char kHeldSettings[] = "[COM]\r\nCOM_NO=3\r\n[CONTROL]\r\nSTOP=15\r\n";

// The open the start-up makes of dired.ini, watched: the first time it
// finds the file held, the holder lets go.
HANDLE g_hHold = INVALID_HANDLE_VALUE;
int g_cHeldOpens = 0;

HANDLE WINAPI ReleasingCreateFileW(LPCWSTR path, DWORD access, DWORD share,
                                   LPSECURITY_ATTRIBUTES sa, DWORD disposition, DWORD flags,
                                   HANDLE hTemplate) {
    HANDLE h = CreateFileW(path, access, share, sa, disposition, flags, hTemplate);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION &&
        g_hHold != INVALID_HANDLE_VALUE) {
        g_cHeldOpens++;
        CloseHandle(g_hHold);
        g_hHold = INVALID_HANDLE_VALUE;
        SetLastError(ERROR_SHARING_VIOLATION);
    }
    return h;
}

HANDLE HoldExclusively(const char* pszName) {
    return CreateFileA(pszName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

TEST_F(Lifecycle, FileHeldAtStartIsWaitedForThenRead) {
    m_dir.WriteFile("dired.ini", kHeldSettings);
    ASSERT_TRUE(m_hub.Map(3));
    g_hHold = HoldExclusively("dired.ini");
    ASSERT_NE(g_hHold, INVALID_HANDLE_VALUE);
    g_cHeldOpens = 0;
    const SettingsFileCalls saved = g_settingsFileCalls;
    g_settingsFileCalls.pCreateFileW = ReleasingCreateFileW;
    CMessageBoxWatcher watcher;
    BOOL bOpened = Start();
    g_settingsFileCalls = saved;
    if (g_hHold != INVALID_HANDLE_VALUE)
        CloseHandle(g_hHold);
    g_hHold = INVALID_HANDLE_VALUE;

    // Found held once, let go, then read: the file's port and angle, no box.
    EXPECT_EQ(g_cHeldOpens, 1);
    EXPECT_TRUE(bOpened);
    EXPECT_EQ(HexBytes(m_hub.Wait(3, 19)), JoinHex({TorqueOnHex(), PositionHex(15)}));
    EXPECT_EQ(watcher.Texts().size(), 0u);
}

TEST_F(Lifecycle, FileHeldThroughoutGivesOneBoxAndTheDefaultsAndKeepsTheFile) {
    m_dir.WriteFile("dired.ini", kHeldSettings);
    ASSERT_TRUE(m_hub.Map(1));
    ASSERT_TRUE(m_hub.Map(2));
    ASSERT_TRUE(m_hub.Map(3));
    HANDLE hHold = HoldExclusively("dired.ini");
    ASSERT_NE(hHold, INVALID_HANDLE_VALUE);
    {
        CMessageBoxWatcher watcher;
        EXPECT_TRUE(Start());
        // Let go while the program runs: what start-up read stays.
        CloseHandle(hHold);
        std::vector<std::wstring> texts = watcher.Texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_TRUE(StartsWith(texts[0],
                               "dired.ini をほかのプログラムが使っていて読めなかったため、"
                               "既定の設定で動きます"));
    }
    // The defaults, every one of them: COM1, STOP at 0.
    EXPECT_EQ(HexBytes(m_hub.Wait(1, 19)), JoinHex({TorqueOnHex(), PositionHex(0)}));
    EXPECT_EQ(HexBytes(m_hub.Settle(3)), "");
    EXPECT_EQ(HexOf(m_pController->m_StopPacket, kPositionPacketSize), PositionHex(0));

    // A port change now stores its number and nothing of the defaults.
    EXPECT_TRUE(m_pController->ChangePort(2));
    EXPECT_EQ(m_dir.ReadFile("dired.ini"), "[COM]\r\nCOM_NO=2\r\n[CONTROL]\r\nSTOP=15\r\n");
}

// Start-up's own open always finds the file held; the other readers would
// get through, as when the holder lets go just after the wait gave up.
HANDLE WINAPI HeldOnlyForStartCreateFileW(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD,
                                          DWORD, HANDLE) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
}

TEST_F(Lifecycle, FileLetGoAfterTheWaitStillGivesOnlyTheDefaults) {
    // Shift_JIS: 前進 as FORWARD's keyword, the call word 電車.
    m_dir.WriteFile("dired.ini", "[COM]\r\nCOM_NO=3\r\n[WORD]\r\nFORWARD=\x91\x4F\x90\x69\r\n"
                                 "[CONTROL]\r\nSTOP=15\r\n[VOICE]\r\nMATCH=WHOLE\r\n"
                                 "CALL=\x93\x64\x8E\xD4\r\n");
    ASSERT_TRUE(m_hub.Map(1));
    const SettingsFileCalls saved = g_settingsFileCalls;
    g_settingsFileCalls.pCreateFileW = HeldOnlyForStartCreateFileW;
    {
        CMessageBoxWatcher watcher;
        EXPECT_TRUE(Start());
        EXPECT_EQ(watcher.Texts().size(), 1u);
    }
    g_settingsFileCalls = saved;

    // Every read of start-up gave its default, the voice rules' too.
    EXPECT_EQ(HexBytes(m_hub.Wait(1, 19)), JoinHex({TorqueOnHex(), PositionHex(0)}));
    EXPECT_EQ(m_pController->GetVoiceRules().nMatch, VOICE_MATCH_ANY);
    EXPECT_EQ(m_pController->GetVoiceRules().callWord, "");
    EXPECT_EQ(WordsOf(m_pController->m_ppForwardWords), Words{kForwardWord});
}

// A port number that cannot be stored: the port moves all the same, then a
// box names dired.ini and the reason; the file is as it was.
enum StoreFault { STORE_READ_ONLY, STORE_HELD, STORE_FOLDER, STORE_DISK_FULL };
const char* const kStoreFaultNames[] = {"ReadOnly", "Held", "FolderInTheWay", "DiskFull"};

BOOL WINAPI DiskFullWriteFile(HANDLE, LPCVOID, DWORD, LPDWORD pcbDone, LPOVERLAPPED) {
    *pcbDone = 0;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

class LifecycleStoreFault : public Lifecycle, public ::testing::WithParamInterface<StoreFault> {};

TEST_P(LifecycleStoreFault, PortMovesAndTheBoxSaysWhy) {
    const std::string before = "[COM]\r\nCOM_NO=1\r\n";
    const StoreFault fault = GetParam();
    if (fault == STORE_FOLDER) {
        ASSERT_TRUE(CreateDirectoryA("dired.ini", nullptr));
    } else {
        m_dir.WriteFile("dired.ini", before);
    }
    ASSERT_TRUE(m_hub.Map(1));
    ASSERT_TRUE(m_hub.Map(3));
    ASSERT_TRUE(Start());
    EXPECT_EQ(HexBytes(m_hub.Wait(1, 19)), JoinHex({TorqueOnHex(), PositionHex(0)}));

    HANDLE hHold = INVALID_HANDLE_VALUE;
    const SettingsFileCalls saved = g_settingsFileCalls;
    if (fault == STORE_READ_ONLY) {
        ASSERT_TRUE(SetFileAttributesA("dired.ini", FILE_ATTRIBUTE_READONLY));
    }
    if (fault == STORE_HELD)
        hHold = HoldExclusively("dired.ini");
    if (fault == STORE_DISK_FULL)
        g_settingsFileCalls.pWriteFile = DiskFullWriteFile;
    std::vector<std::wstring> texts;
    {
        CMessageBoxWatcher watcher;
        EXPECT_TRUE(m_pController->ChangePort(3));
        texts = watcher.Texts();
    }
    g_settingsFileCalls = saved;
    if (hHold != INVALID_HANDLE_VALUE)
        CloseHandle(hHold);
    SetFileAttributesA("dired.ini", FILE_ATTRIBUTE_NORMAL);

    const std::string old = JoinHex({PositionHex(0), TorqueOffHex()});
    EXPECT_EQ(Got(m_hub, 1, old), old);
    EXPECT_EQ(HexBytes(m_hub.Wait(3, 19)), JoinHex({TorqueOnHex(), PositionHex(0)}));
    ASSERT_EQ(texts.size(), 1u);
    // What was not stored, then the one text of why (a folder in the way is
    // refused access).
    EXPECT_TRUE(StartsWith(texts[0], "ポート番号を dired.ini に保存できませんでした。"));
    const DWORD kErrors[] = {ERROR_FILE_READ_ONLY, ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED,
                             ERROR_DISK_FULL};
    EXPECT_EQ(texts[0], StoreFailureMessage(IDS_COM_NO_NOT_STORED, kErrors[fault]));
    if (fault == STORE_FOLDER) {
        EXPECT_TRUE(RemoveDirectoryA("dired.ini"));
    } else {
        EXPECT_EQ(m_dir.ReadFile("dired.ini"), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, LifecycleStoreFault,
                         ::testing::Values(STORE_READ_ONLY, STORE_HELD, STORE_FOLDER,
                                           STORE_DISK_FULL),
                         [](const auto& info) {
                             return std::string(kStoreFaultNames[info.param]);
                         });

// Openings of dired.ini through the program's file calls, counted while a
// CSettingsOpenCounter stands; every call goes on to the real one.
int g_cSettingsOpens = 0;
decltype(SettingsFileCalls::pCreateFileW) g_pRealCreateFileW = nullptr;

HANDLE WINAPI CountingCreateFileW(LPCWSTR pszName, DWORD dwAccess, DWORD dwShare,
                                  LPSECURITY_ATTRIBUTES pSecurity, DWORD dwDisposition,
                                  DWORD dwFlags, HANDLE hTemplate) {
    const std::wstring name = pszName;
    const std::wstring leaf = name.substr(name.find_last_of(L"\\/") + 1);
    if (_wcsicmp(leaf.c_str(), L"dired.ini") == 0)
        g_cSettingsOpens++;
    return g_pRealCreateFileW(pszName, dwAccess, dwShare, pSecurity, dwDisposition, dwFlags,
                              hTemplate);
}

class CSettingsOpenCounter {
  public:
    CSettingsOpenCounter() : m_saved(g_settingsFileCalls) {
        g_pRealCreateFileW = m_saved.pCreateFileW;
        g_settingsFileCalls.pCreateFileW = CountingCreateFileW;
        g_cSettingsOpens = 0;
    }
    ~CSettingsOpenCounter() { g_settingsFileCalls = m_saved; }
    int Opens() const { return g_cSettingsOpens; }

  private:
    SettingsFileCalls m_saved;
};

// The file is read once for all of start-up's keys, and a save's new
// settings come from the file the writer checked: no reader opens the file
// again on its own.  Each step also shows that it took the file's values.
TEST_F(Lifecycle, SettingsFileOpenedOnceForAllReads) {
    m_dir.WriteFile("dired.ini", "[COM]\r\nCOM_NO=3\r\n[CONTROL]\r\nSTOP=15\r\nFORWARD=30\r\n"
                                 "BACKWARD=-30\r\nEXIT=STOP\r\n[VOICE]\r\nMATCH=WHOLE\r\n"
                                 "CALL=go\r\nLISTEN=0\r\n[WORD]\r\nSTOP=a\r\n");
    ASSERT_TRUE(m_hub.Map(3));
    {
        // The path's one look, which the leftover rescue, its lock and the
        // clean-up of stale temporary files share, and the start-up hold,
        // which every key is read through.
        CSettingsOpenCounter counter;
        ASSERT_TRUE(Start());
        EXPECT_LE(counter.Opens(), 2);
    }
    EXPECT_EQ(HexBytes(m_hub.Wait(3, 19)), JoinHex({TorqueOnHex(), PositionHex(15)}));
    EXPECT_EQ(m_pController->GetVoiceRules().nMatch, VOICE_MATCH_WHOLE);
    EXPECT_EQ(m_pController->GetVoiceRules().callWord, "go");
    EXPECT_EQ(WordsOf(m_pController->m_ppStopWords), Words{"a"});

    {
        // The dialog's opening: one snapshot for every field.
        CSettingsOpenCounter counter;
        EXPECT_EQ(ReadSettingText(TakeSettingsSnapshot(), AngleSettingOf(CMD_FORWARD)), L"30");
        EXPECT_EQ(counter.Opens(), 1);
    }
    {
        // 保存 as the dialog does it: the file read to compare, the store,
        // and the controller given what the store checked.
        CSettingsOpenCounter counter;
        CSettingsSnapshot settings = TakeSettingsSnapshot();
        const SettingKey* keys[] = {&AngleSettingOf(CMD_FORWARD)};
        const std::wstring texts[] = {L"45"};
        DWORD dwError = 0;
        ASSERT_TRUE(WriteSettingTexts(keys, texts, 1, &dwError, &settings));
        m_pController->ReloadSettings(settings);
        EXPECT_LE(counter.Opens(), 3);
    }
    EXPECT_EQ(HexOf(m_pController->m_ForwardPacket, kPositionPacketSize), PositionHex(45));
    EXPECT_EQ(HexOf(m_pController->m_StopPacket, kPositionPacketSize), PositionHex(15));
    {
        // A port change: the store's own reads, and the line speed from
        // the file it checked.
        ASSERT_TRUE(m_hub.Map(4));
        CSettingsOpenCounter counter;
        EXPECT_TRUE(m_pController->ChangePort(4));
        EXPECT_LE(counter.Opens(), 2);
    }
    EXPECT_EQ(HexBytes(m_hub.Wait(4, 19)), JoinHex({TorqueOnHex(), PositionHex(15)}));
}

// The program's own start-up: the claim on the file looks up its path, and
// the controller's start-up uses that path rather than its own look, so
// that the whole of it opens the file twice, the hold included.
TEST_F(Lifecycle, ClaimedPathServesTheRestOfStartUp) {
    m_dir.WriteFile("dired.ini", "[COM]\r\nCOM_NO=3\r\n[CONTROL]\r\nSTOP=15\r\n");
    ASSERT_TRUE(m_hub.Map(3));
    CSettingsOwner owner;
    {
        CSettingsOpenCounter counter;
        ASSERT_TRUE(owner.Claim(kSettingsFile));
        ASSERT_NE(owner.ResolvedPath(), nullptr);
        ASSERT_TRUE(Start(owner.ResolvedPath()));
        EXPECT_LE(counter.Opens(), 2);
    }
    EXPECT_EQ(HexBytes(m_hub.Wait(3, 19)), JoinHex({TorqueOnHex(), PositionHex(15)}));
}

} // namespace
