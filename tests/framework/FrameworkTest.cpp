// The application and dialog layer under Wine: the port list filled from
// the template's initialisation data, message-map dispatch, the ways a
// modal dialog ends, and the message box.
//
// The dialogs run on the real main template (102) and About template (100),
// which come with ngauge_win.  A running modal dialog blocks this thread, so
// each test hands the dialog a list of steps; the dialog runs them one
// message at a time from inside its own loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "framework/Dialog.h"
#include "framework/DlgInit.h"
#include "framework/MessageBox.h"
#include "framework/WinApp.h"
#include "res/resource.h"
#include "tests/testbed/Fixtures.h"

namespace {

constexpr UINT kStepMessage = WM_APP + 1;
constexpr int kTimedOut = -2;

// "COMポートの初期化に失敗しました", spelt out so as not to depend on how
// this file's own text is read.
const wchar_t kPortFailedText[] = L"COM\x30DD\x30FC\x30C8\x306E\x521D\x671F\x5316\x306B"
                                  L"\x5931\x6557\x3057\x307E\x3057\x305F";

std::vector<std::string> ComboItems(HWND hCombo) {
    std::vector<std::string> items;
    int n = static_cast<int>(SendMessageA(hCombo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; i++) {
        char sz[64] = {};
        SendMessageA(hCombo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(sz));
        items.push_back(sz);
    }
    return items;
}

std::vector<std::string> ExpectedPortList() {
    std::vector<std::string> items;
    for (int i = 0; i <= 20; i++)
        items.push_back("COM" + std::to_string(i));
    items.push_back("");
    return items;
}

// The executable's file name without folder and extension.
std::wstring ModuleBaseName() {
    WCHAR sz[MAX_PATH];
    GetModuleFileNameW(nullptr, sz, MAX_PATH);
    std::wstring s = sz;
    s = s.substr(s.find_last_of(L"\\/") + 1);
    return s.substr(0, s.rfind(L'.'));
}

// A dialog that records what reaches it and runs the test's steps.
class CProbeDlg : public CDialog {
  public:
    using Step = std::function<void(CProbeDlg&)>;

    explicit CProbeDlg(UINT nIDTemplate = IDD_MAIN) : CDialog(nIDTemplate) {}

    HWND Item(int nID) const { return GetDlgItem(m_hWnd, nID); }

    BOOL OnInitDialog() override {
        m_listAtInit = ComboItems(Item(IDC_COMPORT));
        BOOL bFocus = CDialog::OnInitDialog();
        // A dialog that never ends would hang the run: give up after a while.
        SetTimer(m_hWnd, 1, m_nDeadlineMs, nullptr);
        PostMessageW(m_hWnd, kStepMessage, 0, 0);
        return bFocus;
    }

    BOOL DestroyWindow() override {
        m_nDestroyCalls++;
        m_bWindowAtDestroy = IsWindow(m_hWnd);
        m_listAtDestroy = ComboItems(Item(IDC_COMPORT));
        return CDialog::DestroyWindow();
    }

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    std::vector<Step> m_steps;
    // Past this the dialog ends itself with kTimedOut.
    UINT m_nDeadlineMs = 60000;
    std::vector<std::string> m_listAtInit, m_listAtDestroy;
    int m_nDestroyCalls = 0;
    BOOL m_bWindowAtDestroy = FALSE;
    int m_nForward = 0;
    int m_nSysCommand = 0;
    std::vector<std::pair<WPARAM, LPARAM>> m_appCalls;

  private:
    // Each step runs after the messages its predecessor posted.  Nothing is
    // posted after the last one, so that it can leave the loop waiting.
    LRESULT OnStep(WPARAM wParam, LPARAM) {
        size_t i = static_cast<size_t>(wParam);
        if (i < m_steps.size()) {
            m_steps[i](*this);
            if (i + 1 < m_steps.size())
                PostMessageW(m_hWnd, kStepMessage, i + 1, 0);
        }
        return 0;
    }
    void OnTimer() { EndDialog(kTimedOut); }
    void OnForward() { m_nForward++; }
    void OnSysCommand(UINT nID, LPARAM lParam) {
        m_nSysCommand++;
        CDialog::OnSysCommand(nID, lParam);
    }
    HCURSOR OnQueryDragIcon() { return LoadCursor(nullptr, IDC_CROSS); }
    LRESULT OnApp(WPARAM wParam, LPARAM lParam) {
        m_appCalls.emplace_back(wParam, lParam);
        return m_lAppResult;
    }

  public:
    LRESULT m_lAppResult = 42;

  private:
    static const CMsgMapEntry<CProbeDlg> kMessageMap[];
};

const CMsgMapEntry<CProbeDlg> CProbeDlg::kMessageMap[] = {
    {kStepMessage, 0, 0, &CProbeDlg::OnStep},
    {WM_TIMER, 0, 0, &CProbeDlg::OnTimer},
    {WM_COMMAND, BN_CLICKED, IDC_FORWARD, &CProbeDlg::OnForward},
    {WM_SYSCOMMAND, 0, 0, &CProbeDlg::OnSysCommand},
    {WM_QUERYDRAGICON, 0, 0, &CProbeDlg::OnQueryDragIcon},
    {WM_APP, 0, 0, &CProbeDlg::OnApp},
};

BOOL CProbeDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    return DispatchMessageMap(this, kMessageMap, message, wParam, lParam, pResult) ||
           CDialog::OnWndMsg(message, wParam, lParam, pResult);
}

// An application object, for the main window and the boxes' title.
class CProbeApp : public CWinApp {
  public:
    explicit CProbeApp(const WCHAR* pszName = nullptr) : CWinApp(pszName) {}
};

// --- Initialisation data ---------------------------------------------------

TEST(Dialog, FillsThePortListBeforeOnInitDialog) {
    CProbeDlg dlg;
    dlg.m_steps = {[](CProbeDlg& d) { d.EndDialog(IDCANCEL); }};
    ASSERT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_listAtInit, ExpectedPortList());
}

// The parser against data a damaged resource could hold: it takes what is
// whole and never reads past the end.
TEST(DlgInit, TakesWholeEntriesOnly) {
    auto entry = [](WORD id, WORD msg, DWORD len, const std::string& text) {
        std::string s(8, '\0');
        memcpy(&s[0], &id, 2);
        memcpy(&s[2], &msg, 2);
        memcpy(&s[4], &len, 4);
        return s + text;
    };
    const std::string end("\0\0", 2);
    const std::string a = entry(IDC_COMPORT, 0x0403, 2, std::string("A\0", 2));
    const std::string bc = entry(IDC_COMPORT, 0x0403, 3, std::string("BC\0", 3));
    struct Case {
        const char* pszName;
        std::string data;
        std::vector<std::string> items;
    } cases[] = {
        {"two entries", a + bc + end, {"A", "BC"}},
        {"nothing after the terminator", a + end + bc, {"A"}},
        {"other messages skipped",
         a + entry(IDC_COMPORT, 0x0401, 2, std::string("X\0", 2)) + bc,
         {"A", "BC"}},
        {"no terminator", a + bc, {"A", "BC"}},
        {"length beyond the data", a + entry(IDC_COMPORT, 0x0403, 100, "BC"), {"A"}},
        {"header cut short", a + bc.substr(0, 5), {"A"}},
        {"text without its NUL", entry(IDC_COMPORT, 0x0403, 2, "DE") + end, {"DE"}},
        {"empty text", entry(IDC_COMPORT, 0x0403, 1, std::string(1, '\0')) + end, {""}},
        {"empty data", "", {}},
    };
    for (const Case& c : cases) {
        HWND hParent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                       nullptr, nullptr);
        HWND hCombo =
            CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWN, 0, 0, 80, 80, hParent,
                            reinterpret_cast<HMENU>(IDC_COMPORT), nullptr, nullptr);
        // A copy of exactly the case's bytes, so a read past them is a read
        // past the block.
        std::vector<char> block(c.data.begin(), c.data.end());
        int n = ExecuteDlgInitData(hParent, block.data(), block.size());
        EXPECT_EQ(n, static_cast<int>(c.items.size())) << c.pszName;
        EXPECT_EQ(ComboItems(hCombo), c.items) << c.pszName;
        DestroyWindow(hParent);
    }
}

// --- Message maps ----------------------------------------------------------

TEST(MessageMap, RoutesEachMessageToItsHandlerAndTheRestToTheDefault) {
    CProbeDlg dlg;
    LRESULT lApp = 0, lDragIcon = 0;
    int nForwardAfterOthers = -1;
    WCHAR szText[32] = {};
    dlg.m_steps = {
        [&](CProbeDlg& d) {
            auto command = [&](int nID, int nCode) {
                SendMessageW(d.m_hWnd, WM_COMMAND, MAKEWPARAM(nID, nCode),
                             reinterpret_cast<LPARAM>(d.Item(nID)));
            };
            command(IDC_FORWARD, BN_CLICKED);
            // The same control with another code, and another control: no
            // handler of the table.
            command(IDC_FORWARD, BN_DOUBLECLICKED);
            command(IDC_BACKWARD, BN_CLICKED);
            nForwardAfterOthers = d.m_nForward;
            lApp = SendMessageW(d.m_hWnd, WM_APP, 7, 9);
            lDragIcon = SendMessageW(d.m_hWnd, WM_QUERYDRAGICON, 0, 0);
            // Unmapped: the platform's own handling stores and returns text.
            SendMessageW(d.m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"probe"));
            SendMessageW(d.m_hWnd, WM_GETTEXT, 32, reinterpret_cast<LPARAM>(szText));
        },
        // A handler that asks for the default: Close goes on to the dialog
        // manager, which turns it into IDCANCEL.
        [](CProbeDlg& d) { SendMessageW(d.m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0); },
    };
    ASSERT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(nForwardAfterOthers, 1);
    EXPECT_EQ(lApp, 42);
    ASSERT_EQ(dlg.m_appCalls.size(), 1u);
    EXPECT_EQ(dlg.m_appCalls[0], std::make_pair(WPARAM(7), LPARAM(9)));
    // Returned by the dialog procedure itself, not through DWLP_MSGRESULT.
    EXPECT_EQ(lDragIcon, reinterpret_cast<LRESULT>(LoadCursor(nullptr, IDC_CROSS)));
    EXPECT_STREQ(szText, L"probe");
    EXPECT_EQ(dlg.m_nSysCommand, 1);
}

// --- The modal loop --------------------------------------------------------

TEST(Dialog, EndsOnEveryWayOutAndDestroysWhileTheControlsExist) {
    auto key = [](HWND hWnd, WPARAM vk) {
        PostMessageW(hWnd, WM_KEYDOWN, vk, 1);
        PostMessageW(hWnd, WM_KEYUP, vk, 0xC0000001);
    };
    struct Case {
        const char* pszName;
        CProbeDlg::Step step;
        std::vector<INT_PTR> results; // any of these
    } cases[] = {
        {"Escape", [&](CProbeDlg&) { key(GetFocus(), VK_ESCAPE); }, {IDCANCEL}},
        // Enter on the focused exit button: Windows clicks the button, Wine
        // (which does not make it the default button) sends IDOK.  Either
        // way the dialog ends.
        {"Enter", [&](CProbeDlg&) { key(GetFocus(), VK_RETURN); }, {IDCANCEL, IDOK}},
        {"Space", [&](CProbeDlg&) { key(GetFocus(), VK_SPACE); }, {IDCANCEL}},
        {"Close",
         [](CProbeDlg& d) { PostMessageW(d.m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0); },
         {IDCANCEL}},
        {"OK command", [](CProbeDlg& d) { PostMessageW(d.m_hWnd, WM_COMMAND, IDOK, 0); }, {IDOK}},
        {"EndDialog", [](CProbeDlg& d) { d.EndDialog(1234); }, {1234}},
    };
    for (const Case& c : cases) {
        CProbeDlg dlg;
        HWND hWnd = nullptr;
        int nFocusID = 0;
        dlg.m_steps = {[&](CProbeDlg& d) {
            hWnd = d.m_hWnd;
            // The focus starts on the first tab stop, the exit button.
            nFocusID = GetDlgCtrlID(GetFocus());
            c.step(d);
        }};
        INT_PTR nResult = dlg.DoModal();
        EXPECT_NE(std::find(c.results.begin(), c.results.end(), nResult), c.results.end())
            << c.pszName << ": " << nResult;
        EXPECT_EQ(nFocusID, IDCANCEL) << c.pszName;
        EXPECT_EQ(dlg.m_nDestroyCalls, 1) << c.pszName;
        EXPECT_TRUE(dlg.m_bWindowAtDestroy) << c.pszName;
        EXPECT_EQ(dlg.m_listAtDestroy, ExpectedPortList()) << c.pszName;
        EXPECT_FALSE(IsWindow(hWnd)) << c.pszName;
        EXPECT_EQ(dlg.m_hWnd, nullptr) << c.pszName;
    }
}

// A message sent from another thread (or process: an accessibility tool's
// click) is handled inside GetMessage, which then goes on waiting; the loop
// would see that the dialog has ended only when some posted message came.
// The dialog's own EndDialog must wake it.
TEST(Dialog, EndsOnACommandSentFromAnotherThread) {
    CProbeDlg dlg;
    dlg.m_nDeadlineMs = 10000;
    std::thread sender;
    dlg.m_steps = {
        // Everything the dialog's showing queued (paint included) is handled
        // first, so that nothing but the sent command is left to wake it.
        [](CProbeDlg&) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
        },
        [&](CProbeDlg& d) {
            HWND hWnd = d.m_hWnd;
            sender = std::thread([hWnd] { SendMessageW(hWnd, WM_COMMAND, IDOK, 0); });
        },
    };
    INT_PTR nResult = dlg.DoModal();
    sender.join();
    ASSERT_NE(nResult, kTimedOut) << "the command was handled, but the modal loop went on "
                                     "waiting until the dialog's deadline: nothing woke it";
    EXPECT_EQ(nResult, IDOK);
}

// A dialog run from the main window is owned by it and keeps it disabled.
TEST(Dialog, NestedDialogIsOwnedByTheMainWindow) {
    CProbeApp app;
    CProbeDlg dlg;
    app.m_pMainWnd = &dlg;
    HWND hOwner = nullptr;
    BOOL bMainEnabledDuring = TRUE, bMainEnabledAfter = FALSE;
    INT_PTR nAbout = 0;
    dlg.m_steps = {[&](CProbeDlg& d) {
        CProbeDlg about(IDD_ABOUTBOX);
        about.m_steps = {[&](CProbeDlg& a) {
            hOwner = GetWindow(a.m_hWnd, GW_OWNER);
            bMainEnabledDuring = IsWindowEnabled(d.m_hWnd);
            PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 1);
        }};
        nAbout = about.DoModal();
        bMainEnabledAfter = IsWindowEnabled(d.m_hWnd);
        d.EndDialog(IDOK);
    }};
    ASSERT_EQ(dlg.DoModal(), IDOK);
    app.m_pMainWnd = nullptr;
    EXPECT_EQ(nAbout, IDCANCEL);
    EXPECT_NE(hOwner, nullptr);
    EXPECT_FALSE(bMainEnabledDuring);
    EXPECT_TRUE(bMainEnabledAfter);
}

// --- Pointer-sized values --------------------------------------------------

// Memory at an address above 4 GB, where a pointer cut to 32 bits points
// elsewhere.  Wine's 64-bit heap and stacks lie below 2 GB, so a cut
// pointer would go unnoticed there; on 64-bit Windows they are often
// above 4 GB.
void* AllocateAbove4Gb(size_t cb) {
    for (unsigned long long at = 0x1000000000ull; at < 0x100000000000ull; at *= 2) {
        if (void* p = VirtualAlloc(reinterpret_cast<void*>(at), cb, MEM_RESERVE | MEM_COMMIT,
                                   PAGE_READWRITE))
            return p;
    }
    return nullptr;
}

// Should the dialog lose its object (a pointer cut to the low 32 bits of
// these addresses is null), its own time-out never runs: this one, of the
// thread, ends its modal loop.
void CALLBACK EndLostDialog(HWND, UINT, UINT_PTR, DWORD) {
    PostQuitMessage(kTimedOut);
}

// The dialog object, a message's parameters and its result through
// DWLP_MSGRESULT, each carrying bits above the 32nd: whatever goes through
// a 32-bit LONG, a DWL_ index or an int on the way loses them.
TEST(Dialog, PointersAndMessageValuesKeepTheirUpperBits) {
    if (sizeof(void*) < 8)
        GTEST_SKIP() << "a 32-bit program has no upper bits to lose";
    void* pMemory = AllocateAbove4Gb(sizeof(CProbeDlg));
    ASSERT_NE(pMemory, nullptr);
    ASSERT_GT(reinterpret_cast<UINT_PTR>(pMemory), 0xFFFFFFFFull);
    auto* pDlg = new (pMemory) CProbeDlg;
    const WPARAM wWide = static_cast<WPARAM>(0x123456789ull);
    const LPARAM lWide = static_cast<LPARAM>(-0x23456789Aull);
    pDlg->m_lAppResult = static_cast<LRESULT>(0x7654321FEDCull);
    LRESULT lApp = 0;
    pDlg->m_steps = {[&](CProbeDlg& d) {
        lApp = SendMessageW(d.m_hWnd, WM_APP, wWide, lWide);
        d.EndDialog(IDOK);
    }};
    UINT_PTR idGuard = SetTimer(nullptr, 0, 60000, EndLostDialog);
    EXPECT_EQ(pDlg->DoModal(), IDOK);
    KillTimer(nullptr, idGuard);
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    ASSERT_EQ(pDlg->m_appCalls.size(), 1u);
    EXPECT_EQ(pDlg->m_appCalls[0], std::make_pair(wWide, lWide));
    EXPECT_EQ(lApp, pDlg->m_lAppResult);
    pDlg->~CProbeDlg();
    VirtualFree(pMemory, 0, MEM_RELEASE);
}

// --- The message box -------------------------------------------------------

TEST(AfxMessageBox, ShowsTheStringCaptionedWithTheApplicationsTitle) {
    struct Case {
        const char* pszName;
        const WCHAR* pszAppName; // null: default title
        bool bApp;
        std::wstring caption;
    } cases[] = {
        {"no application object", nullptr, false, ModuleBaseName()},
        {"default title", nullptr, true, ModuleBaseName()},
        {"named application", L"Probe", true, L"Probe"},
    };
    for (const Case& c : cases) {
        CProbeApp* pApp = c.bApp ? new CProbeApp(c.pszAppName) : nullptr;
        int nResult;
        std::vector<std::wstring> texts, captions;
        {
            CMessageBoxWatcher watcher;
            nResult = AfxMessageBox(IDS_COM_INIT_FAILED);
            texts = watcher.Texts();
            captions = watcher.Captions();
        }
        delete pApp;
        EXPECT_EQ(nResult, IDOK) << c.pszName;
        ASSERT_EQ(texts.size(), 1u) << c.pszName;
        EXPECT_EQ(texts[0], kPortFailedText) << c.pszName;
        EXPECT_EQ(captions[0], c.caption) << c.pszName;
    }
}

} // namespace
