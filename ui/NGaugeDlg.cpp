// The main dialog.
#include "ui/NGaugeDlg.h"

#include <string>

#include "app/AboutDlg.h"
#include "control/TrainController.h"
#include "framework/PaintDC.h"
#include "framework/WinApp.h"
#include "res/resource.h"
#include "ui/CommandKeys.h"
#include "ui/SettingsDlg.h"

const CMsgMapEntry<CNGaugeDlg> CNGaugeDlg::kMessageMap[] = {
    {WM_SYSCOMMAND, 0, 0, &CNGaugeDlg::OnSysCommand},
    {WM_PAINT, 0, 0, &CNGaugeDlg::OnPaint},
    {WM_QUERYDRAGICON, 0, 0, &CNGaugeDlg::OnQueryDragIcon},
    {WM_COMMAND, CBN_SELCHANGE, IDC_COMPORT, &CNGaugeDlg::OnSelchangeCom},
    {WM_COMMAND, BN_CLICKED, IDC_STOP, &CNGaugeDlg::OnStop},
    {WM_COMMAND, BN_CLICKED, IDC_FORWARD, &CNGaugeDlg::OnForward},
    {WM_COMMAND, BN_CLICKED, IDC_BACKWARD, &CNGaugeDlg::OnBackward},
    {WM_COMMAND, BN_CLICKED, IDC_LISTEN, &CNGaugeDlg::OnListen},
    {WM_APP, 0, 0, &CNGaugeDlg::OnApp},
    {kMsgShown, 0, 0, &CNGaugeDlg::OnShown},
    {WM_ENDSESSION, 0, 0, &CNGaugeDlg::OnEndSession},
    {WM_POWERBROADCAST, 0, 0, &CNGaugeDlg::OnPowerBroadcast},
    {WM_DEVICECHANGE, 0, 0, &CNGaugeDlg::OnDeviceChange},
};

CNGaugeDlg::CNGaugeDlg(const std::wstring* pSettingsPath, CWnd* pParent)
    : CDialog(IDD_MAIN, pParent), m_pController(nullptr), m_pSettingsPath(pSettingsPath) {
    m_hIcon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDR_MAINFRAME)
                          : LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME));
}

BOOL CNGaugeDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    return DispatchMessageMap(this, kMessageMap, message, wParam, lParam, pResult) ||
           CDialog::OnWndMsg(message, wParam, lParam, pResult);
}

BOOL CNGaugeDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    // Enter on a command button sends its command, not the dialog's end.
    RouteEnterToCommandButtons(m_hWnd);

    // The About entry goes at the end of the system menu, after a separator.
    CMenu sysMenu = GetSystemMenu(FALSE);
    if (sysMenu.m_hMenu) {
        std::wstring strAboutMenu = AfxLoadString(IDS_ABOUTBOX);
        if (!strAboutMenu.empty()) {
            sysMenu.AppendMenu(MF_SEPARATOR);
            sysMenu.AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu.c_str());
        }
        // The settings entry just before that separator, so that the About
        // entry stays last.
        std::wstring strSettingsMenu = AfxLoadString(IDS_SETTINGS);
        int cItems = sysMenu.GetMenuItemCount();
        if (!strSettingsMenu.empty() && !strAboutMenu.empty() && cItems >= 2) {
            sysMenu.InsertMenuByPosition(static_cast<UINT>(cItems - 2), MF_STRING, IDM_SETTINGS,
                                         strSettingsMenu.c_str());
        }
    }

    SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    // Whether the port opened is shown to the user by the controller itself.
    m_pController = new CTrainController;
    m_pController->Init(this, m_pSettingsPath);
    // Taken by the modal loop once the dialog is shown, before any input.
    PostMessageW(m_hWnd, kMsgShown, 0, 0);

    // The focus goes to the first tab stop, the "終了" button.
    return TRUE;
}

BOOL CNGaugeDlg::DestroyWindow() {
    // The controller's shut-down (torque off, port closed) still reaches
    // the controls: the window is destroyed only afterwards.
    if (m_pController) {
        delete m_pController;
        m_pController = nullptr;
    }
    return CDialog::DestroyWindow();
}

void CNGaugeDlg::OnSysCommand(UINT nID, LPARAM lParam) {
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        m_pAboutDlg = &dlgAbout;
        dlgAbout.DoModal();
        m_pAboutDlg = nullptr;
    } else if ((nID & 0xFFF0) == IDM_SETTINGS) {
        if (m_pController) {
            CSettingsDlg dlgSettings(m_pController, this);
            m_pSettingsDlg = &dlgSettings;
            dlgSettings.DoModal();
            m_pSettingsDlg = nullptr;
        }
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

void CNGaugeDlg::OnPaint() {
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

        // The icon, centred in the client area.
        int cxIcon = GetSystemMetrics(SM_CXICON);
        int cyIcon = GetSystemMetrics(SM_CYICON);
        RECT rect;
        GetClientRect(&rect);
        int x = (rect.right - rect.left - cxIcon + 1) / 2;
        int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        CDialog::OnPaint();
    }
}

HCURSOR CNGaugeDlg::OnQueryDragIcon() {
    return static_cast<HCURSOR>(m_hIcon);
}

void CNGaugeDlg::OnSelchangeCom() {
    // The list index is the port number (the blank last entry is port 21).
    // Without a selection there is no port to move to.
    int nIndex = static_cast<int>(SendDlgItemMessageA(m_hWnd, IDC_COMPORT, CB_GETCURSEL, 0, 0));
    if (m_pController && nIndex != CB_ERR)
        m_pController->ChangePort(nIndex);
}

// A click sends its command even when that command is already in force.
void CNGaugeDlg::OnStop() {
    if (m_pController)
        m_pController->SendCommand(CMD_STOP);
}

void CNGaugeDlg::OnForward() {
    if (m_pController)
        m_pController->SendCommand(CMD_FORWARD);
}

void CNGaugeDlg::OnBackward() {
    if (m_pController)
        m_pController->SendCommand(CMD_BACKWARD);
}

// The listening switch, as the user left it (an auto check box).
void CNGaugeDlg::OnListen() {
    if (m_pController) {
        BOOL bChecked = SendDlgItemMessageW(m_hWnd, IDC_LISTEN, BM_GETCHECK, 0, 0) == BST_CHECKED;
        m_pController->SetListening(bChecked);
    }
}

// The recogniser's notification: drain its queue.
LRESULT CNGaugeDlg::OnApp(WPARAM, LPARAM) {
    if (m_pController) {
        CSpEvent event;
        m_pController->ProcessSpeechEvents(event);
        event.Clear();
    }
    return 0;
}

// The dialog is on the screen: the rest of start-up.
LRESULT CNGaugeDlg::OnShown(WPARAM, LPARAM) {
    if (m_pController)
        m_pController->AfterShown();
    return 0;
}

// Logging off, shutting down, restarting: the system may end the process as
// soon as this returns, without the window ever being destroyed.  So the
// controller's shut-down runs now (torque off as the last bytes); the
// destruction that may still follow finds it done.  Should the process
// live on, it ends by itself: the dialog ends, and so does the settings
// dialog or About box it runs, whose loop it waits in.
void CNGaugeDlg::OnEndSession(BOOL bEnding) {
    if (!bEnding)
        return;
    // No box about a torque off that failed: nobody would see it.
    if (m_pController)
        m_pController->ShutDown(FALSE);
    // The settings dialog goes without taking the servo anywhere: the
    // torque is off now, and nothing may follow it.
    if (m_pSettingsDlg)
        m_pSettingsDlg->EndDialog(IDCANCEL);
    if (m_pAboutDlg)
        m_pAboutDlg->EndDialog(IDCANCEL);
    EndDialog(IDCANCEL);
}

// Sleep: the train stops and the servo is let go before the PC sleeps, and
// the servo is taken up again at STOP when it wakes (the automatic resume
// comes at every wake, with or without a user).  TRUE grants any request.
LRESULT CNGaugeDlg::OnPowerBroadcast(WPARAM wParam, LPARAM) {
    if (m_pController) {
        if (wParam == PBT_APMSUSPEND)
            m_pController->Suspend();
        else if (wParam == PBT_APMRESUMEAUTOMATIC)
            m_pController->Resume();
    }
    return TRUE;
}

// Windows tells every top-level window when a port device arrives (a USB
// adapter plugged in again) or the devices change: a lost port may be back.
LRESULT CNGaugeDlg::OnDeviceChange(WPARAM wEvent, LPARAM lParam) {
    if (m_pController)
        m_pController->OnDeviceChange(wEvent, lParam);
    return TRUE;
}
