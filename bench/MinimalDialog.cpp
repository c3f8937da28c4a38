// The yardstick for start-up, idle cost and footprint: the smallest dialog
// program, built as NGauge.exe is (the same cross-compiler, statically
// linked, a GUI program with its template in its resources), which shows
// its dialog and waits.  Whatever NGauge.exe costs beyond this is its own.
#include <windows.h>

#ifdef NGAUGE_MINIMAL_STYLED
#include <commctrl.h>
#endif

#include "bench/MinimalDialog.h"

static INT_PTR CALLBACK MinimalDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(hDlg, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) {
#ifdef NGAUGE_MINIMAL_STYLED
    // As NGauge.exe's start does (its manifest asks for common controls 6).
    InitCommonControls();
#endif
    return static_cast<int>(
        DialogBoxParamW(hInstance, MAKEINTRESOURCEW(IDD_MINIMAL), nullptr, MinimalDialogProc, 0));
}
