// ngauge-boxes: tells a terminal what message boxes a program shows.
//
// scripts/run runs NGauge.exe on a display nobody may be looking at (a
// private Xvfb); a message box there would stop the program without a word.
// This small Windows program runs beside it under Wine, polls the top-level
// windows of every process of the image it is given, and reports each
// message box as it appears and goes, one JSON line each on standard output
// (UTF-8, flushed at once):
//
//   {"box": HWND, "title": TITLE, "text": TEXT, "default": ID,
//    "buttons": [{"id": ID, "text": TEXT}...]}
//   {"gone": HWND}
//
// One command per line on standard input:
//
//   press HWND ID    clicks the box's button ID (as a person would)
//
// The end of input ends it.
//
// A message box is a visible dialog (class #32770) whose controls are only
// static texts and push buttons, with its text in the static control
// 0xFFFF; the program's own dialogs that look like one (its About box) are
// told apart by their titles, given as further arguments.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include "tools/common/JsonLines.h"

namespace {

constexpr DWORD kPollMs = 200;
constexpr UINT kSendTimeoutMs = 1000;
constexpr int kTextId = 0xFFFF;

std::wstring g_strImage;
std::vector<std::wstring> g_vecSkipTitles;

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
        }
        line.clear();
    }
    ExitProcess(0);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fputs("usage: ngauge-boxes IMAGE.exe [TITLE-TO-SKIP...]\n", stderr);
        return 2;
    }
    InitializeCriticalSection(&g_csOut);
    g_strImage = argv[1];
    for (int i = 2; i < argc; i++)
        g_vecSkipTitles.push_back(argv[i]);
    CreateThread(nullptr, 0, ReadCommands, nullptr, 0, nullptr);

    std::set<HWND> shown;
    for (;;) {
        Scan scan;
        scan.pids = ProcessesOfImage();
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
