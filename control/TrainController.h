// The train controller: the one object that joins the settings, the speech
// input, the servo link and the main dialog.
//
// Its members live in seven files: TrainController.cpp (command selection),
// ControllerLifecycle.cpp (start-up, port switching, shut-down),
// ControllerPort.cpp (the port's status, a lost port opened again),
// ControllerPower.cpp (the PC's sleep), ControllerSettings.cpp (what the
// settings dialog asks), ControllerVoice.cpp (the [VOICE] rules, the
// listening switch, the status line) and speech/TrainSpeech.cpp
// (dictation).
#pragma once

#include <windows.h>
#include <sapi.h>

#include <string>

#include "control/TrainCommand.h"
#include "control/VoiceRules.h"
#include "control/VoiceStatus.h"
#include "res/resource.h" // the dialog's control IDs the controller drives
#include "servo/ServoPackets.h"
#include "speech/ComPtr.h"
#include "speech/SpeechHelpers.h"

// One reading of the settings file (settings/SettingsSnapshot.h).
class CSettingsSnapshot;

class CWnd;

// How dictation's start went: where it stopped and whether an audio input
// object could be made, which the status line needs to say why voice does
// not work (StartFailureStatus, VoiceStatus.h).  Start-up's alone.
struct SpeechStart {
    HRESULT hr = E_FAIL;
    SpeechStartStep nStep = SPEECH_STEP_CODE_PAGE;
    BOOL bAudio = FALSE;
};

// A position the servo was sent on the port in use, so that the settings
// dialog can take the servo back there after its tries.
struct ServoMark {
    BOOL bSent = FALSE; // FALSE: nothing since the port opened
    int nCommand = -1;  // the command whose packet it was; -1 for a tried angle
    unsigned char packet[kPositionPacketSize] = {};
    // Which opening of a port it was sent after (counted from 1): a mark
    // of an earlier opening (before a sleep) says nothing of the servo now.
    unsigned nPortOpening = 0;
};

class CTrainController {
  public:
    CTrainController();
    ~CTrainController();
    CTrainController(const CTrainController&) = delete;
    CTrainController& operator=(const CTrainController&) = delete;

    // Start-up, port switching (ControllerLifecycle.cpp).  Init is given
    // the settings file's full path where the program has resolved it
    // already (settings/SettingsOwner.h), so that start-up looks it up
    // once; without one, it resolves the path itself.
    BOOL Init(CWnd* pDlg, const std::wstring* pSettingsPath = nullptr);
    // The dialog is on the screen: what start-up leaves for then, so as
    // not to hold the dialog back (the servo guard, servo/ServoGuard.h).
    void AfterShown();
    BOOL OpenPort(int port, const CSettingsSnapshot* pSettings = nullptr);
    // STOP's position first (unless `bStopFirst` is FALSE), the wait for
    // the servo to get there, then torque off as the last bytes.  TRUE when
    // the torque-off packet went out and the port closed after it had left
    // (or no port was open).
    BOOL ClosePort(BOOL bStopFirst = TRUE);
    // Stores the number, then moves to the port: the old port's servo gets
    // STOP and torque off, the new one's torque on and STOP, and 停止 is
    // checked, since STOP is the one position the program can vouch for on
    // a servo it has never driven.  TRUE when the new port
    // opened; FALSE when it did not (OpenPort has said so in its box) or
    // after ShutDown, when no port opens again.  A number that could not be
    // stored is said in a box of its own, after the move, and does not
    // change the result: the move happened all the same.  The port list's
    // handler ignores the result, since every failure has been told.
    BOOL ChangePort(int port);
    // The destructor's shut-down (STOP unless [CONTROL] EXIT=HOLD, then
    // torque off, port closed, recogniser
    // released, keyword lists freed), run early when the session ends and
    // the process may go before the dialog is destroyed.  Runs once; the
    // destructor then finds nothing left to do, and no port opens again.
    // A torque off that did not go out is said in a box if `bTellFailure`
    // (not at the end of the session).
    void ShutDown(BOOL bTellFailure = TRUE);

    // Sleep (ControllerPower.cpp).
    // The PC is going to sleep, with nobody at the controls: STOP, torque
    // off, the port closed.  Nothing when no port is open or after ShutDown.
    void Suspend();
    // Back from sleep: the port Suspend closed opens again (torque on; a
    // failure is said in OpenPort's box), then STOP with 停止 checked.
    // Nothing unless Suspend closed a port.
    void Resume();

    // Command selection (TrainController.cpp).  A STOP keyword always
    // sends STOP's packet, even with STOP in force; a moving command's
    // keyword sends nothing while its command is in force, or while the
    // listening switch is off.
    void SelectFromText(const char* pszText);
    // Sends `nCommand`'s position packet, and makes it the command in force
    // once the port took the packet whole; the radio buttons then show it.
    // A port lost before (it did not open, or a write failed) is opened
    // again first, torque on before the packet.  When the packet cannot go,
    // the command in force stays the one the servo last got, the buttons go
    // back to it (to none after a failed opening) and the port's status
    // says why.  Returns what WriteComPort returns: the count the system
    // reports written, or 0 when nothing went; 0 too, with nothing changed,
    // for a value that is no command.
    int SendCommand(TrainCommand nCommand);

    // The port's truth (ControllerPort.cpp).
    // The main dialog's WM_DEVICECHANGE: an adapter that comes back while
    // the port is lost is opened again by itself (torque on, then STOP).
    void OnDeviceChange(WPARAM wEvent, LPARAM lParam);
    // Whether `nCommand` is the one the servo holds now, as far as the
    // program knows: never while the port is lost.
    BOOL IsInForce(TrainCommand nCommand) const;

    // Dictation (speech/TrainSpeech.cpp).  How the start went also in
    // `*pStart`, when given.
    HRESULT StartSpeech(SpeechStart* pStart = nullptr);
    HRESULT ProcessSpeechEvents(CSpEvent& event);
    void ReleaseSpeech();

    // Voice (ControllerVoice.cpp).
    // The listening switch: off, a phrase is still shown, and only a STOP
    // keyword in it acts.  Only while dictation runs.  Stored as [VOICE] LISTEN; when
    // the store fails the user is told in a box, the switch acts anyway,
    // and FALSE is returned.
    BOOL SetListening(BOOL bListening);
    BOOL IsListening() const;
    // The [VOICE] rules as last read (start-up, ReloadSettings).
    const VoiceRules& GetVoiceRules() const;

    // For the settings dialog (ControllerSettings.cpp).
    // Sends a goal-position packet for `nAngle` now, as a try: neither the
    // command in force nor any packet of the commands changes.  Returns
    // what WriteComPort returns, as SendCommand does; the settings dialog
    // ignores it, the servo's movement being the answer its user watches.
    int TryAngle(int nAngle);
    // The last position sent on the port in use (SendCommand, TryAngle);
    // none once a port opens, since a servo on another port may never have
    // been sent any.
    ServoMark MarkPosition() const;
    // Takes the servo back to `mark`, taken before any try: to the packet
    // of the command it was (as built now, so that a saved angle counts),
    // or to the very packet of a tried angle.  With nothing sent before
    // the mark since the port opened (or with a mark from before the port
    // opened again), a servo tried since goes to STOP's
    // angle rather than to one it has never been at.  Sends nothing when
    // the servo was last sent that very packet, or nothing at all.  The
    // command in force and the buttons stay.
    void ReturnToMark(const ServoMark& mark);
    // The command whose packet ReturnToMark takes the servo to, or -1 for
    // a tried angle's own packet.
    int CommandToReturnTo(const ServoMark& mark) const;
    // Builds the keyword lists and position packets again from the
    // settings file, as start-up builds them; the command in force, the
    // buttons and the port stay.  Nothing is sent.  The file as `settings`
    // holds it (the snapshot a save checked, or one taken for the purpose).
    void ReloadSettings(const CSettingsSnapshot& settings);
    // While a dialog is given here, a recognised phrase is not acted on: it
    // goes into that dialog's phrase box (IDC_SETTINGS_PHRASE) instead of
    // the result box and command selection.  Null gives the phrase back its
    // usual road.
    void SetPhraseTester(HWND hWndTester);

    // The controller's data, with the names, types and order it was laid
    // out with from the start: the dialog handle and the command in force,
    // the two speech references, the three keyword lists, then the three
    // position packets.  Members are built in this order and destroyed in
    // the reverse one; the speech references never are in fact, since the
    // destructor's ShutDown lets them go first (ReleaseSpeech: the context,
    // then the grammar, then COM), all before the members' own destructors
    // run.  The lists and packets run STOP, FORWARD, BACKWARD as
    // TrainCommand, the radio buttons and the settings file do.
    // The tests read these fields by name.  State added since lives in the
    // private part below, so that this layout stays as designed.
    HWND m_hWndDlg;
    TrainCommand m_nCommand;
    CComPtr<ISpRecoContext> m_cpRecoCtxt;
    CComPtr<ISpRecoGrammar> m_cpGrammar;
    char** m_ppStopWords;
    char** m_ppForwardWords;
    char** m_ppBackwardWords;
    unsigned char m_StopPacket[kPositionPacketSize];
    unsigned char m_ForwardPacket[kPositionPacketSize];
    unsigned char m_BackwardPacket[kPositionPacketSize];

  private:
    // Whether StartSpeech's CoInitialize succeeded, so that ReleaseSpeech
    // balances exactly that call and no other.
    BOOL m_bComInitialized = FALSE;
    // Set while Init or ChangePort runs.  Their port failure box runs a
    // message loop of its own, which delivers the recogniser's WM_APP; a
    // phrase must not check a button or send a command from in there.
    BOOL m_bInLifecycle = FALSE;
    // Set as Init begins: Init runs once, and port changes and reloads
    // come only after it.
    BOOL m_bInitStarted = FALSE;
    BOOL m_bShutDown = FALSE;
    HWND m_hWndPhraseTester = nullptr;
    // Voice: the rules, the switch and what the status line says.  The
    // switch is not the paused status: a status of trouble with the input
    // (VoiceStatus.h) hides it, and it must still hold when the input is
    // back.
    VoiceRules m_voiceRules;
    BOOL m_bListening = TRUE;
    VoiceStatus m_nVoiceStatus = VOICE_START_ERROR;
    ServoMark m_lastPosition;
    // [CONTROL] EXIT=HOLD: the program's end takes the torque off where
    // the servo stands instead of sending STOP first.
    BOOL m_bExitHold = FALSE;
    // The count of openings, for ServoMark.
    unsigned m_nPortOpenings = 0;
    // Set while Suspend has closed the port that Resume opens again.
    BOOL m_bSuspended = FALSE;
    // The port: the number last opened or tried, any int from COM_NO or
    // the list (-1 before any, which m_nPortOpenings tells; while a
    // port is open, always that port's, since every try closes the old
    // one first, and so the one Resume opens again), whether
    // it is lost (it did not open, or a write to it failed: the next
    // command opens it again), and why, as the string that says so.
    int m_nPort = -1;
    BOOL m_bPortLost = FALSE;
    UINT m_nPortReason = 0;
    // Commands the servo did not get since the port was lost, for the
    // status: a port that does not drain loses them one after another.
    int m_cCommandsLost = 0;
    // Whether the last reopening of the lost port failed at its torque on
    // (a write time-out), and when it ended (GetTickCount64): a command
    // opens the port again only once kReopenSpacingMs has passed since,
    // so that a line that never drains costs one write time-out a spacing
    // rather than one a command.
    BOOL m_bReopenTimedOut = FALSE;
    ULONGLONG m_tReopenTimedOut = 0;
    // Whether the servo got m_nCommand: FALSE until the first command went,
    // and again after an opening that failed.
    BOOL m_bCommandGot = FALSE;
    // Opens `port` for the servo and sends torque on; the status follows
    // (ControllerLifecycle.cpp, beside OpenPort).
    enum ServoPortResult { SERVO_PORT_NOT_OPENED, SERVO_PORT_NO_TORQUE, SERVO_PORT_READY };
    // The line speed is the one `pSettings` holds, or the file's now when
    // null: an edited BAUD_RATE counts at the next opening.
    ServoPortResult OpenServoPort(int port, const CSettingsSnapshot* pSettings = nullptr);
    // ControllerPort.cpp.
    void ReportPortFailure(UINT nReason);
    void ShowPortStatus();
    std::wstring PortStatusText() const;
    void ShowPortWorks();
    void ShowCommandButtons();
    BOOL ReopenLostPort();
    BOOL MayReopenForCommand() const;
    BOOL SendTorqueOff();
    // Asserts what holds between any two calls (ControllerLifecycle.cpp).
    void AssertState() const;
    const unsigned char* PacketOf(TrainCommand nCommand) const;
    int SendPosition(const unsigned char* pPacket, int nCommand);
    // Start-up's pieces, also run when the settings dialog saves.
    // Each from one snapshot of the file, read once for them all.
    void LoadWordLists(const CSettingsSnapshot& settings);
    void FreeWordLists();
    void BuildPackets(const CSettingsSnapshot& settings);
    void LoadExitRule(const CSettingsSnapshot& settings);
    // The ending's bytes: STOP and the wait (when `bStopFirst`), then the
    // torque off; TRUE when that went out.
    BOOL StopThenTorqueOff(BOOL bStopFirst);
    // The crash guard's copy of STOP's packet, of the last position sent
    // and of the exit rule, kept where a dying process can reach them.
    void KeepLastWords() const;
    // Asks the system to stay awake while a moving command is in force,
    // and lets go otherwise (ControllerPower.cpp).
    void FollowCommandForSleep() const;
    HRESULT StartDictation(SpeechStart* pStart);
    void HandlePhrase(ISpRecoResult* pResult);
    void LoadVoiceRules(const CSettingsSnapshot& settings);
    // The result box, the switch and the status once StartSpeech is done.
    void ShowSpeechStart(const SpeechStart& start, const CSettingsSnapshot& settings);
    // `hrStart`: the failed start's code, for VOICE_START_ERROR alone.
    void ShowVoiceStatus(VoiceStatus nStatus, HRESULT hrStart = S_OK);
    // nDetail: what the event carries for the status (VoiceStatusAfterEvent).
    void FollowSpeechEvent(int nEventId, uint32_t nDetail);
};
