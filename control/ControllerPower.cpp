// The controller and the PC's sleep: the train is stopped and the servo let
// go before the PC sleeps, and taken up again at STOP when it wakes; while
// the train moves, the PC is asked not to sleep at all.
#include "control/TrainController.h"

#include <cassert>

#include "servo/SerialPort.h"

void CTrainController::FollowCommandForSleep() const {
    // ES_CONTINUOUS alone clears the request; the display may still go
    // dark, which stops nothing.
    const BOOL bMoving = m_nCommand == CMD_FORWARD || m_nCommand == CMD_BACKWARD;
    SetThreadExecutionState(bMoving ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED : ES_CONTINUOUS);
}

void CTrainController::Suspend() {
    AssertState();
    if (m_bShutDown || m_bSuspended || g_hComm == INVALID_HANDLE_VALUE)
        return;
    // The port goes too: an adapter may not come back with the same handle
    // after the PC wakes, and a fresh opening gives the servo torque again.
    m_bSuspended = TRUE;
    ClosePort();
}

void CTrainController::Resume() {
    AssertState();
    if (m_bShutDown || !m_bSuspended)
        return;
    m_bSuspended = FALSE;
    // Suspend closed an open port: m_nPort is that port, whatever its sign.
    assert(m_nPortOpenings > 0 && g_hComm == INVALID_HANDLE_VALUE);
    // OpenPort's box, should the port not come back, runs a loop of its own
    // that delivers the recogniser's phrases: they are dropped meanwhile.
    BOOL bOuter = m_bInLifecycle;
    m_bInLifecycle = TRUE;
    if (OpenPort(m_nPort))
        SendCommand(CMD_STOP);
    m_bInLifecycle = bOuter;
}
