// The settings dialog's decisions on the platform's text.
#include "control/SettingsEditor.h"

#include "settings/ProfileWrite.h"
#include "settings/Settings.h"
#include "speech/SpeechHelpers.h"

static std::u16string U16(const std::wstring& text) {
    return std::u16string(text.begin(), text.end());
}

KeywordReport CheckKeywords(const std::wstring& value) {
    return CheckKeywordValue(U16(value), CharToAnsi, nullptr);
}

PhraseVerdict JudgeTypedPhrase(const std::wstring values[3], const std::wstring& phrase) {
    // Converted exactly as a recognised phrase is, into a buffer of the
    // same size.
    char szAnsi[kPhraseBufferSize];
    ConvertToAnsi(phrase.c_str(), szAnsi, sizeof szAnsi);
    const std::u16string lists[3] = {U16(values[0]), U16(values[1]), U16(values[2])};
    return JudgePhrase(lists, szAnsi, CharToAnsi, nullptr);
}

BOOL WriteSettings(const std::wstring keywords[3], const int angles[3]) {
    static const char* const kKeys[] = {"STOP", "FORWARD", "BACKWARD"};
    ProfileSetting settings[6];
    for (int i = 0; i < 3; i++) {
        settings[i] = {"WORD", kKeys[i], keywords[i]};
        settings[3 + i] = {"CONTROL", kKeys[i], std::to_wstring(angles[i])};
    }
    return WriteProfileValuesInPlace(settings, 6, kSettingsFile);
}
