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

const SettingKey kKeywordSettings[3] = {
    {"WORD", "STOP", SETTING_KEYWORDS, kDefaultStopWord},
    {"WORD", "FORWARD", SETTING_KEYWORDS, kDefaultForwardWord},
    {"WORD", "BACKWARD", SETTING_KEYWORDS, kDefaultBackwardWord},
};

const SettingKey kAngleSettings[3] = {
    {"CONTROL", "STOP", SETTING_ANGLE, nullptr},
    {"CONTROL", "FORWARD", SETTING_ANGLE, nullptr},
    {"CONTROL", "BACKWARD", SETTING_ANGLE, nullptr},
};

const SettingKey kMatchSetting = {"VOICE", "MATCH", SETTING_MATCH, "ANY"};
const SettingKey kCallSetting = {"VOICE", "CALL", SETTING_TEXT, ""};
const wchar_t kMatchWhole[] = L"WHOLE";
const wchar_t kMatchAny[] = L"ANY";

static std::u16string U16(const std::wstring& text) {
    return std::u16string(text.begin(), text.end());
}

std::wstring ReadSettingText(const SettingKey& key, bool* pbShortened) {
    if (pbShortened)
        *pbShortened = false;
    switch (key.kind) {
    case SETTING_KEYWORDS: {
        assert(key.pszDefault);
        WordSetting setting;
        FreeWordList(ReadWordSetting(key.pszKey, key.pszDefault, &setting));
        if (pbShortened)
            *pbShortened = setting.bShortened;
        return setting.text;
    }
    case SETTING_ANGLE:
        // The number the program turns the servo to, however the file
        // spells it: a field left alone is never written back.
        return std::to_wstring(static_cast<int>(ReadSettingsInt(key.pszSection, key.pszKey, 0)));
    case SETTING_MATCH: {
        // As the controller takes it, so that the dialog shows the rule in
        // force: ANY (or nothing) is ANY, anything else WHOLE.
        const std::u16string text =
            ReadSettingsUnicodeText(key.pszSection, key.pszKey, key.pszDefault);
        return ParseVoiceMatch(text.c_str()) == VOICE_MATCH_WHOLE ? kMatchWhole : kMatchAny;
    }
    case SETTING_TEXT: {
        std::string text;
        ReadSettingsText(key.pszSection, key.pszKey, key.pszDefault, &text);
        return AnsiToWide(text);
    }
    }
    assert(false);
    return std::wstring();
}

BOOL WriteSettingTexts(const SettingKey* const* ppKeys, const std::wstring* pTexts, size_t cKeys,
                       DWORD* pdwError) {
    std::vector<ProfileSetting> settings;
    for (size_t i = 0; i < cKeys; i++)
        settings.push_back({ppKeys[i]->pszSection, ppKeys[i]->pszKey, pTexts[i]});
    SetLastError(ERROR_SUCCESS);
    if (WriteProfileValuesInPlace(settings.data(), settings.size(), kSettingsFile))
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
    std::string bytes;
    if (!ReadProfileFile(kSettingsFile, &bytes))
        return std::wstring();
    const SettingsEncoding encoding = DetectSettingsEncoding(bytes.data(), bytes.size());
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
