// The base of our windows: destruction and the end of the message chain.
#include "framework/Wnd.h"

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd)
        return FALSE;
    // m_hWnd is cleared when the window's last message (WM_NCDESTROY) passes.
    return ::DestroyWindow(m_hWnd);
}

BOOL CWnd::OnWndMsg(UINT, WPARAM, LPARAM, LRESULT*) {
    // The end of every message map's chain: what no map named gets the
    // platform's own handling.
    return FALSE;
}

void CWnd::CenterWindow() {
    HWND hOwner = GetWindow(m_hWnd, GW_OWNER);
    if (hOwner && (!IsWindowVisible(hOwner) || ::IsIconic(hOwner)))
        hOwner = nullptr;
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    if (!GetMonitorInfoW(MonitorFromWindow(hOwner ? hOwner : m_hWnd, MONITOR_DEFAULTTONEAREST),
                         &mi))
        return;
    const RECT& rcArea = mi.rcWork;
    RECT rcAround = rcArea;
    if (hOwner)
        GetWindowRect(hOwner, &rcAround);

    RECT rc;
    GetWindowRect(m_hWnd, &rc);
    int cx = rc.right - rc.left;
    int cy = rc.bottom - rc.top;
    int x = (rcAround.left + rcAround.right) / 2 - cx / 2;
    int y = (rcAround.top + rcAround.bottom) / 2 - cy / 2;
    // An owner near the edge must not push the dialog off the screen; one
    // larger than the work area shows its caption first.
    if (x + cx > rcArea.right)
        x = rcArea.right - cx;
    if (x < rcArea.left)
        x = rcArea.left;
    if (y + cy > rcArea.bottom)
        y = rcArea.bottom - cy;
    if (y < rcArea.top)
        y = rcArea.top;
    SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
