// ngauge-probe: looks at NGauge.exe's windows from inside Wine, for the
// system tests (tests/system/).  Test code only; it never ships.
//
// X and xdotool see only top-level windows, and a control's text as X
// shows it is no use; from inside Wine the dialog's controls, their check
// states, live texts and screen rectangles can be read as the program
// itself sees them.
//
// One command per line on standard input, one JSON object per line on
// standard output (UTF-8, flushed at once):
//
//   state                 {"main": MAIN or null, "dialogs": [DIALOG...],
//                          "droplist": LIST or null, "menus": N,
//                          "foreground": HWND}
//   post HWND MSG W L     PostMessageW; {"ok": true|false}
//   post-main MSG W L     the same to the main dialog
//   send HWND MSG W L     SendMessageTimeoutW, as another program (a screen
//                         reader, UI Automation) sends; {"ok": true|false,
//                         "result": N}
//   send-main MSG W L     the same to the main dialog
//   set-text HWND TEXT    WM_SETTEXT with TEXT (UTF-8, the rest of the
//                         line, may be empty), sent as another program
//                         sends it; {"ok": true|false}
//   move-main X Y         moves the main dialog's top-left corner to X, Y
//                         (screen coordinates); {"ok": true|false}
//   end-session-main      ends the session for the main dialog from inside
//                         its process (WM_QUERYENDSESSION, WM_ENDSESSION),
//                         which then lives on; {"ok": true|false}
//   hold-saves MOMENT     has the settings writer in the main dialog's
//                         process stop for good at MOMENT of its next
//                         replacement of the file (1 before it, 2 with
//                         the old file moved aside, 3 after it); see
//                         probehook.cpp; {"ok": true|false}
//   wait-save-held        waits (up to a deadline) until that save has
//                         stopped there; {"ok": true|false}
//   terminate-main CODE   ends the main dialog's process with
//                         TerminateProcess, as Task Manager's End task
//                         does; {"ok": true|false, "pid": PID}
//   quit                  ends the probe (so does the end of input)
//
// MAIN is the dialog titled "Nゲージコントロール" with its process and
// thread, its controls, the control that has the focus and its system
// menu; DIALOG is any visible
// top-level dialog (class #32770: the About box, a message box, the main
// dialog itself) with its children's texts; LIST is the open drop-down
// list of a combo box, with what it takes to click an entry; N counts the
// pop-up menus that are open.  Numbers may be written in decimal or as 0x
// hex; window handles are plain numbers.
//
// The system menu is read by ngauge-probe-hook.dll (probehook.cpp), which
// a hook loads into NGauge.exe: no other process can read a menu.  The same
// DLL sends the session's end from inside NGauge.exe.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/JsonLines.h"

namespace {

const wchar_t kMainTitle[] = L"N\x30B2\x30FC\x30B8\x30B3\x30F3\x30C8\x30ED\x30FC\x30EB";

// Another process's window that is busy must not hang the probe.
constexpr UINT kSendTimeoutMs = 2000;

// --- JSON output ------------------------------------------------------------

std::string Bool(bool b) {
    return b ? "true" : "false";
}

std::string Num(long long n) {
    return std::to_string(n);
}

std::string Rect(const RECT& rc) {
    return "[" + Num(rc.left) + ", " + Num(rc.top) + ", " + Num(rc.right) + ", " + Num(rc.bottom) +
           "]";
}

std::string WindowRect(HWND hWnd) {
    RECT rc = {};
    GetWindowRect(hWnd, &rc);
    return Rect(rc);
}

// The client area in screen coordinates.
std::string ClientRect(HWND hWnd) {
    RECT rc = {};
    GetClientRect(hWnd, &rc);
    POINT pt = {0, 0};
    ClientToScreen(hWnd, &pt);
    OffsetRect(&rc, pt.x, pt.y);
    return Rect(rc);
}

// --- reading windows ----------------------------------------------------------

LRESULT Send(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, bool* pOk = nullptr) {
    DWORD_PTR result = 0;
    LRESULT rc = SendMessageTimeoutW(hWnd, message, wParam, lParam, SMTO_ABORTIFHUNG,
                                     kSendTimeoutMs, &result);
    if (pOk)
        *pOk = rc != 0;
    return static_cast<LRESULT>(result);
}

// The live text, as the control shows it (GetWindowText would give an edit
// box's stored caption only).
std::wstring LiveText(HWND hWnd) {
    LRESULT cch = Send(hWnd, WM_GETTEXTLENGTH, 0, 0);
    if (cch <= 0)
        return std::wstring();
    std::vector<wchar_t> buf(cch + 1);
    LRESULT got = Send(hWnd, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()));
    if (got < 0)
        return std::wstring();
    return std::wstring(buf.data(), wcsnlen(buf.data(), buf.size()));
}

std::wstring ClassOf(HWND hWnd) {
    wchar_t szClass[64] = {};
    GetClassNameW(hWnd, szClass, 64);
    return szClass;
}

bool IsClass(HWND hWnd, const wchar_t* pszClass) {
    return lstrcmpiW(ClassOf(hWnd).c_str(), pszClass) == 0;
}

DWORD ProcessOf(HWND hWnd) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    return pid;
}

std::string ComboItems(HWND hCombo) {
    std::string s = "[";
    LRESULT count = Send(hCombo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; i++) {
        LRESULT cch = Send(hCombo, CB_GETLBTEXTLEN, i, 0);
        std::wstring text;
        if (cch > 0) {
            std::vector<wchar_t> buf(cch + 1);
            Send(hCombo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buf.data()));
            text.assign(buf.data(), wcsnlen(buf.data(), buf.size()));
        }
        s += (i ? ", " : "") + Quote(text);
    }
    return s + "]";
}

// One child control: what every kind has, then what its kind adds.
std::string Control(HWND hWnd) {
    std::wstring cls = ClassOf(hWnd);
    std::string s = "{\"id\": " + Num(GetDlgCtrlID(hWnd));
    s += ", \"hwnd\": " + Handle(hWnd);
    s += ", \"parent_id\": " + Num(GetDlgCtrlID(GetParent(hWnd)));
    s += ", \"class\": " + Quote(cls);
    s += ", \"text\": " + Quote(LiveText(hWnd));
    s += ", \"visible\": " + Bool(IsWindowVisible(hWnd));
    s += ", \"enabled\": " + Bool(IsWindowEnabled(hWnd));
    s += ", \"style\": " + Num(static_cast<unsigned long>(GetWindowLongW(hWnd, GWL_STYLE)));
    s += ", \"rect\": " + WindowRect(hWnd);
    if (lstrcmpiW(cls.c_str(), L"Button") == 0)
        s += ", \"checked\": " + Num(Send(hWnd, BM_GETCHECK, 0, 0));
    if (lstrcmpiW(cls.c_str(), L"ComboBox") == 0) {
        s += ", \"selection\": " + Num(Send(hWnd, CB_GETCURSEL, 0, 0));
        s += ", \"dropped\": " + Bool(Send(hWnd, CB_GETDROPPEDSTATE, 0, 0) != 0);
        s += ", \"items\": " + ComboItems(hWnd);
    }
    return s + "}";
}

BOOL CALLBACK CollectChild(HWND hWnd, LPARAM lParam) {
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hWnd);
    return TRUE;
}

std::string Children(HWND hWnd) {
    std::vector<HWND> children;
    EnumChildWindows(hWnd, CollectChild, reinterpret_cast<LPARAM>(&children));
    std::string s = "[";
    for (size_t i = 0; i < children.size(); i++)
        s += (i ? ", " : "") + Control(children[i]);
    return s + "]";
}

// --- the system menu, read through ngauge-probe-hook.dll -------------------

const wchar_t kProbeMenuMessage[] = L"NGaugeProbeSystemMenu";
const wchar_t kProbeEndSessionMessage[] = L"NGaugeProbeEndSession";
const wchar_t kProbeHoldSavesMessage[] = L"NGaugeProbeHoldSaves";
const wchar_t kProbeSaveHeldEvent[] = L"NGaugeProbeSaveHeld";

// How long wait-save-held waits for the save to reach its moment: far
// longer than a port change takes on a loaded machine.
const DWORD kSaveHeldWaitMs = 60000;

// The event the hook sets when the held save has reached its moment,
// kept open by the probe so that it outlives the program it is set in.
HANDLE SaveHeldEvent() {
    static HANDLE s_hEvent = CreateEventW(nullptr, TRUE, FALSE, kProbeSaveHeldEvent);
    return s_hEvent;
}

std::wstring g_strMenuReply;
bool g_bMenuReplied = false;

LRESULT CALLBACK ReplyWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto* pCds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (pCds && pCds->lpData && pCds->cbData >= sizeof(wchar_t)) {
            const wchar_t* psz = static_cast<const wchar_t*>(pCds->lpData);
            g_strMenuReply.assign(psz, wcsnlen(psz, pCds->cbData / sizeof(wchar_t)));
            g_bMenuReplied = true;
        }
        return TRUE;
    }
    return DefWindowProcW(hWnd, message, wParam, lParam);
}

HWND ReplyWindow() {
    static HWND s_hWnd = nullptr;
    if (!s_hWnd) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = ReplyWndProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"NGaugeProbeReply";
        RegisterClassW(&wc);
        s_hWnd = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               wc.hInstance, nullptr);
    }
    return s_hWnd;
}

HMODULE HookModule() {
    static HMODULE s_hModule = nullptr;
    if (!s_hModule) {
        wchar_t szPath[MAX_PATH];
        DWORD cch = GetModuleFileNameW(nullptr, szPath, MAX_PATH);
        wchar_t* pSlash = cch && cch < MAX_PATH ? wcsrchr(szPath, L'\\') : nullptr;
        if (!pSlash || (pSlash - szPath) + 24 >= MAX_PATH)
            return nullptr;
        wcscpy(pSlash + 1, L"ngauge-probe-hook.dll");
        s_hModule = LoadLibraryW(szPath);
    }
    return s_hModule;
}

// One item of the reply: "ID<tab>TYPE<tab>STATE<tab>TEXT".
std::string MenuItem(const std::wstring& line) {
    size_t t1 = line.find(L'\t');
    size_t t2 = t1 == std::wstring::npos ? t1 : line.find(L'\t', t1 + 1);
    size_t t3 = t2 == std::wstring::npos ? t2 : line.find(L'\t', t2 + 1);
    if (t3 == std::wstring::npos)
        return "null";
    unsigned long nId = std::wcstoul(line.c_str(), nullptr, 10);
    unsigned long nType = std::wcstoul(line.c_str() + t1 + 1, nullptr, 10);
    unsigned long nState = std::wcstoul(line.c_str() + t2 + 1, nullptr, 10);
    std::string s = "{\"id\": " + Num(nId);
    s += ", \"separator\": " + Bool((nType & MFT_SEPARATOR) != 0);
    s += ", \"text\": " + Quote(line.substr(t3 + 1));
    s += ", \"grayed\": " + Bool((nState & MFS_GRAYED) != 0) + "}";
    return s;
}

// Sends `message` to the window with ngauge-probe-hook.dll hooked into its
// thread, so that the hook acts on it inside the window's process; false
// when the hook could not be set or the message was not handled.
bool SendThroughHook(HWND hWnd, UINT message, WPARAM wParam) {
    HMODULE hModule = HookModule();
    auto pfnHook = hModule ? reinterpret_cast<HOOKPROC>(
                                 reinterpret_cast<void*>(GetProcAddress(hModule, "ProbeHookProc")))
                           : nullptr;
    if (!pfnHook || !hWnd)
        return false;
    HHOOK hHook = SetWindowsHookExW(WH_CALLWNDPROC, pfnHook, hModule,
                                    GetWindowThreadProcessId(hWnd, nullptr));
    if (!hHook)
        return false;
    bool bOk = false;
    Send(hWnd, message, wParam, 0, &bOk);
    UnhookWindowsHookEx(hHook);
    return bOk;
}

// The system menu as the window's own process sees it: a list of items, or
// null when the window has none or could not be asked.
std::string SystemMenu(HWND hWnd) {
    static const UINT s_nMessage = RegisterWindowMessageW(kProbeMenuMessage);
    HWND hReply = ReplyWindow();
    if (!hReply)
        return "null";
    g_bMenuReplied = false;
    g_strMenuReply.clear();
    // The hook answers with WM_COPYDATA while this call waits, and a thread
    // waiting in SendMessage takes the messages sent to it.
    SendThroughHook(hWnd, s_nMessage, reinterpret_cast<WPARAM>(hReply));
    if (!g_bMenuReplied || g_strMenuReply == L"none\n")
        return "null";
    std::string s = "[";
    size_t start = 0, end;
    int n = 0;
    while ((end = g_strMenuReply.find(L'\n', start)) != std::wstring::npos) {
        s += (n++ ? ", " : "") + MenuItem(g_strMenuReply.substr(start, end - start));
        start = end + 1;
    }
    return s + "]";
}

std::string FocusOf(HWND hWnd) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    DWORD tid = GetWindowThreadProcessId(hWnd, nullptr);
    if (!GetGUIThreadInfo(tid, &info) || !info.hwndFocus)
        return "null";
    return "{\"hwnd\": " + Handle(info.hwndFocus) +
           ", \"id\": " + Num(GetDlgCtrlID(info.hwndFocus)) +
           ", \"class\": " + Quote(ClassOf(info.hwndFocus)) +
           ", \"active\": " + Handle(info.hwndActive) + "}";
}

// The work area of the monitor the window is on.
std::string WorkArea(HWND hWnd) {
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    if (!GetMonitorInfoW(MonitorFromWindow(hWnd, MONITOR_DEFAULTTONEAREST), &mi))
        return "null";
    return Rect(mi.rcWork);
}

HWND FindMain() {
    return FindWindowW(nullptr, kMainTitle);
}

std::string Main(HWND hWnd) {
    if (!hWnd)
        return "null";
    wchar_t szTitle[256] = {};
    GetWindowTextW(hWnd, szTitle, 256);
    std::string s = "{\"hwnd\": " + Handle(hWnd);
    s += ", \"pid\": " + Num(ProcessOf(hWnd));
    s += ", \"thread\": " + Num(GetWindowThreadProcessId(hWnd, nullptr));
    s += ", \"title\": " + Quote(szTitle);
    s += ", \"visible\": " + Bool(IsWindowVisible(hWnd));
    s += ", \"enabled\": " + Bool(IsWindowEnabled(hWnd));
    s += ", \"iconic\": " + Bool(IsIconic(hWnd));
    s += ", \"rect\": " + WindowRect(hWnd);
    s += ", \"client\": " + ClientRect(hWnd);
    s += ", \"workarea\": " + WorkArea(hWnd);
    s += ", \"focus\": " + FocusOf(hWnd);
    s += ", \"sysmenu\": " + SystemMenu(hWnd);
    s += ", \"controls\": " + Children(hWnd);
    return s + "}";
}

struct TopLevels {
    std::vector<HWND> dialogs;
    HWND hDropList = nullptr;
    int cMenus = 0; // open pop-up menus (the system menu, for one)
};

BOOL CALLBACK CollectTopLevel(HWND hWnd, LPARAM lParam) {
    auto* p = reinterpret_cast<TopLevels*>(lParam);
    if (!IsWindowVisible(hWnd))
        return TRUE;
    if (IsClass(hWnd, L"#32770"))
        p->dialogs.push_back(hWnd);
    else if (IsClass(hWnd, L"ComboLBox"))
        p->hDropList = hWnd;
    else if (IsClass(hWnd, L"#32768"))
        p->cMenus++;
    return TRUE;
}

std::string Dialog(HWND hWnd) {
    wchar_t szTitle[256] = {};
    GetWindowTextW(hWnd, szTitle, 256);
    HWND hOwner = GetWindow(hWnd, GW_OWNER);
    std::string s = "{\"hwnd\": " + Handle(hWnd);
    s += ", \"pid\": " + Num(ProcessOf(hWnd));
    s += ", \"owner\": " + Handle(hOwner);
    s += ", \"title\": " + Quote(szTitle);
    s += ", \"enabled\": " + Bool(IsWindowEnabled(hWnd));
    s += ", \"rect\": " + WindowRect(hWnd);
    s += ", \"children\": " + Children(hWnd);
    return s + "}";
}

// The open list of a drop-down combo box: where its entries are on the
// screen.  Entry i is at client top + (i - top) * item_height.
std::string DropList(HWND hWnd) {
    if (!hWnd)
        return "null";
    std::string s = "{\"hwnd\": " + Handle(hWnd);
    s += ", \"pid\": " + Num(ProcessOf(hWnd));
    s += ", \"rect\": " + WindowRect(hWnd);
    s += ", \"client\": " + ClientRect(hWnd);
    s += ", \"count\": " + Num(Send(hWnd, LB_GETCOUNT, 0, 0));
    s += ", \"top\": " + Num(Send(hWnd, LB_GETTOPINDEX, 0, 0));
    s += ", \"item_height\": " + Num(Send(hWnd, LB_GETITEMHEIGHT, 0, 0));
    s += ", \"selection\": " + Num(Send(hWnd, LB_GETCURSEL, 0, 0));
    return s + "}";
}

std::string State() {
    TopLevels top;
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&top));
    std::string s = "{\"main\": " + Main(FindMain());
    s += ", \"dialogs\": [";
    int cDialogs = 0;
    for (HWND hWnd : top.dialogs) {
        std::string dialog = Dialog(hWnd);
        // A dialog that went while it was being read (the main dialog as
        // the program ends, a box being answered) reads as one without
        // title or controls: it was never on the screen like that, so it is
        // left out rather than reported as some nameless box.
        if (!IsWindow(hWnd) || !IsWindowVisible(hWnd))
            continue;
        s += (cDialogs++ ? ", " : "") + dialog;
    }
    s += "], \"droplist\": " + DropList(top.hDropList);
    s += ", \"menus\": " + Num(top.cMenus);
    s += ", \"foreground\": " + Handle(GetForegroundWindow());
    return s + "}";
}

// --- commands ---------------------------------------------------------------

bool ParseNumber(const char* psz, UINT_PTR* pValue) {
    if (!psz)
        return false;
    char* pEnd = nullptr;
    unsigned long long n = std::strtoull(psz, &pEnd, 0);
    if (pEnd == psz || *pEnd != '\0')
        return false;
    *pValue = static_cast<UINT_PTR>(n);
    return true;
}

std::string Error(const std::string& text) {
    return "{\"error\": " + Quote(std::wstring(text.begin(), text.end())) + "}";
}

std::string Post(HWND hWnd, char* pszArgs, bool bSend = false) {
    UINT_PTR message, wParam, lParam;
    char* pszMessage = std::strtok(pszArgs, " \t");
    char* pszW = std::strtok(nullptr, " \t");
    char* pszL = std::strtok(nullptr, " \t");
    if (!ParseNumber(pszMessage, &message) || !ParseNumber(pszW, &wParam) ||
        !ParseNumber(pszL, &lParam))
        return Error("usage: post HWND MSG WPARAM LPARAM");
    if (!hWnd)
        return "{\"ok\": false}";
    if (bSend) {
        bool bOk = false;
        LRESULT lResult = Send(hWnd, static_cast<UINT>(message), wParam, lParam, &bOk);
        return "{\"ok\": " + Bool(bOk) + ", \"result\": " + Num(lResult) + "}";
    }
    BOOL bOk = PostMessageW(hWnd, static_cast<UINT>(message), wParam, lParam);
    return "{\"ok\": " + Bool(bOk) + "}";
}

std::string Command(char* pszLine) {
    char* pszCommand = std::strtok(pszLine, " \t");
    char* pszRest = std::strtok(nullptr, "");
    if (!pszCommand)
        return Error("empty command");
    if (std::strcmp(pszCommand, "state") == 0)
        return State();
    if (std::strcmp(pszCommand, "post-main") == 0)
        return Post(FindMain(), pszRest ? pszRest : const_cast<char*>(""));
    if (std::strcmp(pszCommand, "end-session-main") == 0) {
        static const UINT s_nMessage = RegisterWindowMessageW(kProbeEndSessionMessage);
        return "{\"ok\": " + Bool(SendThroughHook(FindMain(), s_nMessage, 0)) + "}";
    }
    if (std::strcmp(pszCommand, "hold-saves") == 0) {
        UINT_PTR moment;
        if (!ParseNumber(pszRest, &moment) || !SaveHeldEvent())
            return Error("usage: hold-saves MOMENT");
        ResetEvent(SaveHeldEvent());
        static const UINT s_nMessage = RegisterWindowMessageW(kProbeHoldSavesMessage);
        return "{\"ok\": " + Bool(SendThroughHook(FindMain(), s_nMessage, moment)) + "}";
    }
    if (std::strcmp(pszCommand, "wait-save-held") == 0) {
        HANDLE hEvent = SaveHeldEvent();
        bool bOk = hEvent && WaitForSingleObject(hEvent, kSaveHeldWaitMs) == WAIT_OBJECT_0;
        return "{\"ok\": " + Bool(bOk) + "}";
    }
    if (std::strcmp(pszCommand, "terminate-main") == 0) {
        UINT_PTR code;
        if (!ParseNumber(pszRest, &code))
            return Error("usage: terminate-main CODE");
        DWORD pid = ProcessOf(FindMain());
        HANDLE hProcess = pid ? OpenProcess(PROCESS_TERMINATE, FALSE, pid) : nullptr;
        bool bOk = hProcess && TerminateProcess(hProcess, static_cast<UINT>(code));
        if (hProcess)
            CloseHandle(hProcess);
        return "{\"ok\": " + Bool(bOk) + ", \"pid\": " + Num(pid) + "}";
    }
    if (std::strcmp(pszCommand, "move-main") == 0) {
        char* pszX = std::strtok(pszRest, " \t");
        char* pszY = std::strtok(nullptr, " \t");
        if (!pszX || !pszY)
            return Error("usage: move-main X Y");
        BOOL bOk = SetWindowPos(FindMain(), nullptr, std::atoi(pszX), std::atoi(pszY), 0, 0,
                                SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return "{\"ok\": " + Bool(bOk) + "}";
    }
    if (std::strcmp(pszCommand, "set-text") == 0) {
        char* pszHwnd = std::strtok(pszRest, " \t");
        char* pszText = std::strtok(nullptr, "");
        UINT_PTR hWnd;
        if (!ParseNumber(pszHwnd, &hWnd))
            return Error("usage: set-text HWND TEXT");
        std::wstring text;
        if (pszText) {
            int c = MultiByteToWideChar(CP_UTF8, 0, pszText, -1, nullptr, 0);
            text.resize(c > 0 ? static_cast<size_t>(c) : 1);
            MultiByteToWideChar(CP_UTF8, 0, pszText, -1, &text[0], c);
            text.resize(text.size() - 1);
        }
        DWORD_PTR dwResult = 0;
        bool bOk = SendMessageTimeoutW(reinterpret_cast<HWND>(hWnd), WM_SETTEXT, 0,
                                       reinterpret_cast<LPARAM>(text.c_str()), SMTO_NORMAL,
                                       kSendTimeoutMs, &dwResult) != 0;
        return "{\"ok\": " + Bool(bOk && dwResult) + "}";
    }
    bool bSend = std::strcmp(pszCommand, "send-main") == 0 || std::strcmp(pszCommand, "send") == 0;
    if (std::strcmp(pszCommand, "send-main") == 0)
        return Post(FindMain(), pszRest ? pszRest : const_cast<char*>(""), true);
    if ((std::strcmp(pszCommand, "post") == 0 || bSend) && pszRest) {
        char* pszHwnd = std::strtok(pszRest, " \t");
        char* pszArgs = std::strtok(nullptr, "");
        UINT_PTR hWnd;
        if (!ParseNumber(pszHwnd, &hWnd) || !pszArgs)
            return Error("usage: post|send HWND MSG WPARAM LPARAM");
        return Post(reinterpret_cast<HWND>(hWnd), pszArgs, bSend);
    }
    return Error(std::string("unknown command ") + pszCommand);
}

// One line of standard input, without its line end; false at the end.
bool ReadLine(std::string* pLine) {
    HANDLE hIn = GetStdHandle(STD_INPUT_HANDLE);
    pLine->clear();
    for (;;) {
        char c;
        DWORD cbRead = 0;
        if (!ReadFile(hIn, &c, 1, &cbRead, nullptr) || cbRead == 0)
            return !pLine->empty();
        if (c == '\n')
            return true;
        if (c != '\r')
            *pLine += c;
    }
}

} // namespace

int main() {
    std::string line;
    while (ReadLine(&line)) {
        if (line == "quit")
            break;
        std::vector<char> buf(line.begin(), line.end());
        buf.push_back('\0');
        WriteLine(Command(buf.data()));
    }
    return 0;
}
