// One reading of the settings file: its bytes taken once, its encoding
// told once, and every key answered from them by the program's own reader
// (settings/ProfileEdit.h) under the platform reader's rules.
//
// A UTF-8 or UTF-16 file is read from its bytes.  A file in the ANSI code
// page is first turned into UTF-16 whole, as the platform's own reader
// turns it, and read from that; its values go back into the code page as
// that reader's narrow form hands them out.  Only the platform knows the
// code page: it lends the conversions as a SettingsCodePage, so that
// everything else here is platform-free (and tested natively).
//
// A snapshot without a file (none there, held by another program at
// start-up, in the Windows folder) gives every key its default alike.
// Nothing changes a snapshot once taken: a save hands back a new one
// (settings/ProfileWrite.h), made from the bytes it checked.
#pragma once

#include <cstddef>
#include <string>

#include "settings/SettingKeys.h"
#include "settings/TextEncoding.h"
#include "settings/WordList.h"

// What the platform lends a snapshot about its ANSI code page.
struct SettingsCodePage {
    // The whole of a file in the code page as UTF-16, as the platform's
    // reader converts it before it parses.
    void (*pfnFileToUtf16)(const char* p, size_t cb, std::u16string* pOut);
    // A value of such a file back in the code page, as the platform's
    // narrow reader hands it out (a character without a form becomes the
    // code page's default character).
    void (*pfnValueToAnsi)(const std::u16string& value, std::string* pOut);
    // One character into the code page, exactly or not at all: what a UTF
    // file's keywords and texts go through.
    AnsiCharConverter pfnCharToAnsi;
    // The code page's separators and lead bytes, for an ANSI value's list.
    const WordSyntax* pSyntax;
};

class CSettingsSnapshot {
  public:
    // No file: every key its default.  `pCodePage` must outlive the
    // snapshot (the platform's is a static).
    explicit CSettingsSnapshot(const SettingsCodePage* pCodePage);

    // Takes the file's `cb` bytes at `p` (copied), and tells its encoding.
    void TakeFile(const char* p, size_t cb);
    // Back to no file.
    void Clear();

    // Whether a file was taken; its bytes and encoding (SETTINGS_ANSI and
    // empty without one).
    bool HasFile() const { return m_bFile; }
    const std::string& FileBytes() const { return m_bytes; }
    SettingsEncoding Encoding() const { return m_nEncoding; }

    // The value of `pszKey` in `pszSection` as UTF-16, as the file holds
    // it (blanks around it and a pair of quotes gone); false when the
    // section or key is missing or the key's line has no '=', or there is
    // no file: the default applies then.
    bool FindValue(const char* pszSection, const char* pszKey, std::u16string* pValue) const;

    // An integer as GetPrivateProfileIntA makes it (ParseProfileInt), or
    // `nDefault` when missing.
    unsigned int Int(const char* pszSection, const char* pszKey, int nDefault) const;
    // A text as UTF-16, for a value read for its meaning: nothing of it is
    // lost to the code page.  `pszDefault` when missing.
    std::u16string Text(const char* pszSection, const char* pszKey,
                        const char16_t* pszDefault) const;
    // A text in the ANSI code page; false (with `pOut` empty) when a UTF
    // file's value, or the default, has a character without a form there.
    bool AnsiText(const char* pszSection, const char* pszKey, const char16_t* pszDefault,
                  std::string* pOut) const;
    // The keyword list of `pszKey` in section WORD (settings/WordList.h),
    // the caller's to free.  When given, `pText` gets the whole value it was
    // built from (the default when missing), before any cut and with every
    // keyword, and `pbShortened` whether the list lost keywords to the
    // 511-byte cut.  A UTF file's keyword that was not valid in its encoding
    // or has no form in the code page is left out; an ANSI value and the
    // default are split as the code page's bytes.
    char** Words(const char* pszKey, const char16_t* pszDefault, std::u16string* pText = nullptr,
                 bool* pbShortened = nullptr) const;

    // The same for a key of the table, with its own default.
    unsigned int Int(SettingId id) const;
    std::u16string Text(SettingId id) const;
    bool AnsiText(SettingId id, std::string* pOut) const;
    char** Words(SettingId id, std::u16string* pText = nullptr, bool* pbShortened = nullptr) const;
    // An angle: the integer taken as signed, below zero the other way.
    int Angle(SettingId id) const;

  private:
    const SettingsCodePage* m_pCodePage;
    bool m_bFile = false;
    SettingsEncoding m_nEncoding = SETTINGS_ANSI;
    std::string m_bytes;
    // An ANSI file as the platform turned it into UTF-16.
    std::u16string m_ansiUnits;
};
