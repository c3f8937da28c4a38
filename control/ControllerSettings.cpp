// The controller's members for the settings dialog: the angles in use,
// trying an angle on the servo, taking new settings, and lending the
// recognised phrases to the dialog.
#include "control/TrainController.h"

#include <cassert>

#include "servo/SerialPort.h"
#include "settings/Settings.h"

// Start-up's order of reads: STOP, FORWARD, BACKWARD.
void CTrainController::BuildPackets() {
    m_anAngles[CMD_STOP] = ReadControlAngle("STOP");
    m_anAngles[CMD_FORWARD] = ReadControlAngle("FORWARD");
    m_anAngles[CMD_BACKWARD] = ReadControlAngle("BACKWARD");
    BuildPositionPacket(m_StopPacket, m_anAngles[CMD_STOP]);
    BuildPositionPacket(m_ForwardPacket, m_anAngles[CMD_FORWARD]);
    BuildPositionPacket(m_BackwardPacket, m_anAngles[CMD_BACKWARD]);
}

int CTrainController::GetAngle(TrainCommand nCommand) const {
    assert(nCommand >= CMD_STOP && nCommand <= CMD_BACKWARD);
    return m_anAngles[nCommand];
}

int CTrainController::TryAngle(int nAngle) {
    unsigned char packet[kPositionPacketSize];
    BuildPositionPacket(packet, nAngle);
    return WriteComPort(kPositionPacketSize, packet);
}

void CTrainController::SetPhraseTester(HWND hWndTester) {
    m_hWndPhraseTester = hWndTester;
}
