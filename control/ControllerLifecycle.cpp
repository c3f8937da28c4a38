// The controller's life: start-up, port switching and shut-down.
//
// Every opening of a port is followed by the torque-on packet and every
// closing preceded by the torque-off packet, so the servo never holds its
// position with nobody driving it.  Before that torque off the servo is sent
// STOP's position and given the time to get there: a servo without torque
// stays where it is, and the knob it turns with it, so the train would run
// on at its last speed.
#include "control/TrainController.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "control/StoreFailure.h"
#include "framework/MessageBox.h"
#include "framework/WinApp.h"
#include "framework/Wnd.h"
#include "res/resource.h"
#include "servo/SerialPort.h"
#include "servo/ServoGuard.h"
#include "servo/ServoTravel.h"
#include "settings/ProfileWrite.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsFolder.h"

// A fault anywhere, or an exception that nothing caught, ends the process
// at once, with no destructor run: the servo would be left under torque.
// These last-ditch handlers send STOP's position (unless EXIT=HOLD), wait
// for the servo's travel, and send the torque-off packet to whatever port
// is open, with nothing but the system calls of the write and the wait (the
// heap or a lock may be what broke), then let the process go as it would
// have.  What they send comes from g_lastWords, plain bytes the controller
// keeps up to date whenever it builds or sends a position packet.
static LPTOP_LEVEL_EXCEPTION_FILTER g_pfnNextFaultFilter = nullptr;
static BOOL g_bFaultGuardInstalled = FALSE;

struct LastWords {
    // FALSE while a copy is under way: a process that dies halfway through
    // one sends no half-copied packet.
    volatile BOOL bReady;
    BOOL bStopFirst;
    BOOL bLastKnown; // FALSE: nothing sent since the port opened
    unsigned char stopPacket[kPositionPacketSize];
    unsigned char lastPacket[kPositionPacketSize];
};
static LastWords g_lastWords;

static void SayLastWords() {
    if (g_lastWords.bReady && g_lastWords.bStopFirst) {
        WriteComPortInDistress(kPositionPacketSize, g_lastWords.stopPacket);
        Sleep(static_cast<DWORD>(TravelWaitMs(
            g_lastWords.bLastKnown ? g_lastWords.lastPacket : nullptr, g_lastWords.stopPacket)));
    }
    WriteComPortInDistress(kTorquePacketSize, kTorqueOffPacket);
}

static LONG WINAPI TorqueOffOnFault(EXCEPTION_POINTERS* pInfo) {
    SayLastWords();
    return g_pfnNextFaultFilter ? g_pfnNextFaultFilter(pInfo) : EXCEPTION_CONTINUE_SEARCH;
}

// With the exit code of abort(), but without the C runtime's box about an
// unusual way to end.
static void TorqueOffOnTerminate() {
    SayLastWords();
    std::_Exit(3);
}

void CTrainController::KeepLastWords() const {
    g_lastWords.bReady = FALSE;
    g_lastWords.bStopFirst = !m_bExitHold;
    g_lastWords.bLastKnown = m_lastPosition.bSent;
    memcpy(g_lastWords.stopPacket, m_StopPacket, kPositionPacketSize);
    memcpy(g_lastWords.lastPacket, m_lastPosition.packet, kPositionPacketSize);
    // Only a built packet: before the first BuildPackets there is none.
    g_lastWords.bReady = m_StopPacket[0] == kPositionTemplate[0];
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

// Start-up's reads of the settings file, from its first look at the file to
// the end of Init: all of them see the file, or all the defaults.
class CStartupReadScope {
  public:
    CStartupReadScope() : m_availability(BeginSettingsRead()) {}
    ~CStartupReadScope() { EndSettingsRead(); }
    CStartupReadScope(const CStartupReadScope&) = delete;
    CStartupReadScope& operator=(const CStartupReadScope&) = delete;
    SettingsAvailability m_availability;
};

// Started in the Windows folder: the box at start-up names it and says how
// to start in the right one.  It is the one word on the matter: the port
// changes that then store nothing say nothing more.
static void TellWindowsFolderAtStart() {
    std::wstring folder;
    SettingsFileInWindowsFolder(&folder);
    AfxMessageBox(AfxFormatString2(IDS_WINDOWS_FOLDER_AT_START, folder.c_str(), nullptr).c_str(),
                  MB_OK | MB_ICONWARNING);
}

// A port number that could not be stored: said, with the reason, once the
// port change itself is done.
static void TellPortNotStored(DWORD dwError) {
    if (dwError == kErrorSettingsInWindowsFolder)
        return; // said at start-up
    AfxMessageBox(StoreFailureMessage(IDS_COM_NO_NOT_STORED, dwError).c_str(), MB_OK);
}

// A dired.ini that a save cut short left missing: put back from the whole
// copy that save left, before anything reads the file, and said.
static void RecoverSettingsAtStart(const std::wstring& settingsPath) {
    std::wstring leftover;
    const SettingsRecovery recovery = RecoverSettingsFile(kSettingsFile, settingsPath, &leftover);
    const DWORD dwError = GetLastError();
    switch (recovery) {
    case RECOVERY_NONE:
        return;
    case RECOVERY_RESTORED:
        AfxMessageBox(AfxFormatString2(IDS_SETTINGS_RESTORED, leftover.c_str(), L"").c_str(),
                      MB_OK);
        return;
    case RECOVERY_ONLY_BROKEN:
        AfxMessageBox(AfxFormatString2(IDS_SETTINGS_LEFTOVER_BROKEN, leftover.c_str(), L"").c_str(),
                      MB_OK);
        return;
    case RECOVERY_MOVE_FAILED:
        AfxMessageBox(AfxFormatString2(IDS_SETTINGS_RESTORE_FAILED, leftover.c_str(),
                                       AfxSystemErrorText(dwError).c_str())
                          .c_str(),
                      MB_OK);
        return;
    }
}

// What holds between any two calls, whatever has happened.
void CTrainController::AssertState() const {
    // SendCommand takes only a command; a try is no command.
    assert(m_nCommand >= CMD_STOP && m_nCommand <= CMD_BACKWARD);
    assert(m_lastPosition.nCommand >= -1 && m_lastPosition.nCommand <= CMD_BACKWARD);
    // The grammar comes from the context, and goes with it.
    assert(!m_cpGrammar || m_cpRecoCtxt);
    // A port that failed says why; one that works says nothing.
    assert(!m_bPortLost || m_nPortReason != 0);
    // A port number is any int (COM_NO may hold a negative one; its low
    // 16 bits name the device): -1 says "none yet" only before the first
    // opening, and a port is lost only once one was opened or tried.
    assert(m_nPortOpenings > 0 || (m_nPort == -1 && !m_bPortLost));
}

// STOP, FORWARD, BACKWARD.
void CTrainController::LoadWordLists(const CSettingsSnapshot& settings) {
    m_ppStopWords = settings.Words(SETTING_WORD_STOP);
    m_ppForwardWords = settings.Words(SETTING_WORD_FORWARD);
    m_ppBackwardWords = settings.Words(SETTING_WORD_BACKWARD);
}

void CTrainController::FreeWordLists() {
    FreeWordList(m_ppStopWords);
    FreeWordList(m_ppForwardWords);
    FreeWordList(m_ppBackwardWords);
    m_ppStopWords = m_ppForwardWords = m_ppBackwardWords = nullptr;
}

// The same order for the angles; the packets are their one copy.
void CTrainController::BuildPackets(const CSettingsSnapshot& settings) {
    BuildPositionPacket(m_StopPacket, settings.Angle(AngleSettingOf(CMD_STOP).id));
    BuildPositionPacket(m_ForwardPacket, settings.Angle(AngleSettingOf(CMD_FORWARD).id));
    BuildPositionPacket(m_BackwardPacket, settings.Angle(AngleSettingOf(CMD_BACKWARD).id));
    // What the guard sends should this process be ended from outside.
    ServoGuardSetStopPacket(m_StopPacket);
    KeepLastWords();
}

// HOLD, in any case of its letters, keeps the servo where it stands at the
// program's end; anything else, a missing key, a typing slip or a comment
// on the line included, stops the train.
void CTrainController::LoadExitRule(const CSettingsSnapshot& settings) {
    // As text of its own: a character the code page has no form of is no
    // letter of HOLD either.
    const std::u16string value = settings.Text(SETTING_EXIT);
    const std::u16string hold = kExitHoldText;
    BOOL bHold = value.size() == hold.size();
    for (size_t i = 0; bHold && i < value.size(); i++) {
        char16_t c = value[i];
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
        bHold = c == hold[i];
    }
    m_bExitHold = bHold;
    KeepLastWords();
}

BOOL CTrainController::Init(CWnd* pDlg, const std::wstring* pSettingsPath) {
    // Once, on a fresh controller: nothing read, nothing started.
    AssertState();
    assert(!m_bInitStarted && !m_bShutDown && !m_bInLifecycle);
    assert(!m_ppStopWords && !m_ppForwardWords && !m_ppBackwardWords);
    assert(!m_cpRecoCtxt && !m_cpGrammar && !m_bComInitialized);
    m_bInitStarted = TRUE;
    CLifecycleScope scope(&m_bInLifecycle);
    InstallFaultGuard();
    m_hWndDlg = pDlg ? pDlg->GetSafeHwnd() : nullptr;

    // Where the file is, looked up once for the rescue and the clean-up
    // (each would otherwise open the file to ask): the path the program's
    // claim resolved, else resolved here.  One the system cannot make out
    // has no leftovers one could find either.
    std::wstring settingsPath;
    BOOL bPathKnown = TRUE;
    if (pSettingsPath)
        settingsPath = *pSettingsPath;
    else
        bPathKnown = ResolveSettingsPath(kSettingsFile, &settingsPath);
    if (bPathKnown) {
        // What a save of an earlier run left when it was cut short: the
        // new settings, if they are all there is, else nothing; a copy
        // still running keeps its own.
        RecoverSettingsAtStart(settingsPath);
        if (m_bShutDown)
            return FALSE;
        RemoveStaleTempFiles(kSettingsFile, settingsPath);
    }
    // The one opening every key is then read through.
    CStartupReadScope reads;
    if (reads.m_availability == SETTINGS_FILE_IN_WINDOWS_FOLDER) {
        TellWindowsFolderAtStart();
        if (m_bShutDown)
            return FALSE; // the session ended in the box
    }
    if (reads.m_availability == SETTINGS_FILE_HELD) {
        AfxMessageBox(IDS_SETTINGS_HELD_AT_START, MB_OK);
        // The box runs a message loop of its own: the session may have
        // ended in it, and after that shut-down nothing may start, least
        // of all a port with torque on.
        if (m_bShutDown)
            return FALSE;
    }

    // Every key from one reading of the file.
    const CSettingsSnapshot settings = TakeSettingsSnapshot();
    LoadWordLists(settings);
    LoadVoiceRules(settings);

    SpeechStart speechStart;
    StartSpeech(&speechStart);

    BuildPackets(settings);
    LoadExitRule(settings);

    ShowSpeechStart(speechStart, settings);

    int port = static_cast<int>(settings.Int(SETTING_COM_NO));
    SendDlgItemMessageA(m_hWndDlg, IDC_COMPORT, CB_SETCURSEL, static_cast<WPARAM>(port), 0);

    if (!OpenPort(port, &settings))
        return FALSE;

    SendCommand(CMD_STOP);
    return TRUE;
}

void CTrainController::ReloadSettings(const CSettingsSnapshot& settings) {
    // What the file holds rather than what the dialog shows, so that what
    // the program uses now is what the next start will use.
    if (m_bShutDown)
        return;
    // Only the settings dialog asks, and it opens from the running dialog:
    // start-up is over, and no port change is under way (its box keeps
    // the dialog disabled).
    AssertState();
    assert(m_bInitStarted && !m_bInLifecycle);
    FreeWordLists();
    LoadWordLists(settings);
    LoadVoiceRules(settings);
    BuildPackets(settings);
    LoadExitRule(settings);
}

BOOL CTrainController::OpenPort(int port, const CSettingsSnapshot* pSettings) {
    SendDlgItemMessageA(m_hWndDlg, IDC_COMPORT, CB_SETCURSEL, static_cast<WPARAM>(port), 0);
    if (OpenServoPort(port, pSettings) == SERVO_PORT_NOT_OPENED) {
        // What the status says, and the ports this PC has: most PCs have
        // no COM1, so at a first start this box is the usual first sight.
        // At start-up its owner, the dialog, is not shown yet: the box has
        // no taskbar button of its own and would open behind the window
        // the user started the program from, so it asks for the front.
        AfxMessageBox(AfxFormatString2(IDS_PORT_BOX_DETAILS,
                                       AfxLoadString(IDS_COM_INIT_FAILED).c_str(),
                                       PortStatusText().c_str())
                          .c_str(),
                      MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
        return FALSE;
    }
    return TRUE;
}

// Why an opening failed, as the status says it: a port the system does not
// know, or one it would not open.  (Refused access is what a port held by
// another program gives on Windows, but Wine gives it for a port that is
// not there too: the status does not guess between them.)
static UINT OpenFailureReason(int code, DWORD dwError) {
    if (code == COMPORT_ERR_IN_USE)
        return IDS_PORT_IN_USE;
    if (code == COMPORT_ERR_OPEN &&
        (dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND))
        return IDS_PORT_MISSING;
    return IDS_PORT_OPEN_FAILED;
}

CTrainController::ServoPortResult
CTrainController::OpenServoPort(int port, const CSettingsSnapshot* pSettings) {
    // Whatever the last port's servo was sent, this one's was not.
    m_lastPosition.bSent = FALSE;
    m_lastPosition.nPortOpening = ++m_nPortOpenings;
    KeepLastWords();
    m_nPort = port;

    // Read at every opening (or taken from the reading the caller just
    // made), so an edited line speed takes effect at the next change of
    // port without a restart.
    const DWORD dwBaudRate = pSettings ? pSettings->Int(SETTING_BAUD_RATE)
                                       : TakeSettingsSnapshot().Int(SETTING_BAUD_RATE);

    int code = OpenComPort(static_cast<unsigned int>(port), dwBaudRate, 8, NOPARITY, ONESTOPBIT);
    if (code != COMPORT_OK) {
        DWORD dwError = GetLastError();
        // The program can no longer vouch for any command.
        m_bCommandGot = FALSE;
        ReportPortFailure(OpenFailureReason(code, dwError));
        return SERVO_PORT_NOT_OPENED;
    }

    ClearComPortState();
    if (!WriteComPortConfirmed(kTorquePacketSize, kTorqueOnPacket)) {
        ReportPortFailure(IDS_PORT_WRITE_FAILED);
        return SERVO_PORT_NO_TORQUE;
    }
    ShowPortWorks();
    return SERVO_PORT_READY;
}

BOOL CTrainController::StopThenTorqueOff(BOOL bStopFirst) {
    // Only a built packet goes out: a controller that never read its
    // settings has none to send.
    if (bStopFirst && m_StopPacket[0] == kPositionTemplate[0]) {
        // The wait runs from the last position sent on this port to STOP's;
        // the servo may still be on its way there, which the margin covers.
        // Unknown (nothing sent since the port opened), it is the longest.
        // A STOP that did not go starts no travel, and is not waited for:
        // on a line that never drains the end has waited enough.
        const ServoMark from = m_lastPosition;
        if (SendCommand(CMD_STOP) == kPositionPacketSize)
            Sleep(
                static_cast<DWORD>(TravelWaitMs(from.bSent ? from.packet : nullptr, m_StopPacket)));
    }
    return SendTorqueOff();
}

BOOL CTrainController::ClosePort(BOOL bStopFirst) {
    if (g_hComm == INVALID_HANDLE_VALUE)
        return TRUE;
    BOOL bSent = StopThenTorqueOff(bStopFirst);
    return CloseComPort() && bSent;
}

BOOL CTrainController::ChangePort(int port) {
    // Once shut down for the end of the session, no port opens again.
    if (m_bShutDown)
        return FALSE;
    // From the port list of the running dialog: not before start-up, and
    // not from inside start-up's or another change's box, which keeps the
    // dialog disabled while it is up.
    AssertState();
    assert(m_bInitStarted && !m_bInLifecycle);
    CLifecycleScope scope(&m_bInLifecycle);

    // Stored first: even if the new port fails, the next start tries it.
    // Written in place, so the rest of the user's file stays byte for byte.
    char szPort[16];
    std::snprintf(szPort, sizeof szPort, "%d", port);
    const SettingKey& key = SettingKeyOf(SETTING_COM_NO);
    CSettingsSnapshot stored(AnsiSettingsCode());
    BOOL bStored =
        WriteProfileValueInPlace(key.pszSection, key.pszKey, szPort, kSettingsFile, &stored);
    DWORD dwError = bStored ? NO_ERROR : GetLastError();

    // The servo first, whatever became of the number: the user asked for
    // the port, and gets it.
    // A suspended port is closed already; the move makes the new one the
    // port in use, and a resume has nothing left to reopen.
    m_bSuspended = FALSE;
    ClosePort();
    // The line speed of the file the store checked; read anew when
    // nothing was stored.
    BOOL bOpened = OpenPort(port, bStored ? &stored : nullptr);
    if (bOpened)
        SendCommand(CMD_STOP);
    if (!bStored)
        TellPortNotStored(dwError);
    return bOpened;
}

void CTrainController::ShutDown(BOOL bTellFailure) {
    // Nothing more can be said of the state here: the session may end at
    // any moment, inside one of Init's boxes or inside this very
    // shut-down's box (which is why the flag is set before the box).
    AssertState();
    if (m_bShutDown)
        return;
    m_bShutDown = TRUE;
    m_bSuspended = FALSE;
    BOOL bClosed = ClosePort(!m_bExitHold);
    // Under EXIT=HOLD no STOP has let go of the system's sleep.
    SetThreadExecutionState(ES_CONTINUOUS);
    // A failed torque off is said, so that the user can switch the servo
    // off by hand; not at the end of the session, which a box would hold
    // up (and which may end the process under it anyway).
    // The box's own message loop delivers the recogniser's WM_APP: a phrase
    // then is dropped, as during Init's boxes.
    if (!bClosed && bTellFailure) {
        CLifecycleScope scope(&m_bInLifecycle);
        AfxMessageBox(IDS_TORQUE_OFF_FAILED, MB_OK | MB_ICONWARNING);
    }
    // Also when the session ends while a failure box of Init is up: the
    // start-up's recogniser reference goes with the speech references.
    ReleaseSpeech();
    FreeWordLists();
    // The last step: the guard ends without a word.
    ServoGuardDone();
}

CTrainController::~CTrainController() {
    ShutDown();
}
