// The controller's members for the settings dialog: trying an angle on the servo and taking it
// back, and lending the recognised phrases to the dialog.  Taking new settings (ReloadSettings)
// repeats pieces of start-up and lives with it in ControllerLifecycle.cpp.
#include "control/TrainController.h"

#include <cassert>
#include <cstring>

#include "servo/SerialPort.h"

int CTrainController::TryAngle(int nAngle) {
    unsigned char packet[kPositionPacketSize];
    BuildPositionPacket(packet, nAngle);
    return SendPosition(packet, -1);
}

ServoMark CTrainController::MarkPosition() const {
    return m_lastPosition;
}

void CTrainController::ReturnToMark(const ServoMark& mark) {
    // Nothing sent on this port, not even a try: the servo is where it
    // was when the port opened, and stays there.
    if (!m_lastPosition.bSent)
        return;
    const int nCommand = CommandToReturnTo(mark);
    const unsigned char* pTarget = nCommand >= 0 ? PacketOf(nCommand) : mark.packet;
    assert(pTarget);
    if (memcmp(pTarget, m_lastPosition.packet, kPositionPacketSize) == 0)
        return;
    SendPosition(pTarget, nCommand);
}

int CTrainController::CommandToReturnTo(const ServoMark& mark) const {
    // A mark of an earlier opening of the port (the PC slept since, and
    // the servo was given STOP on waking) counts as nothing sent.
    const BOOL bMarkHolds = mark.bSent && mark.nPortOpening == m_lastPosition.nPortOpening;
    return bMarkHolds ? mark.nCommand : CMD_STOP;
}

void CTrainController::SetPhraseTester(HWND hWndTester) {
    m_hWndPhraseTester = hWndTester;
}
