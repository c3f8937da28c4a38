// The settings dialog.
#include "ui/SettingsDlg.h"

#include <commctrl.h>

#include "control/SettingsEditor.h"
#include "control/TrainController.h"
#include "framework/WinApp.h"
#include "res/resource.h"

namespace {

const int kWordsIDs[] = {IDC_SETTINGS_STOP_WORDS, IDC_SETTINGS_FORWARD_WORDS,
                         IDC_SETTINGS_BACKWARD_WORDS};
const int kAngleIDs[] = {IDC_SETTINGS_STOP_ANGLE, IDC_SETTINGS_FORWARD_ANGLE,
                         IDC_SETTINGS_BACKWARD_ANGLE};
const int kSpinIDs[] = {IDC_SETTINGS_STOP_SPIN, IDC_SETTINGS_FORWARD_SPIN,
                        IDC_SETTINGS_BACKWARD_SPIN};
const UINT kCommandNameIDs[] = {IDS_COMMAND_STOP, IDS_COMMAND_FORWARD, IDS_COMMAND_BACKWARD};

// A message of the string table with %1 and %2 replaced.
std::wstring Format(UINT nID, const std::wstring& arg1, const std::wstring& arg2 = L"") {
    std::wstring text = AfxLoadString(nID);
    std::wstring out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == L'%' && i + 1 < text.size() &&
            (text[i + 1] == L'1' || text[i + 1] == L'2')) {
            out += text[i + 1] == L'1' ? arg1 : arg2;
            i++;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::wstring CommandName(int nRow) {
    return AfxLoadString(kCommandNameIDs[nRow]);
}

} // namespace

const CMsgMapEntry<CSettingsDlg> CSettingsDlg::kMessageMap[] = {
    {WM_COMMAND, EN_CHANGE, IDC_SETTINGS_STOP_WORDS, &CSettingsDlg::OnChangeText},
    {WM_COMMAND, EN_CHANGE, IDC_SETTINGS_FORWARD_WORDS, &CSettingsDlg::OnChangeText},
    {WM_COMMAND, EN_CHANGE, IDC_SETTINGS_BACKWARD_WORDS, &CSettingsDlg::OnChangeText},
    {WM_COMMAND, EN_CHANGE, IDC_SETTINGS_PHRASE, &CSettingsDlg::OnChangeText},
    {WM_COMMAND, BN_CLICKED, IDC_SETTINGS_STOP_TRY, &CSettingsDlg::OnTryStop},
    {WM_COMMAND, BN_CLICKED, IDC_SETTINGS_FORWARD_TRY, &CSettingsDlg::OnTryForward},
    {WM_COMMAND, BN_CLICKED, IDC_SETTINGS_BACKWARD_TRY, &CSettingsDlg::OnTryBackward},
};

CSettingsDlg::CSettingsDlg(CTrainController* pController, CWnd* pParent)
    : CDialog(IDD_SETTINGS, pParent), m_pController(pController) {}

BOOL CSettingsDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    return DispatchMessageMap(this, kMessageMap, message, wParam, lParam, pResult) ||
           CDialog::OnWndMsg(message, wParam, lParam, pResult);
}

std::wstring CSettingsDlg::ItemText(int nID) const {
    HWND hItem = GetDlgItem(m_hWnd, nID);
    int c = GetWindowTextLengthW(hItem);
    std::wstring text(static_cast<size_t>(c) + 1, L'\0');
    c = GetWindowTextW(hItem, &text[0], c + 1);
    text.resize(static_cast<size_t>(c > 0 ? c : 0));
    return text;
}

BOOL CSettingsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // What the program uses now: the lists as read (after the encoding
    // rules), the angles the packets were built from.
    char** const lists[] = {m_pController->m_ppStopWords, m_pController->m_ppForwardWords,
                            m_pController->m_ppBackwardWords};
    for (int i = 0; i < 3; i++) {
        SetDlgItemTextW(m_hWnd, kWordsIDs[i], AnsiToWide(JoinWordList(lists[i])).c_str());
        // The range first: a position set before it would be clamped to
        // the default range.  The text is set directly, so that an angle
        // from the file outside the range shows as it is.
        SendDlgItemMessageW(m_hWnd, kSpinIDs[i], UDM_SETRANGE32,
                            static_cast<WPARAM>(kMinServoAngle), kMaxServoAngle);
        SetDlgItemTextW(m_hWnd, kAngleIDs[i], std::to_wstring(m_pController->GetAngle(i)).c_str());
    }
    m_nServoAngle = m_pController->GetAngle(m_pController->m_nCommand);
    OnChangeText();
    // From now until the dialog goes, phrases come here.
    m_pController->SetPhraseTester(m_hWnd);
    return TRUE;
}

BOOL CSettingsDlg::DestroyWindow() {
    if (m_pController)
        m_pController->SetPhraseTester(nullptr);
    return CDialog::DestroyWindow();
}

void CSettingsDlg::OnChangeText() {
    const std::wstring values[3] = {ItemText(kWordsIDs[0]), ItemText(kWordsIDs[1]),
                                    ItemText(kWordsIDs[2])};
    PhraseVerdict verdict = JudgeTypedPhrase(values, ItemText(IDC_SETTINGS_PHRASE));
    std::wstring text = verdict.bMatched
                            ? Format(IDS_SETTINGS_VERDICT, CommandName(verdict.nCommand),
                                     AnsiToWide(verdict.keyword))
                            : AfxLoadString(IDS_SETTINGS_NO_MATCH);
    SetDlgItemTextW(m_hWnd, IDC_SETTINGS_VERDICT, text.c_str());
}

void CSettingsDlg::Refuse(int nFieldID, const std::wstring& text) {
    // The box is owned by this dialog and comes up over it; the field is
    // ready to be typed over once it is gone.
    MessageBoxW(m_hWnd, text.c_str(), AfxLoadString(IDS_SETTINGS_CAPTION).c_str(),
                MB_OK | MB_ICONEXCLAMATION);
    HWND hField = GetDlgItem(m_hWnd, nFieldID);
    SetFocus(hField);
    SendMessageW(hField, EM_SETSEL, 0, -1);
}

BOOL CSettingsDlg::ReadAngle(int nRow, int* pnAngle) {
    std::wstring text = ItemText(kAngleIDs[nRow]);
    if (ParseAngleText(std::u16string(text.begin(), text.end()), pnAngle) == ANGLE_OK)
        return TRUE;
    Refuse(kAngleIDs[nRow], Format(IDS_SETTINGS_ANGLE_INVALID, CommandName(nRow)));
    return FALSE;
}

void CSettingsDlg::TryRow(int nRow) {
    int nAngle;
    if (!ReadAngle(nRow, &nAngle))
        return;
    m_pController->TryAngle(nAngle);
    m_nServoAngle = nAngle;
}

void CSettingsDlg::OnTryStop() {
    TryRow(CMD_STOP);
}

void CSettingsDlg::OnTryForward() {
    TryRow(CMD_FORWARD);
}

void CSettingsDlg::OnTryBackward() {
    TryRow(CMD_BACKWARD);
}

BOOL CSettingsDlg::CheckRowKeywords(int nRow) {
    KeywordReport report = CheckKeywords(ItemText(kWordsIDs[nRow]));
    const std::wstring name = CommandName(nRow);
    switch (report.check) {
    case KEYWORDS_OK:
        break;
    case KEYWORDS_CONTROL_CHAR:
        Refuse(kWordsIDs[nRow], Format(IDS_SETTINGS_KEYWORD_CONTROL, name));
        return FALSE;
    case KEYWORDS_NO_ANSI_FORM:
        Refuse(kWordsIDs[nRow],
               Format(IDS_SETTINGS_KEYWORD_NO_ANSI, name,
                      std::wstring(report.badKeyword.begin(), report.badKeyword.end())));
        return FALSE;
    case KEYWORDS_TOO_LONG:
        Refuse(kWordsIDs[nRow],
               Format(IDS_SETTINGS_KEYWORDS_LONG, name, std::to_wstring(report.ansi.size())));
        return FALSE;
    case KEYWORDS_EDGE_BLANK:
        Refuse(kWordsIDs[nRow], Format(IDS_SETTINGS_KEYWORD_EDGE, name));
        return FALSE;
    }
    if (report.bHasEmptyKeyword) {
        int nAnswer = MessageBoxW(m_hWnd, Format(IDS_SETTINGS_KEYWORD_EMPTY, name).c_str(),
                                  AfxLoadString(IDS_SETTINGS_CAPTION).c_str(),
                                  MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
        if (nAnswer != IDYES) {
            SetFocus(GetDlgItem(m_hWnd, kWordsIDs[nRow]));
            return FALSE;
        }
    }
    return TRUE;
}

void CSettingsDlg::OnOK() {
    int anAngles[3];
    for (int i = 0; i < 3; i++) {
        if (!ReadAngle(i, &anAngles[i]))
            return;
    }
    for (int i = 0; i < 3; i++) {
        if (!CheckRowKeywords(i))
            return;
    }
    const std::wstring keywords[3] = {ItemText(kWordsIDs[0]), ItemText(kWordsIDs[1]),
                                      ItemText(kWordsIDs[2])};
    if (!WriteSettings(keywords, anAngles)) {
        // Nothing was stored and nothing changed: the fields stay for
        // another try (the file may be read-only, the stick pulled).
        MessageBoxW(m_hWnd, AfxLoadString(IDS_SETTINGS_WRITE_FAILED).c_str(),
                    AfxLoadString(IDS_SETTINGS_CAPTION).c_str(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_pController->ReloadSettings();
    ReturnServo();
    EndDialog(IDOK);
}

void CSettingsDlg::OnCancel() {
    ReturnServo();
    EndDialog(IDCANCEL);
}

void CSettingsDlg::ReturnServo() {
    // The command in force stays; only its angle may be new.  Sent only
    // when the servo is not already there: nothing moves for a dialog
    // opened and closed, or saved with the same angle.
    if (m_nServoAngle != m_pController->GetAngle(m_pController->m_nCommand))
        m_pController->SendCommand(m_pController->m_nCommand);
    m_nServoAngle = m_pController->GetAngle(m_pController->m_nCommand);
}
