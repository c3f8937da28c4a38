// The main dialog in this process, on the real template, with the real
// controller on COM ports that are pseudo-terminals: what start-up leaves on
// screen, the routing of clicks, port changes and WM_APP to the controller,
// the About box, and the torque-off packet as the dialog goes.
#include "ui/NGaugeDlg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "control/TrainController.h"
#include "framework/WinApp.h"
#include "res/resource.h"
#include "servo/SerialPort.h"
#include "tests/testbed/FakeRecognizerBed.h"
#include "tests/testbed/Fixtures.h"
#include "tests/testbed/PtyHub.h"
#include "tests/testbed/ServoWire.h"

namespace {

constexpr UINT kStepMessage = WM_APP + 1;
constexpr UINT kAnswerPopup = WM_APP + 2;
constexpr int kTimedOut = -2;

struct FindDialog {
    HWND hMain, hFound;
};

BOOL CALLBACK FindDialogProc(HWND hWnd, LPARAM lParam) {
    auto* f = reinterpret_cast<FindDialog*>(lParam);
    char szClass[16] = {};
    GetClassNameA(hWnd, szClass, sizeof szClass);
    if (hWnd != f->hMain && IsWindowVisible(hWnd) && lstrcmpA(szClass, "#32770") == 0) {
        f->hFound = hWnd;
        return FALSE;
    }
    return TRUE;
}

// This thread's other visible dialog, if any: a nested modal dialog.
HWND FindOtherDialog(HWND hMain) {
    FindDialog find = {hMain, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), FindDialogProc, reinterpret_cast<LPARAM>(&find));
    return find.hFound;
}

// The main dialog, running the test's steps one message at a time.
class CMainProbe : public CNGaugeDlg {
  public:
    using Step = std::function<void(CMainProbe&)>;

    HWND Item(int nID) const { return GetDlgItem(m_hWnd, nID); }
    std::string Checks() const {
        std::string s;
        for (int id = IDC_STOP; id <= IDC_BACKWARD; id++)
            s += SendMessageA(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED ? '1' : '0';
        return s;
    }

    BOOL OnInitDialog() override {
        BOOL bFocus = CNGaugeDlg::OnInitDialog();
        m_bVisibleAfterInit = IsWindowVisible(m_hWnd);
        if (m_onInitDone)
            m_onInitDone();
        SetTimer(m_hWnd, 1, 60000, nullptr);
        PostMessageW(m_hWnd, kStepMessage, 0, 0);
        return bFocus;
    }

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        if (message == kStepMessage) {
            size_t i = static_cast<size_t>(wParam);
            if (i < m_steps.size()) {
                m_steps[i](*this);
                PostMessageW(m_hWnd, kStepMessage, i + 1, 0);
            }
            return TRUE;
        }
        if (message == kAnswerPopup) {
            // Runs inside a nested dialog's loop: answer that dialog.
            HWND hPopup = FindOtherDialog(m_hWnd);
            if (!hPopup) {
                PostMessageW(m_hWnd, kAnswerPopup, wParam, lParam); // not up yet
                return TRUE;
            }
            m_hPopupOwner = GetWindow(hPopup, GW_OWNER);
            WCHAR sz[64] = {};
            GetWindowTextW(hPopup, sz, 64);
            m_popupCaption = sz;
            if (wParam == VK_ESCAPE)
                PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 1);
            else
                PostMessageW(hPopup, WM_COMMAND, IDOK, 0);
            return TRUE;
        }
        if (message == WM_TIMER) {
            // Stuck: end a nested dialog too, or its loop would never return.
            if (HWND hPopup = FindOtherDialog(m_hWnd))
                PostMessageW(hPopup, WM_COMMAND, IDCANCEL, 0);
            EndDialog(kTimedOut);
            return TRUE;
        }
        return CNGaugeDlg::OnWndMsg(message, wParam, lParam, pResult);
    }

    std::vector<Step> m_steps;
    std::function<void()> m_onInitDone;
    BOOL m_bVisibleAfterInit = TRUE;
    HWND m_hPopupOwner = nullptr;
    std::wstring m_popupCaption;
};

class MainDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        // As the application object does: the dialog is the main window,
        // which owns the About box and the message box.
        m_app.m_pMainWnd = &m_dlg;
    }
    void TearDown() override {
        m_app.m_pMainWnd = nullptr;
        // Port mappings outlive a test: leave none behind.
        m_hub.Unmap(1);
        m_hub.Unmap(3);
        CloseComPort();
    }

    CTempCurrentDir m_dir;
    CPtyHub m_hub;
    CWinApp m_app;
    CMainProbe m_dlg;
};

TEST_F(MainDialog, RunsTheControllerFromStartToEnd) {
    m_dir.WriteFile("dired.ini", "[CONTROL]\r\nFORWARD=90\r\n");
    ASSERT_TRUE(m_hub.Map(1));
    ASSERT_TRUE(m_hub.Map(3));

    CMainProbe& dlg = m_dlg;
    HWND hMain = nullptr;
    int nFocusID = 0, nMenuCount = 0;
    UINT nLastID = 0, nSeparatorState = 0;
    std::wstring lastText;
    LRESULT lBigIcon = 0, lSmallIcon = 0, lDragIcon = 0, lApp = -1;
    std::string startChecks, startBytes, clickBytes, editBytes, com1Bytes, com3Bytes;
    BOOL bResultEnabled = TRUE, bStatusVisible = FALSE, bListenEnabled = TRUE;
    BOOL bEnabledAfterAbout = FALSE;
    std::string checksAfterAbout, aboutBytes;
    std::vector<std::wstring> aboutCaptions;
    std::vector<HWND> aboutOwners;

    dlg.m_steps = {
        [&](CMainProbe& d) {
            hMain = d.m_hWnd;
            nFocusID = GetDlgCtrlID(GetFocus());
            HMENU hMenu = GetSystemMenu(d.m_hWnd, FALSE);
            nMenuCount = GetMenuItemCount(hMenu);
            nLastID = GetMenuItemID(hMenu, nMenuCount - 1);
            nSeparatorState = GetMenuState(hMenu, nMenuCount - 2, MF_BYPOSITION);
            WCHAR sz[64] = {};
            GetMenuStringW(hMenu, nMenuCount - 1, sz, 64, MF_BYPOSITION);
            lastText = sz;
            lBigIcon = SendMessageW(d.m_hWnd, WM_GETICON, ICON_BIG, 0);
            lSmallIcon = SendMessageW(d.m_hWnd, WM_GETICON, ICON_SMALL, 0);
            lDragIcon = SendMessageW(d.m_hWnd, WM_QUERYDRAGICON, 0, 0);
            // No recogniser under Wine: both stay as the template made them.
            bResultEnabled = IsWindowEnabled(d.Item(IDC_RESULT));
            bStatusVisible = IsWindowVisible(d.Item(IDC_VOICE_READY));
            bListenEnabled = IsWindowEnabled(d.Item(IDC_LISTEN));
            startChecks = d.Checks();
            startBytes = HexBytes(m_hub.Wait(1, 19));
        },
        [&](CMainProbe& d) {
            // The second click on the checked button sends again.
            SendMessageW(d.Item(IDC_FORWARD), BM_CLICK, 0, 0);
            SendMessageW(d.Item(IDC_FORWARD), BM_CLICK, 0, 0);
            clickBytes = HexBytes(m_hub.Wait(1, 20));
            // The recogniser's message with no recognition pending.
            lApp = SendMessageW(d.m_hWnd, WM_APP, 0, 0);
        },
        [&](CMainProbe& d) {
            // Typing into the list's edit field is no change of selection.
            HWND hCombo = d.Item(IDC_COMPORT);
            SetWindowTextW(hCombo, L"COM5");
            SendMessageW(d.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_COMPORT, CBN_EDITCHANGE),
                         reinterpret_cast<LPARAM>(hCombo));
            editBytes = HexBytes(m_hub.Settle(1));
        },
        [&](CMainProbe& d) {
            for (WPARAM how : {WPARAM(IDOK), WPARAM(VK_ESCAPE)}) {
                PostMessageW(d.m_hWnd, kAnswerPopup, how, 0);
                SendMessageW(d.m_hWnd, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
                aboutCaptions.push_back(d.m_popupCaption);
                aboutOwners.push_back(d.m_hPopupOwner);
            }
            bEnabledAfterAbout = IsWindowEnabled(d.m_hWnd);
            checksAfterAbout = d.Checks();
            aboutBytes = HexBytes(m_hub.Settle(1));
        },
        [&](CMainProbe& d) {
            // The user picks COM3 from the list.
            HWND hCombo = d.Item(IDC_COMPORT);
            SendMessageW(hCombo, CB_SETCURSEL, 3, 0);
            SendMessageW(d.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_COMPORT, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(hCombo));
            com1Bytes = Got(m_hub, 1, JoinHex({PositionHex(0), TorqueOffHex()}));
            com3Bytes = HexBytes(m_hub.Wait(3, 19));
            PostMessageW(d.m_hWnd, WM_COMMAND, IDCANCEL, 0);
        },
    };
    ASSERT_EQ(dlg.DoModal(), IDCANCEL);

    EXPECT_EQ(nFocusID, IDCANCEL);
    EXPECT_EQ(nLastID, UINT(IDM_ABOUTBOX));
    EXPECT_TRUE(nSeparatorState & MF_SEPARATOR);
    EXPECT_EQ(lastText, AfxLoadString(IDS_ABOUTBOX));
    ASSERT_NE(dlg.m_hIcon, nullptr);
    EXPECT_EQ(lBigIcon, reinterpret_cast<LRESULT>(dlg.m_hIcon));
    EXPECT_EQ(lSmallIcon, reinterpret_cast<LRESULT>(dlg.m_hIcon));
    EXPECT_EQ(lDragIcon, reinterpret_cast<LRESULT>(dlg.m_hIcon));
    // No recogniser here: the status says so, the rest of voice stays off.
    EXPECT_FALSE(bResultEnabled);
    EXPECT_TRUE(bStatusVisible);
    EXPECT_FALSE(bListenEnabled);
    EXPECT_EQ(startChecks, "100");
    EXPECT_EQ(startBytes, JoinHex({TorqueOnHex(), PositionHex(0)}));

    EXPECT_EQ(clickBytes, JoinHex({PositionHex(90), PositionHex(90)}));
    EXPECT_EQ(lApp, 0);
    EXPECT_EQ(editBytes, "");

    // "Sorvelのﾊﾞｰｼﾞｮﾝ情報", owned by the main dialog, both times.
    const std::wstring kAboutCaption = L"Sorvel\x306E\xFF8A\xFF9E\xFF70\xFF7C\xFF9E\xFF6E\xFF9D"
                                       L"\x60C5\x5831";
    EXPECT_EQ(aboutCaptions, std::vector<std::wstring>({kAboutCaption, kAboutCaption}));
    EXPECT_EQ(aboutOwners, std::vector<HWND>({hMain, hMain}));
    EXPECT_TRUE(bEnabledAfterAbout);
    EXPECT_EQ(checksAfterAbout, "010");
    EXPECT_EQ(aboutBytes, "");

    EXPECT_EQ(com1Bytes, JoinHex({PositionHex(0), TorqueOffHex()}));
    EXPECT_EQ(com3Bytes, JoinHex({TorqueOnHex(), PositionHex(0)}));
    EXPECT_NE(m_dir.ReadFile("dired.ini").find("COM_NO=3"), std::string::npos);

    // The dialog's end took the controller with it: torque off is the last
    // thing on the port, and the port is closed.
    EXPECT_EQ(dlg.m_pController, nullptr);
    EXPECT_EQ(Got(m_hub, 3, JoinHex({PositionHex(0), TorqueOffHex()})),
              JoinHex({PositionHex(0), TorqueOffHex()}));
    EXPECT_EQ(g_hComm, INVALID_HANDLE_VALUE);
}

// Each radio button reaches its own handler: its packet, and only its
// button checked.  Pressed in an order where every press changes command.
TEST_F(MainDialog, EachButtonSendsItsOwnCommand) {
    m_dir.WriteFile("dired.ini", "[CONTROL]\r\nFORWARD=90\r\nBACKWARD=-90\r\n");
    ASSERT_TRUE(m_hub.Map(1));

    struct Press {
        int nID;
        std::string packet;
        const char* pszChecks;
    };
    const Press presses[] = {
        {IDC_BACKWARD, PositionHex(-90), "001"},
        {IDC_FORWARD, PositionHex(90), "010"},
        {IDC_STOP, PositionHex(0), "100"},
    };
    std::string startBytes, restBytes;
    std::vector<std::string> bytes, checks;
    m_dlg.m_steps = {
        [&](CMainProbe&) { startBytes = HexBytes(m_hub.Wait(1, 19)); },
        [&](CMainProbe& d) {
            // A packet is written whole within the handler; one press too
            // many shows in the next press's bytes or in what follows.
            for (const Press& press : presses) {
                SendMessageW(d.Item(press.nID), BM_CLICK, 0, 0);
                bytes.push_back(HexBytes(m_hub.Wait(1, 10)));
                checks.push_back(d.Checks());
            }
            restBytes = HexBytes(m_hub.Settle(1));
            PostMessageW(d.m_hWnd, WM_COMMAND, IDCANCEL, 0);
        },
    };
    ASSERT_EQ(m_dlg.DoModal(), IDCANCEL);

    EXPECT_EQ(startBytes, JoinHex({TorqueOnHex(), PositionHex(0)}));
    ASSERT_EQ(bytes.size(), 3u);
    for (size_t i = 0; i < bytes.size(); i++) {
        SCOPED_TRACE(presses[i].nID);
        EXPECT_EQ(bytes[i], presses[i].packet);
        EXPECT_EQ(checks[i], presses[i].pszChecks);
    }
    EXPECT_EQ(restBytes, "");
}

// A change of selection that leaves no entry selected names no port: the
// controller stays on its port, nothing is sent and the settings file
// keeps COM_NO as it was.
TEST_F(MainDialog, SelectionChangeWithoutSelectionChangesNothing) {
    const std::string kSettings = "[COM]\r\nCOM_NO=1\r\n[CONTROL]\r\nFORWARD=90\r\n";
    m_dir.WriteFile("dired.ini", kSettings);
    ASSERT_TRUE(m_hub.Map(1));

    std::string startBytes, changeBytes, afterBytes;
    int nSelection = 0;
    CMessageBoxWatcher watcher;
    m_dlg.m_steps = {
        [&](CMainProbe&) { startBytes = HexBytes(m_hub.Wait(1, 19)); },
        [&](CMainProbe& d) {
            HWND hCombo = d.Item(IDC_COMPORT);
            SendMessageW(hCombo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
            nSelection = static_cast<int>(SendMessageW(hCombo, CB_GETCURSEL, 0, 0));
            SendMessageW(d.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_COMPORT, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(hCombo));
            changeBytes = HexBytes(m_hub.Settle(1));
            // The port is still the controller's.
            SendMessageW(d.Item(IDC_FORWARD), BM_CLICK, 0, 0);
            afterBytes = HexBytes(m_hub.Wait(1, 10));
            PostMessageW(d.m_hWnd, WM_COMMAND, IDCANCEL, 0);
        },
    };
    ASSERT_EQ(m_dlg.DoModal(), IDCANCEL);

    EXPECT_EQ(startBytes, JoinHex({TorqueOnHex(), PositionHex(0)}));
    ASSERT_EQ(nSelection, CB_ERR);
    EXPECT_EQ(changeBytes, "");
    EXPECT_EQ(afterBytes, PositionHex(90));
    EXPECT_TRUE(watcher.Texts().empty());
    EXPECT_EQ(m_dir.ReadFile("dired.ini"), kSettings);
}

TEST_F(MainDialog, PortFailureShowsTheBoxBeforeTheDialogAppears) {
    // No COM1.
    CMainProbe& dlg = m_dlg;
    std::vector<std::wstring> textsAtInit;
    {
        CMessageBoxWatcher watcher;
        dlg.m_onInitDone = [&] { textsAtInit = watcher.Texts(); };
        std::string checks;
        dlg.m_steps = {[&](CMainProbe& d) {
            checks = d.Checks();
            d.EndDialog(IDCANCEL);
        }};
        ASSERT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(checks, "000");
        EXPECT_EQ(watcher.Texts().size(), 1u);
    }
    ASSERT_EQ(textsAtInit.size(), 1u);
    const std::wstring& box = textsAtInit[0];
    EXPECT_EQ(box.substr(0, box.find(L'\n')), AfxLoadString(IDS_COM_INIT_FAILED));
    EXPECT_FALSE(dlg.m_bVisibleAfterInit);
}

// --- the end of the session -------------------------------------------------

TEST_F(MainDialog, EndOfSessionShutsTheControllerDownOnce) {
    // The system may end the process as soon as WM_ENDSESSION returns: by
    // then torque off must be on the wire, the port closed and the
    // recogniser released.  A session end that was called off changes
    // nothing.
    CFakeRecognizerBed bed;
    ASSERT_TRUE(bed.IsReady());
    ASSERT_TRUE(m_hub.Map(1));
    CMainProbe& dlg = m_dlg;
    std::string startBytes, notEndingBytes, endingBytes;
    BOOL bOpenAfterNotEnding = FALSE, bOpenAfterEnding = TRUE;
    long cObjectsAfterEnding = -1;
    dlg.m_steps = {
        [&](CMainProbe& d) {
            startBytes = HexBytes(m_hub.Wait(1, 19));
            SendMessageW(d.m_hWnd, WM_QUERYENDSESSION, 0, 0);
            SendMessageW(d.m_hWnd, WM_ENDSESSION, FALSE, 0);
            notEndingBytes = HexBytes(m_hub.Settle(1));
            bOpenAfterNotEnding = g_hComm != INVALID_HANDLE_VALUE;
        },
        [&](CMainProbe& d) {
            SendMessageW(d.m_hWnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
            SendMessageW(d.m_hWnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
            // As the handler returns: everything let go, the window still up.
            endingBytes = Got(m_hub, 1, TorqueOffHex());
            bOpenAfterEnding = g_hComm != INVALID_HANDLE_VALUE;
            cObjectsAfterEnding = bed.Alive("objects");
            // A port change now must not open a port again.
            HWND hCombo = d.Item(IDC_COMPORT);
            SendMessageW(hCombo, CB_SETCURSEL, 1, 0);
            SendMessageW(d.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_COMPORT, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(hCombo));
        },
    };
    // The dialog ends by itself should the process live on.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(startBytes, JoinHex({TorqueOnHex(), PositionHex(0)}));
    EXPECT_EQ(notEndingBytes, "");
    EXPECT_TRUE(bOpenAfterNotEnding);
    EXPECT_EQ(endingBytes, JoinHex({PositionHex(0), TorqueOffHex()}));
    EXPECT_FALSE(bOpenAfterEnding);
    EXPECT_EQ(cObjectsAfterEnding, 0) << bed.Report();
    // The destruction that followed did not do it again.
    EXPECT_EQ(HexBytes(m_hub.Settle(1)), "");
    EXPECT_EQ(g_hComm, INVALID_HANDLE_VALUE);
    EXPECT_EQ(bed.Alive("refs"), 0);
}

// --- phrases inside start-up and port changes --------------------------------

long ReportCount(const std::string& report, const char* pszName) {
    std::string key = std::string("\n") + pszName + " ";
    size_t pos = ("\n" + report).find(key);
    return pos == std::string::npos ? -1 : std::atol(report.c_str() + pos + key.size() - 1);
}

size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        n++;
    return n;
}

const char kFetched[] = "GetEvents count=1 fetched=null -> S_OK";
const char kDrained[] = "GetEvents count=1 fetched=null -> S_FALSE\n";

// Whether a phrase has been fetched since `cFetchedBefore` and the queue
// drained to the end.
bool PhraseTaken(const CFakeRecognizerBed& bed, size_t cFetchedBefore) {
    std::string report = bed.Report();
    return CountOf(report, kFetched) > cFetchedBefore && ReportCount(report, "queued") == 0 &&
           report.size() >= sizeof kDrained - 1 &&
           report.compare(report.size() - (sizeof kDrained - 1), std::string::npos, kDrained) == 0;
}

// Answers the port failure boxes of this process from another thread; while
// box k is up it has the stand-in recognise phrases[k] and waits until the
// dialog has taken it off the recogniser's queue (the box's own loop
// delivers the notification), then presses OK.
class CPhraseDuringBox {
  public:
    CPhraseDuringBox(CFakeRecognizerBed& bed, std::vector<std::string> phrases)
        : m_bed(bed), m_phrases(std::move(phrases)), m_thread([this] { Run(); }) {}
    ~CPhraseDuringBox() {
        m_bStop = true;
        m_thread.join();
    }
    int Boxes() const { return m_cBoxes; }
    int Taken() const { return m_cTaken; }

  private:
    struct Find {
        DWORD pid;
        HWND hBox;
    };
    static BOOL CALLBACK FindProc(HWND hWnd, LPARAM lParam) {
        auto* f = reinterpret_cast<Find*>(lParam);
        DWORD pid = 0;
        GetWindowThreadProcessId(hWnd, &pid);
        char cls[16] = {};
        GetClassNameA(hWnd, cls, sizeof cls);
        // A message box: a visible dialog with an OK button and no port list.
        if (pid == f->pid && IsWindowVisible(hWnd) && lstrcmpA(cls, "#32770") == 0 &&
            GetDlgItem(hWnd, IDOK) && !GetDlgItem(hWnd, IDC_COMPORT)) {
            f->hBox = hWnd;
            return FALSE;
        }
        return TRUE;
    }
    void Run() {
        while (!m_bStop) {
            Find find = {GetCurrentProcessId(), nullptr};
            EnumWindows(FindProc, reinterpret_cast<LPARAM>(&find));
            if (find.hBox) {
                size_t k = static_cast<size_t>(m_cBoxes++);
                if (k < m_phrases.size()) {
                    size_t cBefore = CountOf(m_bed.Report(), kFetched);
                    m_bed.Append(m_phrases[k]);
                    for (int i = 0; i < 1000 && !PhraseTaken(m_bed, cBefore); i++)
                        Sleep(10);
                    if (PhraseTaken(m_bed, cBefore))
                        m_cTaken++;
                }
                PostMessageW(find.hBox, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(find.hBox, IDOK)));
                for (int i = 0; i < 500 && IsWindow(find.hBox); i++)
                    Sleep(10);
            }
            Sleep(10);
        }
    }
    CFakeRecognizerBed& m_bed;
    std::vector<std::string> m_phrases;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_cBoxes{0}, m_cTaken{0};
    std::thread m_thread;
};

TEST_F(MainDialog, APhraseWhileAFailureBoxIsUpIsNotActedOn) {
    // COM1 (start-up) and COM4 (a change) fail; COM2 works.  A phrase that
    // arrives while either box is up is dropped: a failed start leaves no
    // button checked.  Once a port opens, the STOP keyword sends STOP's
    // position, as it always does, and checks its button.
    m_dir.WriteFile("dired.ini", "[CONTROL]\r\nFORWARD=90\r\n");
    CFakeRecognizerBed bed;
    ASSERT_TRUE(bed.IsReady());
    ASSERT_TRUE(m_hub.Map(2));
    CPhraseDuringBox boxes(bed, {"phrase 前進", "phrase 後進"});

    CMainProbe& dlg = m_dlg;
    std::string checksAfterStart, checksAfterChange, resultAfterChange, com2Bytes, stopBytes,
        forwardBytes, checksAfterStop, checksAtEnd;
    int nCommandAfterStart = -1, nCommandAfterChange = -1;
    auto choose = [](CMainProbe& d, int index) {
        HWND hCombo = d.Item(IDC_COMPORT);
        SendMessageW(hCombo, CB_SETCURSEL, index, 0);
        SendMessageW(d.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_COMPORT, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(hCombo));
    };
    auto say = [&](const char* pszLine) {
        size_t cBefore = CountOf(bed.Report(), kFetched);
        bed.Append(pszLine);
        CControllerTestWindow::PumpUntil([&] { return PhraseTaken(bed, cBefore); }, 10000);
    };
    dlg.m_steps = {
        [&](CMainProbe& d) {
            checksAfterStart = d.Checks();
            nCommandAfterStart = d.m_pController->m_nCommand;
            choose(d, 4);
            checksAfterChange = d.Checks();
            nCommandAfterChange = d.m_pController->m_nCommand;
            char sz[64] = {};
            GetDlgItemTextA(d.m_hWnd, IDC_RESULT, sz, sizeof sz);
            resultAfterChange = sz;
            choose(d, 2);
            com2Bytes = HexBytes(m_hub.Wait(2, 19));
        },
        [&](CMainProbe& d) {
            say("phrase 止まれ");
            stopBytes = Got(m_hub, 2, PositionHex(0));
            checksAfterStop = d.Checks();
            // Outside the boxes phrases work as ever.  Waited for by its
            // count, however slow the machine.
            say("phrase 前進");
            forwardBytes = Got(m_hub, 2, PositionHex(90));
            checksAtEnd = d.Checks();
            d.EndDialog(IDCANCEL);
        },
    };
    ASSERT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(boxes.Boxes(), 2);
    EXPECT_EQ(boxes.Taken(), 2) << "a phrase was never fetched while its box was up";
    EXPECT_EQ(checksAfterStart, "000");
    EXPECT_EQ(nCommandAfterStart, CMD_STOP);
    EXPECT_EQ(checksAfterChange, "000");
    EXPECT_EQ(nCommandAfterChange, CMD_STOP);
    EXPECT_EQ(resultAfterChange, "");
    EXPECT_EQ(com2Bytes, JoinHex({TorqueOnHex(), PositionHex(0)}));
    EXPECT_EQ(stopBytes, PositionHex(0));
    EXPECT_EQ(checksAfterStop, "100");
    EXPECT_EQ(forwardBytes, PositionHex(90));
    EXPECT_EQ(checksAtEnd, "010");
}

} // namespace
