// dired.ini through the platform's private-profile functions, or for a UTF
// file through the program's own parser.
#include "settings/Settings.h"

#include <windows.h>

#include <string>

#include "settings/ProfileEdit.h"
#include "settings/ProfileWrite.h"
#include "settings/TextEncoding.h"

// Relative on purpose: the file of the current directory, not the one
// beside the executable.
const char kSettingsFile[] = ".\\dired.ini";

// The profile functions cut a value to the buffer less its terminator, so
// a keyword value is at most 511 bytes.
static const DWORD kWordValueSize = kMaxWordValueBytes + 1;

// The file's bytes when it is one the program reads itself (UTF-8 or
// UTF-16); FALSE for a file in the ANSI code page, and when there is no
// file or it cannot be read: the platform's functions take those, and give
// the defaults where they must.  Read anew at every call, as the
// platform's functions do, so that an edit of BAUD_RATE counts at the next
// opening of a port.
static BOOL ReadUnicodeSettings(std::string* pBytes) {
    return ReadProfileFile(kSettingsFile, pBytes) &&
           DetectSettingsEncoding(pBytes->data(), pBytes->size()) != SETTINGS_ANSI;
}

// Text into the ANSI code page, refusing any that has no exact form there:
// best-fit look-alikes are turned off, and a character the conversion had
// to replace by the default '?' counts as none (a '?' in a keyword would
// match every phrase holding one, and a stored value would not read back).
bool TextToAnsi(const char16_t* pUnits, size_t cUnits, std::string* pOut) {
    if (cUnits == 0)
        return true;
    // Code page 65001 takes neither the flag nor the question; it has a
    // form of every well-formed character and refuses the rest.
    const bool bUtf8 = GetACP() == CP_UTF8;
    const DWORD dwFlags = bUtf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    LPCWCH pszWide = reinterpret_cast<LPCWCH>(pUnits);
    BOOL bUsedDefault = FALSE;
    int cb = WideCharToMultiByte(CP_ACP, dwFlags, pszWide, static_cast<int>(cUnits), nullptr, 0,
                                 nullptr, bUtf8 ? nullptr : &bUsedDefault);
    if (cb <= 0 || bUsedDefault)
        return false;
    size_t at = pOut->size();
    pOut->resize(at + static_cast<size_t>(cb));
    WideCharToMultiByte(CP_ACP, dwFlags, pszWide, static_cast<int>(cUnits), &(*pOut)[at], cb,
                        nullptr, nullptr);
    return true;
}

bool CharToAnsi(const char16_t* pUnits, size_t cUnits, std::string* pOut, void*) {
    return TextToAnsi(pUnits, cUnits, pOut);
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

void LoadWordList(char*** pppWords, const char* pszKey, const char* pszDefault) {
    std::string file;
    std::u16string value;
    if (ReadUnicodeSettings(&file)) {
        if (ReadProfileValue(file.data(), file.size(), "WORD", pszKey, &value)) {
            *pppWords = BuildConvertedWordList(value, CharToAnsi, nullptr);
            return;
        }
        // Missing: the default, an ANSI value, as for any file.
        *pppWords = SplitWordList(pszDefault);
        return;
    }

    // Cleared first: when the cut falls inside a double-byte character,
    // Wine stores one character less but puts the terminator at the very
    // end, leaving a byte it never wrote in the middle of the value.
    char szValue[kWordValueSize] = {};
    GetPrivateProfileStringA("WORD", pszKey, pszDefault, szValue, kWordValueSize, kSettingsFile);
    szValue[kWordValueSize - 1] = '\0';
    *pppWords = SplitWordList(szValue);
}

bool ReadSettingsText(const char* pszSection, const char* pszKey, const char* pszDefault,
                      std::string* pOut) {
    pOut->clear();
    std::string file;
    std::u16string value;
    if (ReadUnicodeSettings(&file)) {
        if (!ReadProfileValue(file.data(), file.size(), pszSection, pszKey, &value)) {
            *pOut = pszDefault;
            return true;
        }
        if (!TextToAnsi(value.data(), value.size(), pOut)) {
            pOut->clear();
            return false;
        }
        if (pOut->size() > kMaxWordValueBytes)
            pOut->resize(kMaxWordValueBytes);
        return true;
    }
    // Cleared first, for the reason LoadWordList gives.
    char szValue[kWordValueSize] = {};
    GetPrivateProfileStringA(pszSection, pszKey, pszDefault, szValue, kWordValueSize,
                             kSettingsFile);
    szValue[kWordValueSize - 1] = '\0';
    *pOut = szValue;
    return true;
}

unsigned int ReadSettingsInt(const char* pszSection, const char* pszKey, int nDefault) {
    std::string file;
    std::u16string value;
    if (ReadUnicodeSettings(&file)) {
        if (!ReadProfileValue(file.data(), file.size(), pszSection, pszKey, &value))
            return static_cast<unsigned int>(nDefault);
        return ParseProfileInt(value, nDefault);
    }
    return GetPrivateProfileIntA(pszSection, pszKey, nDefault, kSettingsFile);
}

int ReadControlAngle(const char* pszKey) {
    // Taken as signed: angles below zero turn the servo the other way.
    return static_cast<int>(ReadSettingsInt("CONTROL", pszKey, 0));
}
