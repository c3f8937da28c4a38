// The settings dialog's decisions on the platform's text.
#include "control/SettingsEditor.h"

#include "settings/ProfileWrite.h"
#include "settings/Settings.h"

static std::u16string U16(const std::wstring& text) {
    return std::u16string(text.begin(), text.end());
}

KeywordReport CheckKeywords(const std::wstring& value) {
    return CheckKeywordValue(U16(value), CharToAnsi, nullptr);
}

PhraseVerdict JudgeTypedPhrase(const std::wstring values[3], const std::wstring& phrase) {
    // As a recognised phrase is converted: the code page's own choices for
    // what it cannot hold.
    std::string ansi;
    int cb = WideCharToMultiByte(CP_ACP, 0, phrase.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (cb > 0) {
        ansi.resize(static_cast<size_t>(cb));
        WideCharToMultiByte(CP_ACP, 0, phrase.c_str(), -1, &ansi[0], cb, nullptr, nullptr);
        ansi.resize(static_cast<size_t>(cb - 1));
    }
    const std::u16string lists[3] = {U16(values[0]), U16(values[1]), U16(values[2])};
    return JudgePhrase(lists, ansi.c_str(), CharToAnsi, nullptr);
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

std::wstring AnsiToWide(const std::string& text) {
    int c = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (c <= 0)
        return std::wstring();
    std::wstring out(static_cast<size_t>(c), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &out[0], c);
    out.resize(static_cast<size_t>(c - 1));
    return out;
}
