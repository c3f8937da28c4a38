// The controller's members for the settings dialog: the angles in use,
// trying an angle on the servo, and lending the recognised phrases to the
// dialog.  Taking new settings (ReloadSettings) repeats pieces of start-up
// and lives with it in ControllerLifecycle.cpp.
#include "control/TrainController.h"

#include <cassert>

#include "servo/SerialPort.h"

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
