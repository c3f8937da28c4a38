// The base of our windows: destruction and the end of the message chain.
#include "framework/Wnd.h"

#include "framework/WinApp.h"

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd)
        return FALSE;
    // m_hWnd is cleared when the window's last message (WM_NCDESTROY) passes.
    return ::DestroyWindow(m_hWnd);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // A command that no window's map names goes on to the application, the
    // way a help command reaches the application object.
    if (message == WM_COMMAND && AfxGetApp())
        return AfxGetApp()->OnCmdMsg(message, wParam, lParam, pResult);
    return FALSE;
}
