// One reading of the settings file (settings/SettingsSnapshot.h).
#include "settings/SettingsSnapshot.h"

#include <cassert>
#include <cstring>

#include "settings/ProfileEdit.h"

// Answers settings queries from one in-memory copy of the file. TakeFile stores the bytes, tells
// their encoding and, for an ANSI file, keeps a UTF-16 copy beside them; FindValue searches
// whichever copy fits. Int, Text, AnsiText and Words build on FindValue and turn to the default
// when it returns false. The overloads taking a SettingId fetch section, key and default from the
// table and hand them to the string forms.
CSettingsSnapshot::CSettingsSnapshot(const SettingsCodePage* pCodePage) : m_pCodePage(pCodePage) {
    assert(pCodePage && pCodePage->pfnFileToUtf16 && pCodePage->pfnValueToAnsi &&
           pCodePage->pfnCharToAnsi);
}

void CSettingsSnapshot::TakeFile(const char* p, size_t cb) {
    m_bFile = true;
    m_bytes.assign(p, cb);
    m_nEncoding = DetectSettingsEncoding(m_bytes.data(), m_bytes.size());
    // Emptied for UTF files as well, so that units of an ANSI file taken earlier do not linger.
    m_ansiUnits.clear();
    if (m_nEncoding == SETTINGS_ANSI)
        m_pCodePage->pfnFileToUtf16(m_bytes.data(), m_bytes.size(), &m_ansiUnits);
}

void CSettingsSnapshot::Clear() {
    m_bFile = false;
    m_bytes.clear();
    m_ansiUnits.clear();
    m_nEncoding = SETTINGS_ANSI;
}

bool CSettingsSnapshot::FindValue(const char* pszSection, const char* pszKey,
                                  std::u16string* pValue) const {
    // Cleared before the search, so that with no file the caller gets an empty string and not an
    // old value.
    pValue->clear();
    if (!m_bFile)
        return false;
    if (m_nEncoding == SETTINGS_ANSI)
        return ReadProfileUnits(m_ansiUnits.data(), m_ansiUnits.size(), pszSection, pszKey, pValue);
    return ReadProfileValue(m_bytes.data(), m_bytes.size(), pszSection, pszKey, pValue);
}

unsigned int CSettingsSnapshot::Int(const char* pszSection, const char* pszKey,
                                    int nDefault) const {
    std::u16string value;
    // A negative default comes back wrapped: -1 is returned as 4294967295, and Angle turns it into
    // -1 again.
    if (!FindValue(pszSection, pszKey, &value))
        return static_cast<unsigned int>(nDefault);
    return ParseProfileInt(value, nDefault);
}

std::u16string CSettingsSnapshot::Text(const char* pszSection, const char* pszKey,
                                       const char16_t* pszDefault) const {
    std::u16string value;
    // Only a false result brings in the default; a value that is found but empty is returned as it
    // is.
    return FindValue(pszSection, pszKey, &value) ? value : std::u16string(pszDefault);
}

// Each character of `text` into the code page exactly, or false.
static bool ExactAnsi(const SettingsCodePage* pCodePage, const std::u16string& text,
                      std::string* pOut) {
    pOut->clear();
    for (size_t i = 0; i < text.size();) {
        // Steps by whole characters, so that a surrogate pair reaches the converter in one call.
        const size_t c = Utf16CharLength(&text[i], text.size() - i);
        // For example, a stray byte 0xFF in a UTF-8 file was decoded to the lone unit U+DCFF,
        // which has a length of 1 here and fails the whole text.
        if (IsSurrogate(text[i]) && c == 1)
            return false; // a byte the file's encoding could not decode
        if (!pCodePage->pfnCharToAnsi(&text[i], c, pOut, nullptr))
            return false;
        i += c;
    }
    return true;
}

bool CSettingsSnapshot::AnsiText(const char* pszSection, const char* pszKey,
                                 const char16_t* pszDefault, std::string* pOut) const {
    std::u16string value;
    bool bOk;
    if (!FindValue(pszSection, pszKey, &value)) {
        // The default must convert exactly whatever the file's encoding, even beside an ANSI file
        // whose own values may take the default character.
        bOk = ExactAnsi(m_pCodePage, pszDefault, pOut);
    } else if (m_nEncoding == SETTINGS_ANSI) {
        // Read from the code page's own bytes: it goes back as the narrow
        // reader gives it.
        m_pCodePage->pfnValueToAnsi(value, pOut);
        bOk = true;
    } else {
        bOk = ExactAnsi(m_pCodePage, value, pOut);
    }
    // ExactAnsi stops at the first character it cannot convert and leaves those before it in the
    // output; they are dropped here so that no caller uses half a text.
    if (!bOk)
        pOut->clear();
    return bOk;
}

char** CSettingsSnapshot::Words(const char* pszKey, const char16_t* pszDefault,
                                std::u16string* pText, bool* pbShortened) const {
    std::u16string value;
    bool bShortened = false;
    char** ppWords;
    const bool bFound = FindValue("WORD", pszKey, &value);
    // Only a value found in a UTF file is converted keyword by keyword; everything else takes the
    // byte route below.
    if (bFound && m_nEncoding != SETTINGS_ANSI) {
        ppWords = BuildConvertedWordList(value, m_pCodePage->pfnCharToAnsi, nullptr, &bShortened);
    } else {
        // An ANSI file's value, or the default in any file: bytes of the
        // code page, split as such.  A default character without a form
        // there is the code page's default character, as it would be had
        // the user typed it into an ANSI file.
        if (!bFound)
            value = pszDefault;
        std::string ansi;
        m_pCodePage->pfnValueToAnsi(value, &ansi);
        ppWords = SplitWordList(ansi.c_str(), m_pCodePage->pSyntax, &bShortened);
    }
    if (pText)
        *pText = value;
    if (pbShortened)
        *pbShortened = bShortened;
    return ppWords;
}

unsigned int CSettingsSnapshot::Int(SettingId id) const {
    const SettingKey& key = SettingKeyOf(id);
    // Angles are accepted too, because Angle reads its number through this overload.
    assert(key.kind == SETTING_INT || key.kind == SETTING_ANGLE);
    return Int(key.pszSection, key.pszKey, key.nDefault);
}

std::u16string CSettingsSnapshot::Text(SettingId id) const {
    const SettingKey& key = SettingKeyOf(id);
    assert(key.pszDefault);
    return Text(key.pszSection, key.pszKey, key.pszDefault);
}

bool CSettingsSnapshot::AnsiText(SettingId id, std::string* pOut) const {
    const SettingKey& key = SettingKeyOf(id);
    assert(key.pszDefault);
    return AnsiText(key.pszSection, key.pszKey, key.pszDefault, pOut);
}

char** CSettingsSnapshot::Words(SettingId id, std::u16string* pText, bool* pbShortened) const {
    const SettingKey& key = SettingKeyOf(id);
    // The string form searches section WORD whatever the table says, so a key listed under another
    // section would be looked up in the wrong place.
    assert(key.kind == SETTING_KEYWORDS && !strcmp(key.pszSection, "WORD"));
    return Words(key.pszKey, key.pszDefault, pText, pbShortened);
}

int CSettingsSnapshot::Angle(SettingId id) const {
    assert(SettingKeyOf(id).kind == SETTING_ANGLE);
    // The cast undoes the unsigned return: 4294967206 becomes -90.
    return static_cast<int>(Int(id));
}
