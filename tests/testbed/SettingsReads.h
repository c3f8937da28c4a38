// Single settings read the way the program reads them, for the tests that
// look at one key of dired.ini after doing something to it: each call takes
// a snapshot of the file of its own (one reading per call).  The program
// itself takes one snapshot and asks it every key (settings/Settings.h);
// these live here so that it carries none of them.  The defaults are ANSI
// text, as a test writes them.
#pragma once

#include <string>

#include "settings/AnsiText.h"
#include "settings/Settings.h"
#include "settings/SettingsSnapshot.h"

namespace settings_reads_detail {
inline std::u16string AnsiToUtf16(const char* pszText) {
    const std::wstring wide = AnsiToWide(pszText);
    return std::u16string(wide.begin(), wide.end());
}
} // namespace settings_reads_detail

// A keyword value as the settings dialog shows it.
struct WordSetting {
    // The whole value as the file holds it (the default when the key is
    // missing), before any cut and with every keyword, also those the
    // program cannot use.
    std::wstring text;
    // The list built from it lost keywords to the 511-byte cut.
    bool bShortened = false;
};

// The keyword list of `pszKey` in section WORD, or of `pszDefault` when
// the key is missing (CSettingsSnapshot::Words), and, when `pSetting` is
// given, the value it was built from.  The caller frees the list.
inline char** ReadWordSetting(const char* pszKey, const char* pszDefault, WordSetting* pSetting) {
    std::u16string text;
    bool bShortened = false;
    char** ppWords = TakeSettingsSnapshot().Words(
        pszKey, settings_reads_detail::AnsiToUtf16(pszDefault).c_str(), &text, &bShortened);
    if (pSetting) {
        pSetting->text.assign(text.begin(), text.end());
        pSetting->bShortened = bShortened;
    }
    return ppWords;
}

inline void LoadWordList(char*** pppWords, const char* pszKey, const char* pszDefault) {
    *pppWords = ReadWordSetting(pszKey, pszDefault, nullptr);
}

// The text of `pszKey` in `pszSection` in the ANSI code page, or
// `pszDefault` when the key is missing.  False, with `pOut` empty, when a
// UTF file's value has a character the ANSI code page has no form of.
inline bool ReadSettingsText(const char* pszSection, const char* pszKey, const char* pszDefault,
                             std::string* pOut) {
    return TakeSettingsSnapshot().AnsiText(
        pszSection, pszKey, settings_reads_detail::AnsiToUtf16(pszDefault).c_str(), pOut);
}

// The text of `pszKey` in `pszSection` as UTF-16, or `pszDefault` (ANSI)
// when the key is missing.
inline std::u16string ReadSettingsUnicodeText(const char* pszSection, const char* pszKey,
                                              const char* pszDefault) {
    return TakeSettingsSnapshot().Text(pszSection, pszKey,
                                       settings_reads_detail::AnsiToUtf16(pszDefault).c_str());
}

// An integer of the file, as the profile functions make it.
inline unsigned int ReadSettingsInt(const char* pszSection, const char* pszKey, int nDefault) {
    return TakeSettingsSnapshot().Int(pszSection, pszKey, nDefault);
}

// The angle of `pszKey` in section CONTROL; 0 when missing.  Taken as
// signed: angles below zero turn the servo the other way.
inline int ReadControlAngle(const char* pszKey) {
    return static_cast<int>(ReadSettingsInt("CONTROL", pszKey, 0));
}
