// The controller's command selection: from a recognised phrase or a radio
// button to the servo's position packet.
#include "control/TrainController.h"

#include <cstring>

#include "control/VoiceRules.h"
#include "res/resource.h"
#include "servo/SerialPort.h"
#include "servo/ServoGuard.h"
#include "settings/Settings.h"

CTrainController::CTrainController() : m_nCommand(CMD_STOP) {
    // Init fills these before use; they are cleared here as well so that a
    // controller that never got that far (or a destructor after a failed
    // start) reads nothing uninitialised.
    m_hWndDlg = nullptr;
    m_ppStopWords = nullptr;
    m_ppForwardWords = nullptr;
    m_ppBackwardWords = nullptr;
    memset(m_StopPacket, 0, sizeof m_StopPacket);
    memset(m_ForwardPacket, 0, sizeof m_ForwardPacket);
    memset(m_BackwardPacket, 0, sizeof m_BackwardPacket);
}

void CTrainController::SelectFromText(const char* pszText) {
    // The lists are tried in a fixed order, so a phrase that names several
    // commands gives the earliest: STOP wins over everything.  The [VOICE]
    // rules decide what counts as naming one; the listening switch, off,
    // leaves STOP's words alone able to act.
    char** const ppLists[3] = {m_ppStopWords, m_ppForwardWords, m_ppBackwardWords};
    int nSelected = SelectCommandFor(ppLists, m_voiceRules, pszText, IsAnsiLeadByte,
                                     m_bListening ? VOICE_ALL_WORDS : VOICE_STOP_WORDS_ONLY);
    if (nSelected < 0)
        return;
    TrainCommand nCommand = nSelected;

    // Saying the moving command in force again is not worth a packet.  A
    // STOP always goes out: the servo may not be where the program thinks
    // (a failed start, a write that was lost), and a stop asked for is
    // never refused.
    if (nCommand != CMD_STOP && IsInForce(nCommand))
        return;

    // SendCommand keeps the radio buttons in step, once the servo has it.
    SendCommand(nCommand);
}

const unsigned char* CTrainController::PacketOf(TrainCommand nCommand) const {
    switch (nCommand) {
    case CMD_STOP:
        return m_StopPacket;
    case CMD_FORWARD:
        return m_ForwardPacket;
    case CMD_BACKWARD:
        return m_BackwardPacket;
    default:
        return nullptr;
    }
}

void CTrainController::AfterShown() {
    StartWantedServoGuard();
}

int CTrainController::SendPosition(const unsigned char* pPacket, int nCommand) {
    // The guard is in place before the servo moves (ServoGuard.h); the
    // STOP of start-up and of a reopened port goes without waiting for it.
    if (nCommand != CMD_STOP)
        StartWantedServoGuard();
    m_lastPosition.bSent = TRUE;
    m_lastPosition.nCommand = nCommand;
    memcpy(m_lastPosition.packet, pPacket, kPositionPacketSize);
    KeepLastWords();
    return WriteComPort(kPositionPacketSize, pPacket);
}

int CTrainController::SendCommand(TrainCommand nCommand) {
    const unsigned char* pPacket = PacketOf(nCommand);
    // Not a command: there is no packet to send, and the command in force
    // stays what it was.
    if (!pPacket)
        return 0;
    // A lost port first: the command is what the user wants now, and the
    // servo must have its torque before it can follow.  Within the spacing
    // after a reopening that timed out the port is not tried at all
    // (ControllerPort.cpp).
    if (m_bPortLost && !(MayReopenForCommand() && ReopenLostPort())) {
        m_cCommandsLost++;
        ShowPortStatus();
        ShowCommandButtons();
        return 0;
    }
    int written = SendPosition(pPacket, nCommand);
    if (written != kPositionPacketSize) {
        // Not in force: the servo holds what it got last.
        m_cCommandsLost++;
        ReportPortFailure(IDS_PORT_WRITE_FAILED);
        return written;
    }
    m_nCommand = nCommand;
    m_bCommandGot = TRUE;
    ShowCommandButtons();
    FollowCommandForSleep();
    return written;
}
