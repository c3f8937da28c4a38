// A modal dialog from a resource template.
//
// DoModal creates the dialog from its template, fills its combo box lists
// from the template's initialisation data (DlgInit.h), calls OnInitDialog
// and runs the dialog's own message loop until EndDialog; then it hides the
// window and calls the virtual DestroyWindow, so that a derived dialog can
// release what uses its controls while they still exist, before the base
// destroys the window.  A top-level dialog whose template gives no position
// (0, 0) is centred: the main window on its monitor's work area, any other on
// its owner.  OnOK and OnCancel (the IDOK and IDCANCEL commands:
// Enter, Escape, the Close command) end the dialog.
#pragma once

#include <windows.h>

#include "framework/MessageMap.h"
#include "framework/Wnd.h"

class CDialog : public CWnd {
  public:
    // With no parent, a dialog other than the main window is owned by the
    // main window and keeps it disabled while it runs.
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // IDOK, IDCANCEL or whatever EndDialog was given; -1 when the dialog
    // could not be created or its loop was cut short by WM_QUIT.
    virtual INT_PTR DoModal();
    // Ends the modal loop once the current message has been handled.
    void EndDialog(int nResult);

    // Controls exist and the lists are filled.  TRUE puts the focus on the
    // first tab-stop control.
    virtual BOOL OnInitDialog();
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    // A handler (OnInitDialog included) let an exception out; the dialog
    // procedure stopped it there.  Ends the dialog with -1.
    virtual void OnHandlerFailed();

  protected:
    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

  private:
    // What became of one message: left to the system's default, handled by
    // a handler, or cut short by an exception the handler let out.
    enum Dispatched { DISPATCH_DEFAULT, DISPATCH_HANDLED, DISPATCH_FAILED };

    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR InitDialog(HWND hWnd);
    Dispatched DispatchGuarded(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    HWND FindOwner() const;
    void RunModalLoop();

    static const CMsgMapEntry<CDialog> kMessageMap[];
    // The template leaves the position open (0, 0 for a top-level dialog):
    // centred before OnInitDialog, as the framework centres such dialogs.
    BOOL m_bCentre = FALSE;
    BOOL m_bEndModal = FALSE;
    int m_nModalResult = -1;
};
