// The application object and the lookups that go with it.
#include "framework/WinApp.h"

#include "framework/Wnd.h"

static CWinApp* g_pApp = nullptr;

// The executable's file name without its folder and extension.
static std::wstring DefaultAppName() {
    WCHAR szPath[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    std::wstring path(szPath, n < MAX_PATH ? n : 0);
    size_t start = path.find_last_of(L"\\/");
    start = start == std::wstring::npos ? 0 : start + 1;
    size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || dot < start)
        dot = path.size();
    return path.substr(start, dot - start);
}

CWinApp::CWinApp(const WCHAR* pszAppName)
    : m_strAppName(pszAppName ? pszAppName : DefaultAppName()) {
    g_pApp = this;
    m_pszAppName = m_strAppName.c_str();
}

CWinApp::~CWinApp() {
    if (g_pApp == this)
        g_pApp = nullptr;
}

HICON CWinApp::LoadIcon(UINT nIDResource) const {
    return ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nIDResource));
}

CWinApp* AfxGetApp() {
    return g_pApp;
}

HINSTANCE AfxGetResourceHandle() {
    return GetModuleHandleW(nullptr);
}

std::wstring AfxLoadString(UINT nID) {
    // With a zero buffer size LoadStringW hands out the resource's own
    // read-only text, which is not NUL-terminated, and its length.
    const WCHAR* pszText = nullptr;
    int n = LoadStringW(AfxGetResourceHandle(), nID, reinterpret_cast<WCHAR*>(&pszText), 0);
    return n > 0 && pszText ? std::wstring(pszText, static_cast<size_t>(n)) : std::wstring();
}

HWND AfxGetMainHwnd() {
    CWinApp* pApp = AfxGetApp();
    HWND hWnd = pApp && pApp->m_pMainWnd ? pApp->m_pMainWnd->GetSafeHwnd() : nullptr;
    return hWnd && IsWindow(hWnd) ? hWnd : nullptr;
}

std::wstring AfxGetAppName() {
    CWinApp* pApp = AfxGetApp();
    return pApp ? std::wstring(pApp->m_pszAppName) : DefaultAppName();
}
