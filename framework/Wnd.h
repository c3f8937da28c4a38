// A window as the rest of the program sees it: a handle, the few calls the
// dialogs make on themselves, and the hook through which message maps see
// the window's messages.
#pragma once

#include <windows.h>

#include "framework/Menu.h"

class CWnd {
  public:
    CWnd() = default;
    virtual ~CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND GetSafeHwnd() const { return m_hWnd; }

    // Destroys the window.  Virtual so that a dialog can let go of what
    // hangs on its controls first, while they still exist.
    virtual BOOL DestroyWindow();

    // Centres the window on its owner when it has one that shows, else on
    // the work area of its monitor; either way kept within that work area.
    void CenterWindow();

    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    void GetClientRect(RECT* pRect) const { ::GetClientRect(m_hWnd, pRect); }
    // The window's system menu (a null menu when it has none).
    CMenu GetSystemMenu(BOOL bRevert) const { return CMenu(::GetSystemMenu(m_hWnd, bRevert)); }

    HWND m_hWnd = nullptr;

    // Message handling.  OnWndMsg sees every message of the window; a class
    // with a message map overrides it, dispatches its table and hands what
    // it did not handle to its base class.  TRUE when a handler ran, with
    // the message's result in *pResult.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

    // Default handling, for a handler that wants the window's own treatment
    // of its message: the platform's handling runs once the handler returns.
    void Default() { m_bDefault = TRUE; }
    // The base handlers of the messages our dialogs map.
    void OnSysCommand(UINT, LPARAM) { Default(); }
    void OnPaint() { Default(); }

    // Set by Default() during a handler; read and reset by the dispatcher.
    BOOL m_bDefault = FALSE;
};
