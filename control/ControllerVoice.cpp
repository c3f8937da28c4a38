// The controller's voice state: the [VOICE] rules, the listening switch and
// the status line that says what voice is doing.
//
//   [VOICE] MATCH=ANY|WHOLE  how a phrase must hold a keyword (VoiceRules.h);
//                            anything but ANY reads as WHOLE
//   [VOICE] CALL=word        the word a phrase must begin with; empty: none
//   [VOICE] LISTEN=1|0       the listening switch, stored when it is clicked
#include "control/TrainController.h"

#include <cassert>
#include <cstdio>
#include <string>

#include "control/StoreFailure.h"
#include "framework/MessageBox.h"
#include "framework/WinApp.h"
#include "res/resource.h"
#include "settings/ProfileWrite.h"
#include "settings/Settings.h"
#include "settings/SettingsFolder.h"

// One text per status, in the statuses' order.
static const UINT kVoiceStatusText[] = {
    IDS_VOICE_READY,         IDS_VOICE_PAUSED,      IDS_VOICE_HEARING,      IDS_VOICE_NOT_HEARD,
    IDS_VOICE_INPUT_ENDED,   IDS_VOICE_INPUT_TAKEN, IDS_VOICE_NO_SIGNAL,    IDS_VOICE_NO_RUNTIME,
    IDS_VOICE_NO_RECOGNIZER, IDS_VOICE_NO_AUDIO,    IDS_VOICE_NO_CODE_PAGE, IDS_VOICE_START_ERROR,
};
static_assert(sizeof kVoiceStatusText / sizeof kVoiceStatusText[0] == VOICE_STATUS_COUNT);

void CTrainController::LoadVoiceRules(const CSettingsSnapshot& settings) {
    // Read as text of its own, not as ANSI bytes: a value the code page
    // cannot hold must still read as the stricter rule.
    m_voiceRules.nMatch = ParseVoiceMatch(settings.Text(SETTING_VOICE_MATCH).c_str());
    if (!settings.AnsiText(SETTING_VOICE_CALL, &m_voiceRules.callWord))
        m_voiceRules.callWord.assign(1, kUnmatchableCallWord);
}

void CTrainController::ShowVoiceStatus(VoiceStatus nStatus, HRESULT hrStart) {
    assert(nStatus >= 0 && nStatus < VOICE_STATUS_COUNT);
    // A failed start is never left, so its code is given only once.
    assert(nStatus != VOICE_START_ERROR || FAILED(hrStart));
    m_nVoiceStatus = nStatus;
    // The code as Windows' own error texts write it, for the one status
    // that has it.
    wchar_t szCode[16] = L"";
    if (nStatus == VOICE_START_ERROR)
        swprintf(szCode, 16, L"%08lX", static_cast<unsigned long>(hrStart));
    std::wstring text = AfxFormatString2(kVoiceStatusText[nStatus], szCode, nullptr);
    SetDlgItemTextW(m_hWndDlg, IDC_VOICE_READY, text.c_str());
}

// The template's status text is only as wide as its first text.  The
// reasons and "聞き取れませんでした" need more, so it is stretched to the
// result box's right edge, which it stands above with the same left edge
// and nothing beside it; its place and height stay as the template has them.
static void WidenStatus(HWND hWndDlg) {
    HWND hStatus = GetDlgItem(hWndDlg, IDC_VOICE_READY);
    HWND hResult = GetDlgItem(hWndDlg, IDC_RESULT);
    RECT rcStatus, rcResult;
    if (!hStatus || !hResult || !GetWindowRect(hStatus, &rcStatus) ||
        !GetWindowRect(hResult, &rcResult) || rcResult.right <= rcStatus.right)
        return;
    SetWindowPos(hStatus, nullptr, 0, 0, rcResult.right - rcStatus.left,
                 rcStatus.bottom - rcStatus.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CTrainController::ShowSpeechStart(const SpeechStart& start,
                                       const CSettingsSnapshot& settings) {
    // The template creates the result box and the switch disabled and the
    // status hidden.  The status shows either way from now on: when voice
    // cannot work, it says why.
    if (SUCCEEDED(start.hr)) {
        m_bListening = settings.Int(SETTING_VOICE_LISTEN) != 0;
        EnableWindow(GetDlgItem(m_hWndDlg, IDC_RESULT), TRUE);
        SendDlgItemMessageW(m_hWndDlg, IDC_LISTEN, BM_SETCHECK,
                            m_bListening ? BST_CHECKED : BST_UNCHECKED, 0);
        EnableWindow(GetDlgItem(m_hWndDlg, IDC_LISTEN), TRUE);
        ShowVoiceStatus(IdleVoiceStatus(m_bListening));
    } else {
        ShowVoiceStatus(
            StartFailureStatus(start.nStep, static_cast<uint32_t>(start.hr), start.bAudio),
            start.hr);
    }
    WidenStatus(m_hWndDlg);
    ShowWindow(GetDlgItem(m_hWndDlg, IDC_VOICE_READY), SW_SHOW);
}

void CTrainController::FollowSpeechEvent(int nEventId, uint32_t nDetail) {
    VoiceStatus nStatus = VoiceStatusAfterEvent(m_nVoiceStatus, nEventId, m_bListening, nDetail);
    if (nStatus != m_nVoiceStatus)
        ShowVoiceStatus(nStatus);
}

BOOL CTrainController::SetListening(BOOL bListening) {
    // Without dictation the switch is disabled; nothing to switch.
    if (!IsDictatingStatus(m_nVoiceStatus) || m_bShutDown)
        return FALSE;
    m_bListening = bListening ? TRUE : FALSE;
    // A microphone that is gone stays said: the switch brings no sound.
    ShowVoiceStatus(VoiceStatusAfterSwitch(m_nVoiceStatus, m_bListening));

    // The switch acts at once either way; only the next start would not
    // know of it when the store fails.
    const SettingKey& key = SettingKeyOf(SETTING_VOICE_LISTEN);
    if (WriteProfileValueInPlace(key.pszSection, key.pszKey, m_bListening ? "1" : "0",
                                 kSettingsFile))
        return TRUE;
    DWORD dwError = GetLastError();
    if (dwError == kErrorSettingsInWindowsFolder)
        return FALSE; // start-up said that nothing is stored here
    AfxMessageBox(StoreFailureMessage(IDS_LISTEN_NOT_STORED, dwError).c_str(), MB_OK);
    return FALSE;
}

BOOL CTrainController::IsListening() const {
    return m_bListening;
}

const VoiceRules& CTrainController::GetVoiceRules() const {
    return m_voiceRules;
}
