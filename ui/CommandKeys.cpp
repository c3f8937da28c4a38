// Enter on a command button is a click on it.
#include "ui/CommandKeys.h"

#include <initializer_list>

#include "res/resource.h"

// The button's own window procedure, kept on the button while it is
// replaced.
static const wchar_t kOwnProcProperty[] = L"NGauge.CommandKeys.OwnProc";

static bool IsEnter(const MSG* pMsg) {
    return pMsg && (pMsg->message == WM_KEYDOWN || pMsg->message == WM_CHAR) &&
           pMsg->wParam == VK_RETURN;
}

static LRESULT CALLBACK CommandButtonProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC pfnOwn = reinterpret_cast<WNDPROC>(GetPropW(hWnd, kOwnProcProperty));
    if (!pfnOwn)
        return DefWindowProcW(hWnd, message, wParam, lParam);
    switch (message) {
    case WM_GETDLGCODE: {
        // The dialog manager asks before it acts on a key: Enter (its key
        // press and the character it makes) comes to the button instead of
        // pressing the dialog's default command.
        LRESULT code = CallWindowProcW(pfnOwn, hWnd, message, wParam, lParam);
        if (IsEnter(reinterpret_cast<const MSG*>(lParam)))
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
            // Checks the button and sends its BN_CLICKED, as the mouse does.
            SendMessageW(hWnd, BM_CLICK, 0, 0);
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == VK_RETURN)
            return 0; // the key press did the work
        break;
    case WM_NCDESTROY:
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfnOwn));
        RemovePropW(hWnd, kOwnProcProperty);
        break;
    }
    return CallWindowProcW(pfnOwn, hWnd, message, wParam, lParam);
}

void RouteEnterToCommandButtons(HWND hDlg) {
    for (int nID : {IDC_STOP, IDC_FORWARD, IDC_BACKWARD}) {
        HWND hButton = GetDlgItem(hDlg, nID);
        if (!hButton || GetPropW(hButton, kOwnProcProperty))
            continue;
        LONG_PTR own = GetWindowLongPtrW(hButton, GWLP_WNDPROC);
        if (!own || !SetPropW(hButton, kOwnProcProperty, reinterpret_cast<HANDLE>(own)))
            continue;
        SetWindowLongPtrW(hButton, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CommandButtonProc));
    }
}
