// The controller's life: start-up, port switching and shut-down.
//
// Every opening of a port is followed by the torque-on packet and every
// closing preceded by the torque-off packet, so the servo never holds its
// position with nobody driving it.
#include "control/TrainController.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "framework/MessageBox.h"
#include "framework/Wnd.h"
#include "res/resource.h"
#include "servo/SerialPort.h"
#include "settings/ProfileWrite.h"
#include "settings/Settings.h"

static const UINT kDefaultPort = 1;
static const UINT kDefaultBaudRate = 115200;

// A fault anywhere, or an exception that nothing caught, ends the process
// at once, with no destructor run: the servo would be left under torque.
// These last-ditch handlers send the torque-off packet to whatever port is
// open, with nothing but the system calls of the write (the heap or a lock
// may be what broke), then let the process go as it would have.
static LPTOP_LEVEL_EXCEPTION_FILTER g_pfnNextFaultFilter = nullptr;
static BOOL g_bFaultGuardInstalled = FALSE;

static LONG WINAPI TorqueOffOnFault(EXCEPTION_POINTERS* pInfo) {
    WriteComPortInDistress(kTorquePacketSize, kTorqueOffPacket);
    return g_pfnNextFaultFilter ? g_pfnNextFaultFilter(pInfo) : EXCEPTION_CONTINUE_SEARCH;
}

// With the exit code of abort(), but without the C runtime's box about an
// unusual way to end.
static void TorqueOffOnTerminate() {
    WriteComPortInDistress(kTorquePacketSize, kTorqueOffPacket);
    std::_Exit(3);
}

static void InstallFaultGuard() {
    if (g_bFaultGuardInstalled)
        return;
    g_bFaultGuardInstalled = TRUE;
    g_pfnNextFaultFilter = SetUnhandledExceptionFilter(TorqueOffOnFault);
    std::set_terminate(TorqueOffOnTerminate);
}

// Marks the controller as inside Init or ChangePort for one scope.
class CLifecycleScope {
  public:
    explicit CLifecycleScope(BOOL* pbFlag) : m_pbFlag(pbFlag), m_bOuter(*pbFlag) { *pbFlag = TRUE; }
    ~CLifecycleScope() { *m_pbFlag = m_bOuter; }
    CLifecycleScope(const CLifecycleScope&) = delete;
    CLifecycleScope& operator=(const CLifecycleScope&) = delete;

  private:
    BOOL* m_pbFlag;
    BOOL m_bOuter;
};

// Start-up's order of reads: STOP, FORWARD, BACKWARD.
void CTrainController::LoadWordLists() {
    LoadWordList(&m_ppStopWords, "STOP", kDefaultStopWord);
    LoadWordList(&m_ppForwardWords, "FORWARD", kDefaultForwardWord);
    LoadWordList(&m_ppBackwardWords, "BACKWARD", kDefaultBackwardWord);
}

void CTrainController::FreeWordLists() {
    FreeWordList(m_ppStopWords);
    FreeWordList(m_ppForwardWords);
    FreeWordList(m_ppBackwardWords);
    m_ppStopWords = m_ppForwardWords = m_ppBackwardWords = nullptr;
}

// The same order for the angles, each kept beside its packet.
void CTrainController::BuildPackets() {
    m_anAngles[CMD_STOP] = ReadControlAngle("STOP");
    m_anAngles[CMD_FORWARD] = ReadControlAngle("FORWARD");
    m_anAngles[CMD_BACKWARD] = ReadControlAngle("BACKWARD");
    BuildPositionPacket(m_StopPacket, m_anAngles[CMD_STOP]);
    BuildPositionPacket(m_ForwardPacket, m_anAngles[CMD_FORWARD]);
    BuildPositionPacket(m_BackwardPacket, m_anAngles[CMD_BACKWARD]);
}

BOOL CTrainController::Init(CWnd* pDlg) {
    CLifecycleScope scope(&m_bInLifecycle);
    InstallFaultGuard();
    m_hWndDlg = pDlg ? pDlg->GetSafeHwnd() : nullptr;

    LoadWordLists();
    LoadVoiceRules();

    HRESULT hr = StartSpeech();

    BuildPackets();

    ShowSpeechStart(hr);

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

void CTrainController::ReloadSettings() {
    // Read back from the file rather than taken from the dialog, so that
    // what the program uses now is what the next start will use.
    if (m_bShutDown)
        return;
    FreeWordLists();
    LoadWordLists();
    LoadVoiceRules();
    BuildPackets();
}

BOOL CTrainController::OpenPort(int port) {
    // Whatever the last port's servo was sent, this one's was not.
    m_lastPosition.bSent = FALSE;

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
    // Once shut down for the end of the session, no port opens again.
    if (m_bShutDown)
        return FALSE;
    CLifecycleScope scope(&m_bInLifecycle);

    // Stored first: even if the new port fails, the next start tries it.
    // Written in place, so the rest of the user's file stays byte for byte.
    char szPort[16];
    std::snprintf(szPort, sizeof szPort, "%d", port);
    WriteProfileValueInPlace("COM", "COM_NO", szPort, kSettingsFile);

    ClosePort();
    return OpenPort(port);
}

void CTrainController::ShutDown() {
    if (m_bShutDown)
        return;
    m_bShutDown = TRUE;
    ClosePort();
    // Also when the session ends while a failure box of Init is up: the
    // start-up's recogniser reference goes with the speech references.
    ReleaseSpeech();
    FreeWordLists();
}

CTrainController::~CTrainController() {
    ShutDown();
}
