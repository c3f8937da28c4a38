// The one application object and its start-up.
#include "app/NGaugeApp.h"

#include "ui/NGaugeDlg.h"

// Constructed during static initialisation, before WinMain asks for it.
// No name: the title is the executable's ("NGauge").
CNGaugeApp theApp;

BOOL CNGaugeApp::InitInstance() {
    Enable3dControlsStatic();

    CNGaugeDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal(); // OK or Cancel: either way the program ends
    // The dialog object goes with this scope; nothing may reach it after.
    m_pMainWnd = nullptr;

    // No message pump of our own: the program ends here.
    return FALSE;
}
