// The program's message box.
#include "framework/MessageBox.h"

#include <string>

#include "framework/WinApp.h"

int AfxMessageBox(UINT nIDPrompt, UINT nType) {
    std::wstring strText = AfxLoadString(nIDPrompt);
    std::wstring strTitle = AfxGetAppName();
    if ((nType & MB_ICONMASK) == 0)
        nType |= MB_ICONEXCLAMATION;
    // Owned by the main window, so that the box is modal to it (the window
    // may still be hidden, as when the box comes up during the dialog's
    // initialisation).
    return MessageBoxW(AfxGetMainHwnd(), strText.c_str(), strTitle.c_str(), nType);
}
