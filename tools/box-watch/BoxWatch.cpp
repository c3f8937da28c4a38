// ngauge-boxes: tells a terminal what message boxes a program shows.
//
// scripts/run runs NGauge.exe on a display nobody may be looking at (a
// private Xvfb); a message box there would stop the program without a word.
// This small Windows program runs beside it under Wine, polls the top-level
// windows of the processes of the image it is given, and reports each
// message box as it appears and goes, one JSON line each on standard output
// (UTF-8, flushed at once):
//
//   {"box": HWND, "title": TITLE, "text": TEXT, "default": ID,
//    "buttons": [{"id": ID, "text": TEXT}...]}
//   {"gone": HWND}
//   {"program": PID}    (with --env) the process found, once
//
// With --env NAME=VALUE only the processes whose environment holds that
// entry are watched: the one copy of the program a run started, while
// other copies of the same image may run in the same prefix.
//
// One command per line on standard input:
//
//   press HWND ID    clicks the box's button ID (as a person would)
//   close            asks the watched program to close, as taskkill without
//                    /f does (WM_CLOSE to its top-level windows);
//                    {"closed": N}, the windows asked
//   look             what its main dialog shows: {"look": {"main": true,
//                    "result": TEXT, "checked": [S, F, B], "listen": 0|1
//                    or null without the switch, "status": TEXT or null
//                    when hidden, "tester": null or {"phrase": TEXT,
//                    "verdict": TEXT}}}.  A program that has only just
//                    started may not have been found yet, or not show its
//                    dialog yet: the answer waits for the dialog, up to
//                    kLookWaitMs, and then says why there is none:
//                    {"look": {"main": false, "why": TEXT}}
//   ready            {"ready": true} at once: the watcher is up
//
// The end of input ends it.
//
// A message box is a visible dialog (class #32770) whose controls are only
// static texts and push buttons, with its text in the static control
// 0xFFFF; the program's own dialogs that look like one (its About box) are
// told apart by their titles, given as further arguments.
#include <windows.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tools/common/JsonLines.h"

namespace {

constexpr DWORD kPollMs = 200;
// How long a look waits for the main dialog of a program that is still
// starting.  A phrase typed at once after the start is answered as soon as
// the dialog is found; only a program that never shows it costs the wait.
constexpr DWORD kLookWaitMs = 10000;
constexpr UINT kSendTimeoutMs = 1000;
constexpr int kTextId = 0xFFFF;

std::wstring g_strImage;
std::wstring g_strEnvEntry; // --env NAME=VALUE, or empty: every process
std::vector<std::wstring> g_vecSkipTitles;

// The processes of the image judged by their environment so far (how many
// times), and the watched ones among them.  A process is looked at again
// for a few polls, since a new one may not have its environment in place
// yet.  Only the polling thread writes them; the command thread reads the
// watched set under g_csPids.
constexpr int kJudgeTimes = 25;
std::map<DWORD, int> g_mapJudged;
std::set<DWORD> g_setWatched;
CRITICAL_SECTION g_csPids;

CRITICAL_SECTION g_csOut;

// Both threads report: whole lines, one at a time.
void Report(const std::string& line) {
    EnterCriticalSection(&g_csOut);
    WriteLine(line);
    LeaveCriticalSection(&g_csOut);
}

// A window of a busy program must not hang the watch.
std::wstring TextOf(HWND hWnd) {
    DWORD_PTR cch = 0;
    if (!SendMessageTimeoutW(hWnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                             &cch) ||
        cch == 0)
        return std::wstring();
    std::vector<wchar_t> buf(cch + 1);
    DWORD_PTR got = 0;
    SendMessageTimeoutW(hWnd, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()),
                        SMTO_ABORTIFHUNG, kSendTimeoutMs, &got);
    return std::wstring(buf.data(), wcsnlen(buf.data(), buf.size()));
}

bool IsClass(HWND hWnd, const wchar_t* pszClass) {
    wchar_t szClass[64] = {};
    GetClassNameW(hWnd, szClass, 64);
    return lstrcmpiW(szClass, pszClass) == 0;
}

// The head of the process parameters block as the platform lays it out
// (the documented members, then those up to the environment), for the
// program's own bitness: both sides of the read are built alike.
struct ProcessParametersHead {
    ULONG MaximumLength;
    ULONG Length;
    ULONG Flags;
    ULONG DebugFlags;
    HANDLE ConsoleHandle;
    ULONG ConsoleFlags;
    HANDLE StandardInput;
    HANDLE StandardOutput;
    HANDLE StandardError;
    UNICODE_STRING CurrentDirectoryPath;
    HANDLE CurrentDirectoryHandle;
    UNICODE_STRING DllPath;
    UNICODE_STRING ImagePathName;
    UNICODE_STRING CommandLine;
    PVOID Environment;
};

// Whether process pid's environment block holds the entry exactly.  The
// block is read a page at a time, since its end is not known before.
bool HasEnvironmentEntry(DWORD pid, const std::wstring& strEntry) {
    HANDLE hProcess = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!hProcess)
        return false;
    bool bFound = false;
    PROCESS_BASIC_INFORMATION pbi = {};
    PEB peb = {};
    ProcessParametersHead params = {};
    SIZE_T cbRead = 0;
    if (NtQueryInformationProcess(hProcess, ProcessBasicInformation, &pbi, sizeof pbi, nullptr) ==
            0 &&
        ReadProcessMemory(hProcess, pbi.PebBaseAddress, &peb, sizeof peb, &cbRead) &&
        ReadProcessMemory(hProcess, peb.ProcessParameters, &params, sizeof params, &cbRead)) {
        constexpr size_t kPage = 4096, kMaxBytes = 1 << 20;
        std::wstring block;
        UINT_PTR addr = reinterpret_cast<UINT_PTR>(params.Environment);
        std::vector<wchar_t> page(kPage / sizeof(wchar_t));
        while (addr && block.size() * sizeof(wchar_t) < kMaxBytes &&
               block.find(std::wstring(2, L'\0')) == std::wstring::npos) {
            size_t cb = kPage - addr % kPage;
            if (!ReadProcessMemory(hProcess, reinterpret_cast<void*>(addr), page.data(), cb,
                                   &cbRead) ||
                cbRead == 0)
                break;
            block.append(page.data(), cbRead / sizeof(wchar_t));
            addr += cbRead;
        }
        // Entries are NUL-terminated; the block ends with an empty one.
        for (size_t i = 0; i < block.size() && block[i] != L'\0';) {
            size_t end = block.find(L'\0', i);
            if (end == std::wstring::npos)
                break;
            if (block.compare(i, end - i, strEntry) == 0) {
                bFound = true;
                break;
            }
            i = end + 1;
        }
    }
    CloseHandle(hProcess);
    return bFound;
}

std::set<DWORD> ProcessesOfImage() {
    std::set<DWORD> pids;
    HANDLE hSnap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (hSnap == INVALID_HANDLE_VALUE)
        return pids;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL b = Process32FirstW(hSnap, &entry); b; b = Process32NextW(hSnap, &entry)) {
        if (lstrcmpiW(entry.szExeFile, g_strImage.c_str()) == 0)
            pids.insert(entry.th32ProcessID);
    }
    CloseHandle(hSnap);
    return pids;
}

// The watched processes among those of the image now running; reports a
// newly found one.
std::set<DWORD> WatchedProcesses() {
    std::set<DWORD> pids = ProcessesOfImage();
    if (g_strEnvEntry.empty())
        return pids;
    std::set<DWORD> watched;
    for (DWORD pid : pids) {
        if (!g_setWatched.count(pid) && g_mapJudged[pid] < kJudgeTimes) {
            g_mapJudged[pid]++;
            if (HasEnvironmentEntry(pid, g_strEnvEntry)) {
                EnterCriticalSection(&g_csPids);
                g_setWatched.insert(pid);
                LeaveCriticalSection(&g_csPids);
                Report("{\"program\": " + std::to_string(pid) + "}");
            }
        }
        if (g_setWatched.count(pid))
            watched.insert(pid);
    }
    return watched;
}

std::set<DWORD> WatchedNow() {
    if (g_strEnvEntry.empty())
        return ProcessesOfImage();
    EnterCriticalSection(&g_csPids);
    std::set<DWORD> pids = g_setWatched;
    LeaveCriticalSection(&g_csPids);
    return pids;
}

struct TopLevels {
    std::set<DWORD> pids;
    std::vector<HWND> windows;
};

BOOL CALLBACK CollectTopLevel(HWND hWnd, LPARAM lParam) {
    auto* pTops = reinterpret_cast<TopLevels*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    if (pTops->pids.count(pid))
        pTops->windows.push_back(hWnd);
    return TRUE;
}

std::vector<HWND> TopLevelsOf(const std::set<DWORD>& pids) {
    TopLevels tops;
    tops.pids = pids;
    if (!pids.empty())
        EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&tops));
    return tops.windows;
}

BOOL CALLBACK CollectChild(HWND hWnd, LPARAM lParam) {
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hWnd);
    return TRUE;
}

// The JSON line of a message box, or "" for any other window.
std::string DescribeBox(HWND hWnd) {
    if (!IsWindowVisible(hWnd) || !IsClass(hWnd, L"#32770"))
        return std::string();
    std::wstring strTitle = TextOf(hWnd);
    for (const std::wstring& strSkip : g_vecSkipTitles) {
        if (strTitle == strSkip)
            return std::string();
    }
    std::vector<HWND> children;
    EnumChildWindows(hWnd, CollectChild, reinterpret_cast<LPARAM>(&children));
    std::wstring strText;
    bool bHasText = false;
    std::string buttons = "[";
    int cButtons = 0;
    for (HWND hChild : children) {
        int nId = GetDlgCtrlID(hChild) & 0xFFFF;
        if (IsClass(hChild, L"Static")) {
            if (nId == kTextId) {
                strText = TextOf(hChild);
                bHasText = true;
            }
        } else if (IsClass(hChild, L"Button")) {
            if (!IsWindowVisible(hChild))
                continue;
            buttons += (cButtons++ ? ", " : "") + std::string("{\"id\": ") + std::to_string(nId) +
                       ", \"text\": " + Quote(TextOf(hChild)) + "}";
        } else {
            return std::string(); // a dialog of the program's own
        }
    }
    if (!bHasText || cButtons == 0)
        return std::string();
    DWORD_PTR defId = 0;
    SendMessageTimeoutW(hWnd, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &defId);
    int nDefault = HIWORD(defId) == DC_HASDEFID ? LOWORD(defId) : IDOK;
    return "{\"box\": " + Handle(hWnd) + ", \"title\": " + Quote(strTitle) +
           ", \"text\": " + Quote(strText) + ", \"default\": " + std::to_string(nDefault) +
           ", \"buttons\": " + buttons + "]}";
}

struct Scan {
    std::set<DWORD> pids;
    std::vector<std::pair<HWND, std::string>> boxes;
};

BOOL CALLBACK CollectBox(HWND hWnd, LPARAM lParam) {
    auto* pScan = reinterpret_cast<Scan*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    if (pScan->pids.count(pid)) {
        std::string line = DescribeBox(hWnd);
        if (!line.empty())
            pScan->boxes.emplace_back(hWnd, line);
    }
    return TRUE;
}

std::string Checked(HWND hDlg, int nId) {
    DWORD_PTR state = 0;
    HWND hCtl = GetDlgItem(hDlg, nId);
    if (!hCtl ||
        !SendMessageTimeoutW(hCtl, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &state))
        return "null";
    return state == BST_CHECKED ? "1" : "0";
}

// What the watched program's dialogs show; see the commands above.  Empty
// when the main dialog is not there, with the reason in *pWhy.
std::string LookOnce(std::wstring* pWhy) {
    HWND hMain = nullptr, hTester = nullptr;
    std::set<DWORD> pids = WatchedNow();
    for (HWND hWnd : TopLevelsOf(pids)) {
        if (!IsWindowVisible(hWnd) || !IsClass(hWnd, L"#32770"))
            continue;
        // The main dialog is the one with the result box; the settings
        // dialog, the one with the phrase tester.
        if (GetDlgItem(hWnd, IDC_RESULT))
            hMain = hWnd;
        else if (GetDlgItem(hWnd, IDC_SETTINGS_PHRASE))
            hTester = hWnd;
    }
    if (!hMain) {
        *pWhy = pids.empty() ? L"no " + g_strImage + L" of this run has been found running"
                             : g_strImage + L" runs but shows no main dialog (it is still "
                                            L"starting, or a box of its own stands in front of it)";
        return std::string();
    }
    HWND hStatus = GetDlgItem(hMain, IDC_VOICE_READY);
    std::string status =
        hStatus && IsWindowVisible(hStatus) ? Quote(TextOf(hStatus)) : std::string("null");
    std::string tester = "null";
    if (hTester)
        tester = "{\"phrase\": " + Quote(TextOf(GetDlgItem(hTester, IDC_SETTINGS_PHRASE))) +
                 ", \"verdict\": " + Quote(TextOf(GetDlgItem(hTester, IDC_SETTINGS_VERDICT))) + "}";
    return "{\"look\": {\"main\": true, \"result\": " +
           Quote(TextOf(GetDlgItem(hMain, IDC_RESULT))) + ", \"checked\": [" +
           Checked(hMain, IDC_STOP) + ", " + Checked(hMain, IDC_FORWARD) + ", " +
           Checked(hMain, IDC_BACKWARD) + "], \"listen\": " + Checked(hMain, IDC_LISTEN) +
           ", \"status\": " + status + ", \"tester\": " + tester + "}}";
}

// Waits for the main dialog, polling as the box watch does, up to
// kLookWaitMs.
std::string Look() {
    std::wstring why;
    for (DWORD dwStart = GetTickCount();;) {
        std::string look = LookOnce(&why);
        if (!look.empty())
            return look;
        if (GetTickCount() - dwStart >= kLookWaitMs)
            break;
        Sleep(kPollMs);
    }
    why += L" after " + std::to_wstring(kLookWaitMs / 1000) + L" s";
    return "{\"look\": {\"main\": false, \"why\": " + Quote(why) + "}}";
}

// Commands from standard input, on a thread of their own so that polling
// goes on while it waits.
DWORD WINAPI ReadCommands(void*) {
    HANDLE hIn = GetStdHandle(STD_INPUT_HANDLE);
    std::string line;
    char c;
    DWORD cb = 0;
    while (ReadFile(hIn, &c, 1, &cb, nullptr) && cb == 1) {
        if (c != '\n') {
            line += c;
            continue;
        }
        unsigned long long hwnd = 0;
        int nId = 0;
        if (std::sscanf(line.c_str(), "press %llu %d", &hwnd, &nId) == 2) {
            HWND hBox = reinterpret_cast<HWND>(static_cast<UINT_PTR>(hwnd));
            HWND hButton = GetDlgItem(hBox, nId);
            // The click a person makes; a box without that button gets the
            // command itself.
            BOOL bOk = hButton ? PostMessageW(hButton, BM_CLICK, 0, 0)
                               : PostMessageW(hBox, WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED), 0);
            Report(std::string("{\"pressed\": ") + Handle(hBox) +
                   ", \"ok\": " + (bOk ? "true" : "false") + "}");
        } else if (line == "close") {
            int cAsked = 0;
            for (HWND hWnd : TopLevelsOf(WatchedNow())) {
                if (IsWindowVisible(hWnd) && PostMessageW(hWnd, WM_CLOSE, 0, 0))
                    cAsked++;
            }
            Report("{\"closed\": " + std::to_string(cAsked) + "}");
        } else if (line == "look") {
            Report(Look());
        } else if (line == "ready") {
            Report("{\"ready\": true}");
        }
        line.clear();
    }
    ExitProcess(0);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    int nArg = 1;
    if (argc > 2 && lstrcmpW(argv[1], L"--env") == 0) {
        g_strEnvEntry = argv[2];
        nArg = 3;
    }
    if (nArg >= argc) {
        std::fputs("usage: ngauge-boxes [--env NAME=VALUE] IMAGE.exe [TITLE-TO-SKIP...]\n", stderr);
        return 2;
    }
    InitializeCriticalSection(&g_csOut);
    InitializeCriticalSection(&g_csPids);
    g_strImage = argv[nArg];
    for (int i = nArg + 1; i < argc; i++)
        g_vecSkipTitles.push_back(argv[i]);
    CreateThread(nullptr, 0, ReadCommands, nullptr, 0, nullptr);

    std::set<HWND> shown;
    for (;;) {
        Scan scan;
        scan.pids = WatchedProcesses();
        if (!scan.pids.empty())
            EnumWindows(CollectBox, reinterpret_cast<LPARAM>(&scan));
        std::set<HWND> now;
        for (const auto& [hWnd, line] : scan.boxes) {
            now.insert(hWnd);
            if (!shown.count(hWnd))
                Report(line);
        }
        for (HWND hWnd : shown) {
            if (!now.count(hWnd))
                Report("{\"gone\": " + Handle(hWnd) + "}");
        }
        shown.swap(now);
        Sleep(kPollMs);
    }
}
