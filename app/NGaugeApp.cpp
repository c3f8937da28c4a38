// The one application object and its start-up.
#include "app/NGaugeApp.h"

#include <commctrl.h>

#include "servo/ServoGuard.h"
#include "settings/Settings.h"
#include "settings/SettingsOwner.h"
#include "ui/NGaugeDlg.h"

// How long a second copy waits for the first one's window, which may still
// be coming up (its start-up waits for a held settings file, for one).
static const DWORD kOwnerWindowWaitMs = 5000;

// Constructed during static initialisation, before WinMain asks for it.
// No name: the title is the executable's ("NGauge").
CNGaugeApp theApp;

BOOL CNGaugeApp::InitInstance() {
    // Started as the servo guard of a running copy: that is all this
    // process does.  Before anything else, so that the guard claims no
    // settings file and shows nothing.
    if (RunServoGuardIfAsked(GetCommandLineW()))
        return FALSE;

    // One program per settings file, decided before anything else: a second
    // copy on the same dired.ini opens no port and sends nothing (its exit
    // would switch off the first copy's servo, its saves undo the first's),
    // it only shows the copy that owns the file and ends.  Held until the
    // program ends.
    static CSettingsOwner s_owner;
    if (!s_owner.Claim(kSettingsFile)) {
        s_owner.ShowOwner(kOwnerWindowWaitMs);
        return FALSE;
    }

    // The port's last word should this process be ended from outside or
    // crash past every handler; started once the dialog is up (ServoGuard.h).
    // Without a guard the program runs as well.
    WantServoGuard();

    // The manifest asks for common controls 6, whose classes (the settings
    // dialog's up-down arrows among them) exist once comctl32 is loaded and
    // registered: the dialogs' templates name them.
    InitCommonControls();

    // The claim's look at where the file is serves the rest of start-up.
    CNGaugeDlg dlg(s_owner.ResolvedPath());
    m_pMainWnd = &dlg;
    dlg.DoModal(); // OK or Cancel: either way the program ends
    // The dialog object goes with this scope; nothing may reach it after.
    m_pMainWnd = nullptr;

    // No message pump of our own: the program ends here.
    return FALSE;
}
