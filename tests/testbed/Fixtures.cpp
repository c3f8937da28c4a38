#include "tests/testbed/Fixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

// --- CTempCurrentDir -------------------------------------------------------

CTempCurrentDir::CTempCurrentDir() {
    char szBase[MAX_PATH];
    GetTempPathA(sizeof szBase, szBase);
    char szOld[MAX_PATH];
    GetCurrentDirectoryA(sizeof szOld, szOld);
    m_strOldDir = szOld;
    for (unsigned n = GetTickCount() ^ GetCurrentProcessId();; n++) {
        char szDir[MAX_PATH];
        std::snprintf(szDir, sizeof szDir, "%sngauge-test-%08x", szBase, n);
        if (CreateDirectoryA(szDir, nullptr)) {
            m_strPath = szDir;
            break;
        }
    }
    EXPECT_TRUE(SetCurrentDirectoryA(m_strPath.c_str())) << m_strPath;
}

CTempCurrentDir::~CTempCurrentDir() {
    SetCurrentDirectoryA(m_strOldDir.c_str());
    WIN32_FIND_DATAA fd;
    std::string pattern = m_strPath + "\\*";
    HANDLE hFind = FindFirstFileA(pattern.c_str(), &fd);
    if (hFind != INVALID_HANDLE_VALUE) {
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileA((m_strPath + "\\" + fd.cFileName).c_str());
        } while (FindNextFileA(hFind, &fd));
        FindClose(hFind);
    }
    RemoveDirectoryA(m_strPath.c_str());
}

void CTempCurrentDir::WriteFile(const char* pszName, const std::string& bytes) const {
    std::string path = m_strPath + "\\" + pszName;
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string CTempCurrentDir::ReadFile(const char* pszName, bool* pbExists) const {
    std::string path = m_strPath + "\\" + pszName;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (pbExists)
        *pbExists = f != nullptr;
    if (!f)
        return std::string();
    std::string bytes;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

// --- CControllerTestWindow -------------------------------------------------

static const char kTestWindowClass[] = "NGaugeControllerTestWindow";

CControllerTestWindow::CControllerTestWindow() {
    HINSTANCE hInst = GetModuleHandleA(nullptr);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = hInst;
    wc.lpszClassName = kTestWindowClass;
    RegisterClassA(&wc); // fails harmlessly when already registered

    m_hWnd = CreateWindowExA(0, kTestWindowClass, "test", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                             nullptr, nullptr, hInst, this);
    auto child = [&](const char* cls, const char* text, DWORD style, int id) {
        CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 80, 20, m_hWnd,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), hInst, nullptr);
    };
    child("EDIT", "", WS_BORDER | ES_AUTOHSCROLL | WS_DISABLED, 1000);
    child("COMBOBOX", "", CBS_DROPDOWN | WS_VSCROLL, 1002);
    child("BUTTON", "stop", BS_AUTORADIOBUTTON | WS_GROUP, 1003);
    child("BUTTON", "forward", BS_AUTORADIOBUTTON, 1004);
    child("BUTTON", "backward", BS_AUTORADIOBUTTON, 1005);
    child("STATIC", "voice", 0, 1007);
    ShowWindow(Item(1007), SW_HIDE);
    child("BUTTON", "listen", BS_AUTOCHECKBOX | WS_DISABLED, 1008);
    child("STATIC", "", 0, 1009);
    ShowWindow(Item(1009), SW_HIDE);
    for (int i = 0; i <= 20; i++) {
        char sz[8];
        std::snprintf(sz, sizeof sz, "COM%d", i);
        SendMessageA(Item(1002), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(sz));
    }
    SendMessageA(Item(1002), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(""));
}

CControllerTestWindow::~CControllerTestWindow() {
    DestroyWindow(m_hWnd);
    Pump();
}

LRESULT CALLBACK CControllerTestWindow::WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* pcs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pcs->lpCreateParams));
    }
    auto* self = reinterpret_cast<CControllerTestWindow*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
    if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && self && self->m_handler) {
        int id = LOWORD(wParam);
        if ((id >= 1003 && id <= 1005) || id == 1008) {
            self->m_handler(self->m_pContext, id);
            return 0;
        }
    }
    if (msg == WM_APP && self && self->m_appHandler) {
        self->m_appHandler(self->m_pAppContext);
        return 0;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

std::string CControllerTestWindow::Checks() const {
    std::string s;
    for (int id = 1003; id <= 1005; id++)
        s += SendMessageA(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED ? '1' : '0';
    return s;
}

int CControllerTestWindow::Selection() const {
    return static_cast<int>(SendMessageA(Item(1002), CB_GETCURSEL, 0, 0));
}

std::string CControllerTestWindow::ResultText() const {
    char sz[1024] = {};
    GetDlgItemTextA(m_hWnd, 1000, sz, sizeof sz);
    return sz;
}

std::wstring CControllerTestWindow::StatusText() const {
    wchar_t sz[256] = {};
    GetDlgItemTextW(m_hWnd, 1007, sz, 256);
    return sz;
}

std::wstring CControllerTestWindow::PortStatus() const {
    // Shown as far as the control goes: the test window itself never is.
    if (!(GetWindowLongW(Item(1009), GWL_STYLE) & WS_VISIBLE))
        return std::wstring();
    wchar_t sz[512] = {};
    GetDlgItemTextW(m_hWnd, 1009, sz, 512);
    return sz;
}

void CControllerTestWindow::Click(int nID) const {
    SendMessageA(Item(nID), BM_CLICK, 0, 0);
    Pump();
}

void CControllerTestWindow::Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool CControllerTestWindow::PumpUntil(const std::function<bool()>& done, int ms) {
    DWORD start = GetTickCount();
    for (;;) {
        Pump();
        if (done())
            return true;
        if (GetTickCount() - start > static_cast<DWORD>(ms))
            return false;
        Sleep(2);
    }
}

// --- CMessageBoxWatcher ----------------------------------------------------

CMessageBoxWatcher::CMessageBoxWatcher() {
    InitializeCriticalSection(&m_lock);
    m_thread = std::thread([this] { Run(); });
}

CMessageBoxWatcher::~CMessageBoxWatcher() {
    m_bStop = true;
    m_thread.join();
    DeleteCriticalSection(&m_lock);
}

std::vector<std::wstring> CMessageBoxWatcher::Texts() {
    EnterCriticalSection(&m_lock);
    auto copy = m_texts;
    LeaveCriticalSection(&m_lock);
    return copy;
}

std::vector<std::wstring> CMessageBoxWatcher::Captions() {
    EnterCriticalSection(&m_lock);
    auto copy = m_captions;
    LeaveCriticalSection(&m_lock);
    return copy;
}

namespace {
// Windows gives a message box's text the ID 0xFFFF, Wine 100.
HWND MessageBoxTextItem(HWND hBox) {
    HWND hText = GetDlgItem(hBox, 0xFFFF);
    return hText ? hText : GetDlgItem(hBox, 100);
}

struct FindBox {
    DWORD dwPid;
    HWND hFound;
};

BOOL CALLBACK FindBoxProc(HWND hWnd, LPARAM lParam) {
    auto* find = reinterpret_cast<FindBox*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    char cls[32];
    // A message box is a dialog with its text in a static of a known ID.
    if (pid == find->dwPid && IsWindowVisible(hWnd) && GetClassNameA(hWnd, cls, sizeof cls) &&
        lstrcmpA(cls, "#32770") == 0 && MessageBoxTextItem(hWnd)) {
        find->hFound = hWnd;
        return FALSE;
    }
    return TRUE;
}
} // namespace

HWND FindMessageBox() {
    FindBox find = {GetCurrentProcessId(), nullptr};
    EnumWindows(FindBoxProc, reinterpret_cast<LPARAM>(&find));
    return find.hFound;
}

void CMessageBoxWatcher::Run() {
    while (!m_bStop) {
        HWND hBox = FindMessageBox();
        if (hBox) {
            WCHAR szText[512] = {}, szCaption[256] = {};
            GetWindowTextW(MessageBoxTextItem(hBox), szText, 512);
            GetWindowTextW(hBox, szCaption, 256);
            EnterCriticalSection(&m_lock);
            m_texts.push_back(szText);
            m_captions.push_back(szCaption);
            LeaveCriticalSection(&m_lock);
            // Press OK, and wait until the box is gone so it is counted once.
            PostMessageW(hBox, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(hBox, IDOK)));
            for (int i = 0; i < 500 && IsWindow(hBox); i++)
                Sleep(10);
        }
        Sleep(20);
    }
}

std::vector<std::string> NamesIn(const std::string& dir) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE hFind = FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (hFind == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (strcmp(fd.cFileName, ".") != 0 && strcmp(fd.cFileName, "..") != 0)
            names.push_back(fd.cFileName);
    } while (FindNextFileA(hFind, &fd));
    FindClose(hFind);
    std::sort(names.begin(), names.end());
    return names;
}

std::wstring FromUtf8(const std::string& utf8) {
    const int cb = static_cast<int>(utf8.size());
    int cch = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), cb, nullptr, 0);
    std::wstring wide(static_cast<size_t>(cch > 0 ? cch : 0), L'\0');
    if (cch > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), cb, &wide[0], cch);
    return wide;
}
