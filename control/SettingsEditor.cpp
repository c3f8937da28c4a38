// The settings dialog's decisions on the platform's text, and its fields
// read from and stored into dired.ini.
#include "control/SettingsEditor.h"

#include <cassert>
#include <vector>

#include "control/StoreFailure.h"
#include "framework/MessageBox.h"
#include "framework/WinApp.h"
#include "res/resource.h"
#include "settings/AnsiText.h"
#include "settings/ProfileWrite.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"
#include "settings/TextEncoding.h"
#include "speech/SpeechHelpers.h"

const wchar_t kMatchWhole[] = L"WHOLE";
const wchar_t kMatchAny[] = L"ANY";

static std::u16string U16(const std::wstring& text) {
    return std::u16string(text.begin(), text.end());
}

static std::wstring Wide(const std::u16string& text) {
    return std::wstring(text.begin(), text.end());
}

std::wstring ReadSettingText(const CSettingsSnapshot& settings, const SettingKey& key,
                             bool* pbShortened) {
    if (pbShortened)
        *pbShortened = false;
    switch (key.kind) {
    case SETTING_KEYWORDS: {
        std::u16string text;
        bool bShortened = false;
        FreeWordList(settings.Words(key.id, &text, &bShortened));
        if (pbShortened)
            *pbShortened = bShortened;
        return Wide(text);
    }
    case SETTING_INT:
    case SETTING_ANGLE:
        // The number the program uses, however the file spells it: a
        // field left alone is never written back.
        return std::to_wstring(static_cast<int>(settings.Int(key.id)));
    case SETTING_MATCH:
        // As the controller takes it, so that the dialog shows the rule in
        // force: ANY (or nothing) is ANY, anything else WHOLE.
        return ParseVoiceMatch(settings.Text(key.id).c_str()) == VOICE_MATCH_WHOLE ? kMatchWhole
                                                                                   : kMatchAny;
    case SETTING_TEXT: {
        // As the program reads it: ANSI text, empty when it has none.
        std::string text;
        settings.AnsiText(key.id, &text);
        return AnsiToWide(text);
    }
    }
    assert(false);
    return std::wstring();
}

std::wstring ReadSettingText(const SettingKey& key, bool* pbShortened) {
    return ReadSettingText(TakeSettingsSnapshot(), key, pbShortened);
}

BOOL WriteSettingTexts(const SettingKey* const* ppKeys, const std::wstring* pTexts, size_t cKeys,
                       DWORD* pdwError, CSettingsSnapshot* pStored) {
    std::vector<ProfileSetting> settings;
    for (size_t i = 0; i < cKeys; i++)
        settings.push_back({ppKeys[i]->pszSection, ppKeys[i]->pszKey, pTexts[i]});
    SetLastError(ERROR_SUCCESS);
    if (WriteProfileValuesInPlace(settings.data(), settings.size(), kSettingsFile, pStored))
        return TRUE;
    *pdwError = GetLastError();
    return FALSE;
}

std::wstring WriteFailureMessage(DWORD dwError) {
    return StoreFailureMessage(IDS_SETTINGS_WRITE_FAILED, dwError);
}

// Lines named one by one up to this many, then "…".
static const size_t kNamedLines = 5;

std::wstring NonUtf8Notice() {
    return NonUtf8Notice(TakeSettingsSnapshot());
}

std::wstring NonUtf8Notice(const CSettingsSnapshot& settings) {
    const std::string& bytes = settings.FileBytes();
    const SettingsEncoding encoding = settings.Encoding();
    if (encoding != SETTINGS_UTF8 && encoding != SETTINGS_UTF8_MARK)
        return std::wstring();
    const std::vector<size_t> lines = NonUtf8Lines(bytes.data(), bytes.size());
    if (lines.empty())
        return std::wstring();
    std::wstring names;
    for (size_t i = 0; i < lines.size() && i < kNamedLines; i++) {
        if (i > 0)
            names += AfxLoadString(IDS_SETTINGS_FIELD_SEPARATOR);
        names += std::to_wstring(lines[i]);
    }
    if (lines.size() > kNamedLines)
        names += L"\x2026";
    return AfxFormatString2(IDS_SETTINGS_NOT_UTF8_LINES, names.c_str(), L"");
}

KeywordReport CheckKeywords(const std::wstring& value) {
    return CheckKeywordValue(U16(value), CharToAnsi, nullptr);
}

PhraseVerdict JudgeTypedPhrase(const std::wstring values[3], const std::wstring& phrase,
                               bool bWhole, const std::wstring& callWord) {
    // Converted exactly as a recognised phrase is, into a buffer of the
    // same size.
    char szAnsi[kPhraseBufferSize];
    ConvertToAnsi(phrase.c_str(), szAnsi, sizeof szAnsi);
    const std::u16string lists[3] = {U16(values[0]), U16(values[1]), U16(values[2])};
    VoiceRules rules;
    rules.nMatch = bWhole ? VOICE_MATCH_WHOLE : VOICE_MATCH_ANY;
    const std::u16string call = U16(callWord);
    // As the controller reads such a word from the file: no moving phrase
    // is called, and STOP's keywords act as ever.
    if (!TextToAnsi(call.data(), call.size(), &rules.callWord))
        rules.callWord.assign(1, kUnmatchableCallWord);
    return JudgePhraseByRules(lists, rules, szAnsi, CharToAnsi, nullptr, IsAnsiLeadByte);
}
