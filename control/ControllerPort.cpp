// The port's truth: what the main dialog says of the servo's port, which
// command it shows as in force, and getting a lost port back.
//
// A port is lost when it did not open or a write to it failed.  From then
// on the dialog says so (IDC_PORT_STATUS: the reason, naming the port, and
// the COM ports this PC has), the buttons show only what the servo got, and
// the next command, or Windows' word that a port device arrived, opens the
// port again.
//
// Every write is bounded by the port's write time-out, but a line that
// never drains makes each reopening wait one out at its torque on.  After
// such a reopening the commands of the next kReopenSpacingMs do not try
// the port: they are counted lost at once, so that a flood of clicks or
// phrases, and the 終了 queued behind it, are done in moments.  A STOP in
// that spacing is lost like the rest; the next command tries the port
// again, and a device's arrival tries it at once, sending STOP.
#include "control/TrainController.h"

#include <dbt.h>

#include <cassert>
#include <cwchar>
#include <string>

#include "framework/MessageBox.h"
#include "framework/WinApp.h"
#include "res/resource.h"
#include "servo/SerialPort.h"

// Long enough that reopenings cost a small part of the time (each waits up
// to a torque packet's write time-out, 180 ms), short enough that a line
// that comes back is found by the next command a moment later.
static const ULONGLONG kReopenSpacingMs = 1500;

// More than any PC has; the list is for a person to read.
static const int kMaxListedPorts = 32;

// The port as its device is named, which is how Windows names it in a
// device's arrival too.
static std::wstring PortName(int port) {
    return L"COM" + std::to_wstring(ComDeviceNumber(static_cast<unsigned int>(port)));
}

// "この PC のポート: COM1、COM3", or that there are none.
static std::wstring PortListText() {
    int anPorts[kMaxListedPorts];
    int cPorts = ListComPorts(anPorts, kMaxListedPorts);
    if (cPorts == 0)
        return AfxLoadString(IDS_PORT_LIST_NONE);
    const std::wstring strSeparator = AfxLoadString(IDS_PORT_LIST_SEPARATOR);
    std::wstring strList;
    for (int i = 0; i < cPorts; i++) {
        if (i > 0)
            strList += strSeparator;
        strList += PortName(anPorts[i]);
    }
    return AfxFormatString2(IDS_PORT_LIST, strList.c_str(), nullptr);
}

void CTrainController::ReportPortFailure(UINT nReason) {
    assert(nReason != 0);
    m_bPortLost = TRUE;
    m_nPortReason = nReason;
    ShowPortStatus();
    ShowCommandButtons();
}

// What is said of a lost port, in the status and in its box: the reason,
// the commands the servo did not get, and the list of ports read afresh.
std::wstring CTrainController::PortStatusText() const {
    assert(m_bPortLost);
    std::wstring strText = AfxFormatString2(m_nPortReason, PortName(m_nPort).c_str(), nullptr);
    if (m_cCommandsLost > 0) {
        strText += L"\r\n";
        strText += AfxFormatString2(IDS_PORT_COMMANDS_LOST,
                                    std::to_wstring(m_cCommandsLost).c_str(), nullptr);
    }
    strText += L"\r\n";
    strText += PortListText();
    return strText;
}

void CTrainController::ShowPortStatus() {
    SetDlgItemTextW(m_hWndDlg, IDC_PORT_STATUS, PortStatusText().c_str());
    ShowWindow(GetDlgItem(m_hWndDlg, IDC_PORT_STATUS), SW_SHOW);
}

void CTrainController::ShowPortWorks() {
    m_bPortLost = FALSE;
    m_nPortReason = 0;
    m_cCommandsLost = 0;
    m_bReopenTimedOut = FALSE;
    ShowWindow(GetDlgItem(m_hWndDlg, IDC_PORT_STATUS), SW_HIDE);
}

// The buttons show the command the servo got, or none when it got none the
// program can vouch for.
void CTrainController::ShowCommandButtons() {
    static const int kButtons[] = {IDC_STOP, IDC_FORWARD, IDC_BACKWARD};
    for (int i = 0; i < 3; i++) {
        BOOL bChecked = m_bCommandGot && i == m_nCommand;
        SendDlgItemMessageA(m_hWndDlg, kButtons[i], BM_SETCHECK,
                            bChecked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

BOOL CTrainController::IsInForce(TrainCommand nCommand) const {
    return m_bCommandGot && !m_bPortLost && nCommand == m_nCommand;
}

// The lost port opened again, as the user left it: the stale handle let go
// (a pulled adapter's handle never works again, even once it is back), the
// port opened, torque on.  TRUE when the torque-on packet went out.  No box:
// this runs on a click or a device's arrival, and the status says what
// failed.  After the shut-down no port opens again.
BOOL CTrainController::ReopenLostPort() {
    // Lost means opened or tried: m_nPort is that port, whatever its sign.
    assert(m_bPortLost && m_nPortOpenings > 0);
    if (m_bShutDown)
        return FALSE;
    AbandonComPort();
    ServoPortResult result = OpenServoPort(m_nPort);
    // Taken after the wait, so that the spacing runs from its end.
    m_bReopenTimedOut = result == SERVO_PORT_NO_TORQUE;
    if (m_bReopenTimedOut)
        m_tReopenTimedOut = GetTickCount64();
    return result == SERVO_PORT_READY;
}

// Whether a command may open the lost port again now: always, unless the
// last reopening waited out a write time-out less than kReopenSpacingMs
// ago.
BOOL CTrainController::MayReopenForCommand() const {
    assert(m_bPortLost);
    return !m_bReopenTimedOut || GetTickCount64() - m_tReopenTimedOut >= kReopenSpacingMs;
}

// A torque off that failed is tried once more: the failed write cleared the
// port's error state, and a port that aborts on an error takes the next
// write again.  A torque off that never arrives leaves the servo under
// power with nobody driving it.
// Before each, the port's error state is cleared and what an echoing
// adapter left in the input queue is dropped.
BOOL CTrainController::SendTorqueOff() {
    for (int i = 0; i < 2; i++) {
        ClearComPortState();
        if (WriteComPortConfirmed(kTorquePacketSize, kTorqueOffPacket))
            return TRUE;
    }
    return FALSE;
}

void CTrainController::OnDeviceChange(WPARAM wEvent, LPARAM lParam) {
    // Not while start-up or a port change runs (their boxes run a message
    // loop of their own), and nothing to do while the port works.
    if (m_bShutDown || m_bInLifecycle || !m_bPortLost)
        return;
    if (wEvent == DBT_DEVICEARRIVAL) {
        // A port device names itself; another port, or a device of another
        // kind, is not the servo's.  The dialog is a Unicode window, so
        // the name comes in UTF-16.
        const auto* pHeader = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
        if (!pHeader || pHeader->dbch_devicetype != DBT_DEVTYP_PORT)
            return;
        const auto* pPort = reinterpret_cast<const DEV_BROADCAST_PORT_W*>(pHeader);
        if (_wcsicmp(pPort->dbcp_name, PortName(m_nPort).c_str()) != 0) {
            ShowPortStatus(); // the list has one more
            return;
        }
    } else if (wEvent != DBT_DEVNODES_CHANGED) {
        // Removals and queries: a port that is lost stays lost.
        return;
    }
    // Torque on, then STOP: the servo's position is unknown, and STOP is
    // the state the program can vouch for.
    if (ReopenLostPort())
        SendCommand(CMD_STOP);
}
