// The settings dialog.
#include "ui/SettingsDlg.h"

#include <commctrl.h>

#include <cassert>

#include "control/SettingsEditor.h"
#include "control/TrainController.h"
#include "framework/MessageBox.h"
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
    return AfxFormatString2(nID, arg1.c_str(), arg2.c_str());
}

std::wstring CommandName(int nRow) {
    return AfxLoadString(kCommandNameIDs[nRow]);
}

} // namespace

// The fields 保存 stores, each with its key of dired.ini.
const CSettingsDlg::Field CSettingsDlg::kFields[] = {
    {IDC_SETTINGS_STOP_WORDS, &kSettingKeys[SETTING_WORD_STOP], CMD_STOP},
    {IDC_SETTINGS_FORWARD_WORDS, &kSettingKeys[SETTING_WORD_FORWARD], CMD_FORWARD},
    {IDC_SETTINGS_BACKWARD_WORDS, &kSettingKeys[SETTING_WORD_BACKWARD], CMD_BACKWARD},
    {IDC_SETTINGS_STOP_ANGLE, &kSettingKeys[SETTING_ANGLE_STOP], CMD_STOP},
    {IDC_SETTINGS_FORWARD_ANGLE, &kSettingKeys[SETTING_ANGLE_FORWARD], CMD_FORWARD},
    {IDC_SETTINGS_BACKWARD_ANGLE, &kSettingKeys[SETTING_ANGLE_BACKWARD], CMD_BACKWARD},
    {IDC_SETTINGS_WHOLE, &kSettingKeys[SETTING_VOICE_MATCH], -1},
    {IDC_SETTINGS_CALL, &kSettingKeys[SETTING_VOICE_CALL], -1},
};

const CMsgMapEntry<CSettingsDlg> CSettingsDlg::kMessageMap[] = {
    {WM_COMMAND, EN_CHANGE, IDC_SETTINGS_STOP_WORDS, &CSettingsDlg::OnChangeText},
    {WM_COMMAND, EN_CHANGE, IDC_SETTINGS_FORWARD_WORDS, &CSettingsDlg::OnChangeText},
    {WM_COMMAND, EN_CHANGE, IDC_SETTINGS_BACKWARD_WORDS, &CSettingsDlg::OnChangeText},
    {WM_COMMAND, EN_CHANGE, IDC_SETTINGS_PHRASE, &CSettingsDlg::OnChangeText},
    {WM_COMMAND, BN_CLICKED, IDC_SETTINGS_STOP_TRY, &CSettingsDlg::OnTryStop},
    {WM_COMMAND, BN_CLICKED, IDC_SETTINGS_FORWARD_TRY, &CSettingsDlg::OnTryForward},
    {WM_COMMAND, BN_CLICKED, IDC_SETTINGS_BACKWARD_TRY, &CSettingsDlg::OnTryBackward},
    {WM_COMMAND, BN_CLICKED, IDC_SETTINGS_WHOLE, &CSettingsDlg::OnChangeText},
    {WM_COMMAND, EN_CHANGE, IDC_SETTINGS_CALL, &CSettingsDlg::OnChangeText},
    {WM_COMMAND, BN_CLICKED, IDC_SETTINGS_RECOMMENDED, &CSettingsDlg::OnRecommended},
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

std::wstring CSettingsDlg::FieldText(size_t i) const {
    const Field& f = kFields[i];
    if (f.pKey->kind == SETTING_MATCH)
        return IsDlgButtonChecked(m_hWnd, f.nID) == BST_CHECKED ? kMatchWhole : kMatchAny;
    return ItemText(f.nID);
}

void CSettingsDlg::SetFieldText(size_t i, const std::wstring& text) {
    const Field& f = kFields[i];
    if (f.pKey->kind == SETTING_MATCH)
        CheckDlgButton(m_hWnd, f.nID, text == kMatchWhole ? BST_CHECKED : BST_UNCHECKED);
    else
        SetDlgItemTextW(m_hWnd, f.nID, text.c_str());
}

BOOL CSettingsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    for (int i = 0; i < 3; i++) {
        // The range first: a position set before it would be clamped to
        // the default range.  The text is set directly, so that an angle
        // from the file outside the range shows as it is.
        SendDlgItemMessageW(m_hWnd, kSpinIDs[i], UDM_SETRANGE32,
                            static_cast<WPARAM>(kMinServoAngle), kMaxServoAngle);
        // No cap on what a keyword field holds beyond the system's own, so
        // that a long list is shown, and typed, whole.
        SendDlgItemMessageW(m_hWnd, kWordsIDs[i], EM_SETLIMITTEXT, 0, 0);
    }
    // What the file says now, not what the program read at its start: the
    // user may have edited it since, and an unchanged field is never
    // written back, so it may hold what the dialog could not store.
    // One reading of the file for every field and the notice.
    const CSettingsSnapshot settings = TakeSettingsSnapshot();
    bool abShortened[3] = {false, false, false};
    const size_t cFields = sizeof kFields / sizeof kFields[0];
    m_fileTexts.assign(cFields, std::wstring());
    m_shownTexts.assign(cFields, std::wstring());
    for (size_t i = 0; i < cFields; i++) {
        const Field& f = kFields[i];
        bool bShortened = false;
        m_fileTexts[i] = ReadSettingText(settings, *f.pKey, &bShortened);
        if (f.pKey->kind == SETTING_KEYWORDS)
            abShortened[f.nRow] = bShortened;
        SetFieldText(i, m_fileTexts[i]);
        // Read back, since a control may hold a text otherwise than it was
        // given (it ends at a NUL, for one).
        m_shownTexts[i] = FieldText(i);
    }
    ShowShortened(abShortened, settings);
    m_servoMark = m_pController->MarkPosition();
    OnChangeText();
    // From now until the dialog goes, phrases come here.
    m_pController->SetPhraseTester(m_hWnd);
    return TRUE;
}

void CSettingsDlg::ShowShortened(const bool abShortened[3], const CSettingsSnapshot& settings) {
    std::wstring names;
    for (int i = 0; i < 3; i++) {
        if (!abShortened[i])
            continue;
        if (!names.empty())
            names += AfxLoadString(IDS_SETTINGS_FIELD_SEPARATOR);
        names += CommandName(i);
    }
    std::wstring text = names.empty() ? std::wstring() : Format(IDS_SETTINGS_SHORTENED, names);
    // The same notice names the lines of a UTF-8 file that are not UTF-8.
    const std::wstring notUtf8 = NonUtf8Notice(settings);
    text += (text.empty() || notUtf8.empty() ? L"" : L" ") + notUtf8;
    SetDlgItemTextW(m_hWnd, IDC_SETTINGS_SHORTENED, text.c_str());
}

BOOL CSettingsDlg::DestroyWindow() {
    if (m_pController)
        m_pController->SetPhraseTester(nullptr);
    return CDialog::DestroyWindow();
}

void CSettingsDlg::OnChangeText() {
    const std::wstring values[3] = {ItemText(kWordsIDs[0]), ItemText(kWordsIDs[1]),
                                    ItemText(kWordsIDs[2])};
    // By the rules as they stand here, as they will be once stored.
    const std::wstring callWord = ItemText(IDC_SETTINGS_CALL);
    PhraseVerdict verdict =
        JudgeTypedPhrase(values, ItemText(IDC_SETTINGS_PHRASE),
                         IsDlgButtonChecked(m_hWnd, IDC_SETTINGS_WHOLE) == BST_CHECKED, callWord);
    std::wstring text;
    if (verdict.bMatched)
        text = Format(IDS_SETTINGS_VERDICT, CommandName(verdict.nCommand),
                      AnsiToWide(verdict.keyword));
    else if (verdict.nHold == VOICE_HELD_BY_CALL_WORD)
        text = Format(IDS_SETTINGS_HELD_BY_CALL, callWord, CommandName(verdict.nCommand));
    else
        text = AfxLoadString(IDS_SETTINGS_NO_MATCH);
    SetDlgItemTextW(m_hWnd, IDC_SETTINGS_VERDICT, text.c_str());
}

void CSettingsDlg::OnRecommended() {
    // Only the fields: nothing is stored until 保存, and キャンセル leaves
    // the file as it was.
    for (int i = 0; i < 3; i++) {
        const std::u16string words = kRecommendedKeywords[i];
        SetDlgItemTextW(m_hWnd, kWordsIDs[i], std::wstring(words.begin(), words.end()).c_str());
    }
    CheckDlgButton(m_hWnd, IDC_SETTINGS_WHOLE, BST_CHECKED);
    SetDlgItemTextW(m_hWnd, IDC_SETTINGS_CALL, L"");
    OnChangeText();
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
        Refuse(kWordsIDs[nRow], Format(IDS_SETTINGS_KEYWORDS_LONG, name));
        return FALSE;
    case KEYWORDS_EDGE_BLANK:
        Refuse(kWordsIDs[nRow], Format(IDS_SETTINGS_KEYWORD_EDGE, name));
        return FALSE;
    }
    if (AsksAboutEmptyKeyword(report, nRow)) {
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

BOOL CSettingsDlg::StoredText(size_t i, std::wstring* pText) {
    const Field& f = kFields[i];
    switch (f.pKey->kind) {
    case SETTING_KEYWORDS:
        if (!CheckRowKeywords(f.nRow))
            return FALSE;
        *pText = ItemText(f.nID);
        return TRUE;
    case SETTING_MATCH:
        *pText = FieldText(i);
        return TRUE;
    case SETTING_TEXT:
        // The call word: what a keyword could not hold, it cannot either.
        if (CheckKeywords(ItemText(f.nID)).check != KEYWORDS_OK) {
            Refuse(f.nID, AfxLoadString(IDS_SETTINGS_CALL_INVALID));
            return FALSE;
        }
        *pText = ItemText(f.nID);
        return TRUE;
    case SETTING_ANGLE: {
        // Stored as plain decimal, however it was typed ("+7", " 7").
        int nAngle;
        if (!ReadAngle(f.nRow, &nAngle))
            return FALSE;
        *pText = std::to_wstring(nAngle);
        return TRUE;
    }
    case SETTING_INT:
        break; // no field of the dialog edits one
    }
    assert(false);
    return FALSE;
}

std::wstring CSettingsDlg::FieldName(const Field& f) {
    switch (f.pKey->kind) {
    case SETTING_KEYWORDS:
        return Format(IDS_SETTINGS_FIELD_KEYWORDS, CommandName(f.nRow));
    case SETTING_ANGLE:
        return Format(IDS_SETTINGS_FIELD_ANGLE, CommandName(f.nRow));
    case SETTING_MATCH:
        return AfxLoadString(IDS_SETTINGS_FIELD_MATCH);
    case SETTING_TEXT:
        return AfxLoadString(IDS_SETTINGS_FIELD_CALL);
    case SETTING_INT:
        break; // no field of the dialog edits one
    }
    assert(false);
    return std::wstring();
}

BOOL CSettingsDlg::AgreeToOverwrite(const std::vector<size_t>& changed,
                                    const CSettingsSnapshot& now) {
    std::wstring names;
    for (size_t i : changed) {
        const Field& f = kFields[i];
        if (ReadSettingText(now, *f.pKey) == m_fileTexts[i])
            continue;
        if (!names.empty())
            names += AfxLoadString(IDS_SETTINGS_FIELD_SEPARATOR);
        names += FieldName(f);
    }
    if (names.empty())
        return TRUE;
    return MessageBoxW(m_hWnd, Format(IDS_SETTINGS_CONFLICT, names).c_str(),
                       AfxLoadString(IDS_SETTINGS_CAPTION).c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

BOOL CSettingsDlg::AgreeToAngleFromFile(std::vector<bool>* pabChanged,
                                        std::vector<std::wstring>* pStored,
                                        const CSettingsSnapshot& now) {
    const int nRow = m_pController->CommandToReturnTo(m_servoMark);
    if (nRow < 0)
        return TRUE; // a tried angle: its very packet, as the dialog tried it
    size_t iField = 0;
    while (kFields[iField].pKey != &AngleSettingOf(nRow))
        iField++;
    if ((*pabChanged)[iField])
        return TRUE; // the user's own angle, which the field shows
    const std::wstring shown = m_shownTexts[iField];
    const std::wstring inFile = ReadSettingText(now, AngleSettingOf(nRow));
    if (inFile == shown)
        return TRUE;
    // %1 the command, %2 the angle shown, %3 the file's.
    std::wstring question = Format(IDS_SETTINGS_ANGLE_ELSEWHERE, CommandName(nRow), shown);
    for (size_t at = question.find(L"%3"); at != std::wstring::npos; at = question.find(L"%3", at))
        question.replace(at, 2, inFile);
    // いいえ by default: the servo stays at the angle the user saw.
    const int nAnswer =
        MessageBoxW(m_hWnd, question.c_str(), AfxLoadString(IDS_SETTINGS_CAPTION).c_str(),
                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    if (nAnswer != IDYES) {
        (*pabChanged)[iField] = true;
        (*pStored)[iField] = shown;
    }
    return TRUE;
}

void CSettingsDlg::OnOK() {
    // Only the fields the user changed: the others keep whatever the file
    // holds now, also what another program wrote there meanwhile.  The
    // angles are checked first, then the keywords, in row order, then the
    // voice rules.
    const size_t cFields = m_shownTexts.size();
    assert(cFields == sizeof kFields / sizeof kFields[0] && m_fileTexts.size() == cFields);
    std::vector<std::wstring> stored(cFields);
    std::vector<bool> abChanged(cFields, false);
    for (SettingKind kind : {SETTING_ANGLE, SETTING_KEYWORDS, SETTING_MATCH, SETTING_TEXT}) {
        for (size_t i = 0; i < cFields; i++) {
            if (kFields[i].pKey->kind != kind || FieldText(i) == m_shownTexts[i])
                continue;
            if (!StoredText(i, &stored[i]))
                return;
            abChanged[i] = true;
        }
    }
    // Stored in the fields' order, which is the order new keys take in
    // the file.
    std::vector<size_t> changed;
    std::vector<std::wstring> texts;
    std::vector<const SettingKey*> keys;
    auto listChanged = [&] {
        changed.clear();
        texts.clear();
        keys.clear();
        for (size_t i = 0; i < cFields; i++) {
            if (!abChanged[i])
                continue;
            changed.push_back(i);
            texts.push_back(stored[i]);
            keys.push_back(kFields[i].pKey);
        }
    };
    listChanged();
    // The file as it is now, read once, to compare with what the dialog
    // showed.
    CSettingsSnapshot settings = TakeSettingsSnapshot();
    if (!AgreeToOverwrite(changed, settings))
        return;
    // Asked after the conflict question, which is about the user's own
    // edits; an angle kept on いいえ joins the fields to store.
    AgreeToAngleFromFile(&abChanged, &stored, settings);
    listChanged();
    DWORD dwError = ERROR_SUCCESS;
    // A save leaves the file it checked in `settings`; with nothing to
    // save, the file is as just read.
    if (!changed.empty() &&
        !WriteSettingTexts(keys.data(), texts.data(), keys.size(), &dwError, &settings)) {
        // Nothing was stored and nothing changed: the fields stay for
        // another try (the file may be read-only, the stick pulled).
        MessageBoxW(m_hWnd, WriteFailureMessage(dwError).c_str(),
                    AfxLoadString(IDS_SETTINGS_CAPTION).c_str(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // What the file says now, the other program's edits included.
    m_pController->ReloadSettings(settings);
    m_pController->ReturnToMark(m_servoMark);
    EndDialog(IDOK);
}

void CSettingsDlg::OnCancel() {
    m_pController->ReturnToMark(m_servoMark);
    EndDialog(IDCANCEL);
}
