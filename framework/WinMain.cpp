// The program's entry point: hands over to the application object.
//
// Built into the executable itself (not into a library) so that the linker
// always finds it.
#include <windows.h>

#include "framework/WinApp.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return 1;
    // The whole program runs inside InitInstance (a modal dialog).  An
    // application that returned TRUE would want a message pump of its own;
    // this one has none, so either way the program ends here.
    pApp->InitInstance();
    return 0;
}
