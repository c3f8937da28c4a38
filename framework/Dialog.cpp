// Modal dialogs: creation from the template, the dialog procedure that
// feeds the message maps, and the modal loop.
#include "framework/Dialog.h"

#include "framework/DlgInit.h"
#include "framework/WinApp.h"

const CMsgMapEntry<CDialog> CDialog::kMessageMap[] = {
    {WM_COMMAND, BN_CLICKED, IDOK, &CDialog::OnOK},
    {WM_COMMAND, BN_CLICKED, IDCANCEL, &CDialog::OnCancel},
};

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() {
    // Normally DoModal has destroyed the window already.  If not, cut it
    // loose first: this object is half gone and must see no more messages.
    if (m_hWnd) {
        SetWindowLongPtrW(m_hWnd, DWLP_USER, 0);
        ::DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
    }
}

BOOL CDialog::OnInitDialog() {
    return TRUE;
}

void CDialog::EndDialog(int nResult) {
    m_nModalResult = nResult;
    m_bEndModal = TRUE;
    // The loop sees the flag only when GetMessage returns, and a message
    // sent from another thread or process (a BM_CLICK from an accessibility
    // tool, a WM_COMMAND sent rather than posted) is handled inside
    // GetMessage, which then keeps waiting.  A posted message of no meaning
    // wakes it, as the platform's own EndDialog does.
    if (m_hWnd)
        PostMessageW(m_hWnd, WM_NULL, 0, 0);
}

void CDialog::OnHandlerFailed() {
    // What the handler left half-done cannot be known, so the dialog ends
    // as if its loop were cut short; its DestroyWindow still runs, which
    // for the main dialog is the controller's shut-down (torque off).
    EndDialog(-1);
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    return DispatchMessageMap(this, kMessageMap, message, wParam, lParam, pResult) ||
           CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

HWND CDialog::FindOwner() const {
    if (m_pParentWnd)
        return m_pParentWnd->GetSafeHwnd();
    CWinApp* pApp = AfxGetApp();
    if (pApp && pApp->m_pMainWnd == this)
        return nullptr;
    return AfxGetMainHwnd();
}

INT_PTR CDialog::DoModal() {
    HINSTANCE hInstance = AfxGetResourceHandle();
    // Resource type 5 is RT_DIALOG (whose macro is the narrow form here).
    HRSRC hRes = FindResourceW(hInstance, MAKEINTRESOURCEW(m_nIDTemplate), MAKEINTRESOURCEW(5));
    HGLOBAL hTemplate = hRes ? LoadResource(hInstance, hRes) : nullptr;
    auto* pTemplate =
        hTemplate ? static_cast<const DLGTEMPLATE*>(LockResource(hTemplate)) : nullptr;
    if (!pTemplate)
        return -1;

    // Where the template puts the dialog: DLGTEMPLATEEX (a DIALOGEX) starts
    // with version 1 and the signature 0xFFFF, DLGTEMPLATE with the style.
    const WORD* pWords = reinterpret_cast<const WORD*>(pTemplate);
    BOOL bEx = pWords[0] == 1 && pWords[1] == 0xFFFF;
    DWORD dwStyle = bEx ? MAKELONG(pWords[6], pWords[7]) : pTemplate->style;
    short x = static_cast<short>(pWords[bEx ? 9 : 5]);
    short y = static_cast<short>(pWords[bEx ? 10 : 6]);
    m_bCentre = x == 0 && y == 0 && !(dwStyle & (WS_CHILD | DS_CENTER));

    // A modal dialog keeps its owner from input while it runs.
    HWND hWndOwner = FindOwner();
    BOOL bEnableOwner = hWndOwner && IsWindowEnabled(hWndOwner);
    if (bEnableOwner)
        EnableWindow(hWndOwner, FALSE);

    m_bEndModal = FALSE;
    m_nModalResult = -1;
    HWND hWnd = CreateDialogIndirectParamW(hInstance, pTemplate, hWndOwner, DialogProc,
                                           reinterpret_cast<LPARAM>(this));
    if (hWnd)
        RunModalLoop();

    // The owner comes back before this window goes, so that activation
    // returns to it rather than to some other program's window.
    if (bEnableOwner)
        EnableWindow(hWndOwner, TRUE);
    if (m_hWnd) {
        if (hWndOwner && GetActiveWindow() == m_hWnd)
            SetActiveWindow(hWndOwner);
        SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    }
    // Called even when the window has already gone (someone destroyed it
    // behind our back), so that a derived dialog always gets to clean up.
    DestroyWindow();
    return m_nModalResult;
}

void CDialog::RunModalLoop() {
    // The template decides whether the dialog shows itself once initialised
    // (WS_VISIBLE); a modal dialog is shown in any case.
    if (!m_bEndModal && m_hWnd && !IsWindowVisible(m_hWnd))
        ShowWindow(m_hWnd, SW_SHOWNORMAL);

    while (!m_bEndModal && m_hWnd) {
        MSG msg;
        BOOL bGot = GetMessageW(&msg, nullptr, 0, 0);
        if (bGot == 0) {
            // WM_QUIT: end the dialog and leave the message for the outer loop.
            PostQuitMessage(static_cast<int>(msg.wParam));
            m_nModalResult = -1;
            break;
        }
        if (bGot == -1)
            break;
        if (!IsDialogMessageW(m_hWnd, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

// WM_INITDIALOG: the window meets its object, the lists are filled, the
// dialog is placed, and then its own initialisation runs.
INT_PTR CDialog::InitDialog(HWND hWnd) {
    SetWindowLongPtrW(hWnd, DWLP_USER, reinterpret_cast<LONG_PTR>(this));
    m_hWnd = hWnd;
    // The lists are filled before the dialog's own initialisation runs.
    ExecuteDlgInit(hWnd, AfxGetResourceHandle(), m_nIDTemplate);
    // Before OnInitDialog, so that a box it shows (the port failure)
    // comes up where the dialog will be, and it may still move itself.
    if (m_bCentre)
        CenterWindow();
    try {
        return OnInitDialog();
    } catch (...) {
        OnHandlerFailed();
        return FALSE;
    }
}

// Runs the message maps on one message.  Handlers may run nested messages
// (a message box, the About box), so the Default() flag is saved around
// each dispatch.
CDialog::Dispatched CDialog::DispatchGuarded(UINT message, WPARAM wParam, LPARAM lParam,
                                             LRESULT* pResult) {
    BOOL bOuterDefault = m_bDefault;
    m_bDefault = FALSE;
    BOOL bHandled;
    try {
        bHandled = OnWndMsg(message, wParam, lParam, pResult);
    } catch (...) {
        // An exception cannot unwind through the system's frames that
        // called us (in the 32-bit build it would end the process on the
        // spot, with no shut-down; in the 64-bit one the system may swallow
        // it and go on in a half-done state): it stops here.
        m_bDefault = bOuterDefault;
        OnHandlerFailed();
        return DISPATCH_FAILED;
    }
    if (m_bDefault)
        bHandled = FALSE;
    m_bDefault = bOuterDefault;
    return bHandled ? DISPATCH_HANDLED : DISPATCH_DEFAULT;
}

// A dialog procedure returns these messages' results itself; all others
// go through DWLP_MSGRESULT.
static INT_PTR HandledResult(HWND hWnd, UINT message, LRESULT lResult) {
    switch (message) {
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_QUERYDRAGICON:
    case WM_VKEYTOITEM:
        return static_cast<INT_PTR>(lResult);
    default:
        SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, lResult);
        return TRUE;
    }
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG)
        return reinterpret_cast<CDialog*>(lParam)->InitDialog(hWnd);

    // Messages before WM_INITDIALOG (WM_SETFONT) have no dialog object yet.
    auto* pDlg = reinterpret_cast<CDialog*>(GetWindowLongPtrW(hWnd, DWLP_USER));
    if (!pDlg)
        return FALSE;
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hWnd, DWLP_USER, 0);
        pDlg->m_hWnd = nullptr;
        return FALSE;
    }

    LRESULT lResult = 0;
    switch (pDlg->DispatchGuarded(message, wParam, lParam, &lResult)) {
    case DISPATCH_DEFAULT:
        return FALSE;
    case DISPATCH_FAILED:
        // Handled, with nothing to say: the dialog is ending.
        SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, 0);
        return TRUE;
    case DISPATCH_HANDLED:
        break;
    }
    return HandledResult(hWnd, message, lResult);
}
