// The controller's life: start-up, port switching and shut-down.
//
// Every opening of a port is followed by the torque-on packet and every
// closing preceded by the torque-off packet, so the servo never holds its
// position with nobody driving it.
#include "control/TrainController.h"

#include <cstdio>

#include "framework/MessageBox.h"
#include "framework/Wnd.h"
#include "res/resource.h"
#include "servo/SerialPort.h"
#include "settings/ProfileWrite.h"
#include "settings/Settings.h"

// The default keywords: 止, 前 and 後 in Shift_JIS.
static const char kDefaultStopWord[] = "\x8E\x7E";
static const char kDefaultForwardWord[] = "\x91\x4F";
static const char kDefaultBackwardWord[] = "\x8C\xE3";

static const UINT kDefaultPort = 1;
static const UINT kDefaultBaudRate = 115200;

BOOL CTrainController::Init(CWnd* pDlg) {
    m_hWndDlg = pDlg ? pDlg->GetSafeHwnd() : nullptr;

    LoadWordList(&m_ppStopWords, "STOP", kDefaultStopWord);
    LoadWordList(&m_ppForwardWords, "FORWARD", kDefaultForwardWord);
    LoadWordList(&m_ppBackwardWords, "BACKWARD", kDefaultBackwardWord);

    HRESULT hr = StartSpeech();

    BuildPositionPacket(m_StopPacket, ReadControlAngle("STOP"));
    BuildPositionPacket(m_ForwardPacket, ReadControlAngle("FORWARD"));
    BuildPositionPacket(m_BackwardPacket, ReadControlAngle("BACKWARD"));

    // The template creates the result box disabled and the status text
    // hidden; only running dictation changes that.
    if (SUCCEEDED(hr)) {
        EnableWindow(GetDlgItem(m_hWndDlg, IDC_RESULT), TRUE);
        ShowWindow(GetDlgItem(m_hWndDlg, IDC_VOICE_READY), SW_SHOW);
    }

    int port = static_cast<int>(ReadSettingsInt("COM", "COM_NO", kDefaultPort));
    SendDlgItemMessageA(m_hWndDlg, IDC_COMPORT, CB_SETCURSEL, static_cast<WPARAM>(port), 0);

    if (!OpenPort(port)) {
        m_cpStartupRecognizer.Release();
        return FALSE;
    }

    SendDlgItemMessageA(m_hWndDlg, IDC_STOP, BM_SETCHECK, BST_CHECKED, 0);
    SendCommand(CMD_STOP);

    m_cpStartupRecognizer.Release();
    return TRUE;
}

BOOL CTrainController::OpenPort(int port) {
    // Read at every opening, so an edited line speed takes effect at the
    // next change of port without a restart.
    DWORD dwBaudRate = ReadSettingsInt("COM", "BAUD_RATE", kDefaultBaudRate);

    SendDlgItemMessageA(m_hWndDlg, IDC_COMPORT, CB_SETCURSEL, static_cast<WPARAM>(port), 0);

    if (OpenComPort(static_cast<unsigned int>(port), dwBaudRate, 8, NOPARITY, ONESTOPBIT) != 0) {
        AfxMessageBox(IDS_COM_INIT_FAILED, MB_OK);
        return FALSE;
    }

    WriteComPort(kTorquePacketSize, kTorqueOnPacket);
    return TRUE;
}

void CTrainController::ClosePort() {
    WriteComPort(kTorquePacketSize, kTorqueOffPacket);
    CloseComPort();
}

BOOL CTrainController::ChangePort(int port) {
    // Stored first: even if the new port fails, the next start tries it.
    // Written in place, so the rest of the user's file stays byte for byte.
    char szPort[16];
    std::snprintf(szPort, sizeof szPort, "%d", port);
    WriteProfileValueInPlace("COM", "COM_NO", szPort, kSettingsFile);

    ClosePort();
    return OpenPort(port);
}

CTrainController::~CTrainController() {
    ClosePort();
    ReleaseSpeech();
    FreeWordList(m_ppStopWords);
    FreeWordList(m_ppForwardWords);
    FreeWordList(m_ppBackwardWords);
}
