// The claim on a settings file, and finding its owner's window.
#include "settings/SettingsOwner.h"

#include <cassert>

#include "settings/SettingsFile.h"

static const DWORD kOwnerPollMs = 50;

CSettingsOwner::~CSettingsOwner() {
    if (m_pdwOwnerPid)
        UnmapViewOfFile(const_cast<DWORD*>(m_pdwOwnerPid));
    if (m_hClaim)
        CloseHandle(m_hClaim);
}

std::wstring CSettingsOwner::ClaimName(const std::wstring& path) {
    return SettingsObjectName(L"settings", path);
}

BOOL CSettingsOwner::Claim(const char* pszFile) {
    assert(!m_hClaim && !m_bResolved);
    if (!ResolveSettingsPath(pszFile, &m_path))
        return TRUE;
    m_bResolved = true;
    HANDLE hClaim = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                       sizeof(DWORD), ClaimName(m_path).c_str());
    if (!hClaim)
        return TRUE;
    const bool bFirst = GetLastError() != ERROR_ALREADY_EXISTS;
    m_hClaim = hClaim;
    m_pdwOwnerPid = static_cast<volatile DWORD*>(
        MapViewOfFile(hClaim, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(DWORD)));
    if (bFirst && m_pdwOwnerPid)
        *m_pdwOwnerPid = GetCurrentProcessId();
    return bFirst;
}

DWORD CSettingsOwner::OwnerProcessId() const {
    return m_pdwOwnerPid ? *m_pdwOwnerPid : 0;
}

struct OwnerWindowSearch {
    DWORD dwPid;
    HWND hWndMain;  // visible, owned by no other window: the main dialog
    HWND hWndOther; // any other visible one (a box shown during its start-up)
};

static BOOL CALLBACK FindOwnerWindow(HWND hWnd, LPARAM lParam) {
    OwnerWindowSearch* pSearch = reinterpret_cast<OwnerWindowSearch*>(lParam);
    DWORD dwPid = 0;
    GetWindowThreadProcessId(hWnd, &dwPid);
    if (dwPid != pSearch->dwPid || !IsWindowVisible(hWnd))
        return TRUE;
    if (!GetWindow(hWnd, GW_OWNER)) {
        pSearch->hWndMain = hWnd;
        return FALSE;
    }
    if (!pSearch->hWndOther)
        pSearch->hWndOther = hWnd;
    return TRUE;
}

BOOL CSettingsOwner::ShowOwner(DWORD dwWaitMs) const {
    const DWORD dwStart = GetTickCount();
    for (;;) {
        const DWORD dwPid = OwnerProcessId();
        if (dwPid) {
            OwnerWindowSearch search = {dwPid, nullptr, nullptr};
            EnumWindows(FindOwnerWindow, reinterpret_cast<LPARAM>(&search));
            HWND hWnd = search.hWndMain ? search.hWndMain : search.hWndOther;
            if (hWnd) {
                // The program the user just started may hand the
                // foreground on; the owner is let take it too.
                AllowSetForegroundWindow(dwPid);
                if (IsIconic(hWnd))
                    ShowWindow(hWnd, SW_RESTORE);
                SetForegroundWindow(hWnd);
                return TRUE;
            }
        }
        if (GetTickCount() - dwStart >= dwWaitMs)
            return FALSE;
        Sleep(kOwnerPollMs);
    }
}
