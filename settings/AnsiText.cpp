// The ANSI code page conversions of settings/AnsiText.h.
#include "settings/AnsiText.h"

#include <cstring>
#include <cwchar>

#include "settings/TextEncoding.h"

static_assert(sizeof(WCHAR) == sizeof(char16_t), "WCHAR is a UTF-16 unit");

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

bool IsAnsiLeadByte(unsigned char byte) {
    return IsDBCSLeadByte(byte) != FALSE;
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

void AnsiBytesToUtf16(const char* p, size_t cb, std::u16string* pOut) {
    pOut->clear();
    if (cb == 0)
        return;
    int c = MultiByteToWideChar(CP_ACP, 0, p, static_cast<int>(cb), nullptr, 0);
    if (c <= 0)
        return;
    pOut->resize(static_cast<size_t>(c));
    MultiByteToWideChar(CP_ACP, 0, p, static_cast<int>(cb), reinterpret_cast<LPWSTR>(&(*pOut)[0]),
                        c);
}

void Utf16ToAnsiBytes(const std::u16string& text, std::string* pOut) {
    pOut->clear();
    if (text.empty())
        return;
    const DWORD dwFlags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    LPCWCH pszWide = reinterpret_cast<LPCWCH>(text.data());
    int cb = WideCharToMultiByte(CP_ACP, dwFlags, pszWide, static_cast<int>(text.size()), nullptr,
                                 0, nullptr, nullptr);
    if (cb <= 0)
        return;
    pOut->resize(static_cast<size_t>(cb));
    WideCharToMultiByte(CP_ACP, dwFlags, pszWide, static_cast<int>(text.size()), &(*pOut)[0], cb,
                        nullptr, nullptr);
}

int ConvertToAnsi(const WCHAR* pszWide, char* pszAnsi, int cbAnsi) {
    if (cbAnsi <= 0)
        return 0;
    pszAnsi[0] = '\0';
    if (!pszWide)
        return 0;

    // No best fit, as for keywords: a look-alike could make a keyword out
    // of a character that is none (Ö taken as O, and 国 then O holds 前's
    // bytes).  A character without a form becomes the default '?'.  Code
    // page 65001 refuses the flag and has a form of every character.
    const DWORD dwFlags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;

    // The common case: the whole text, terminator included, fits.
    int cb = WideCharToMultiByte(CP_ACP, dwFlags, pszWide, -1, pszAnsi, cbAnsi, nullptr, nullptr);
    if (cb > 0)
        return cb - 1;

    // It does not (ERROR_INSUFFICIENT_BUFFER), and the buffer may now hold a
    // partial, unterminated conversion that ends inside a character.  Build
    // the longest prefix of whole characters that leaves room for the
    // terminator, one character at a time.
    const int cbRoom = cbAnsi - 1;
    int cbUsed = 0;
    const char16_t* p = reinterpret_cast<const char16_t*>(pszWide);
    size_t cLeft = std::wcslen(pszWide);
    while (cLeft > 0) {
        const size_t cch = Utf16CharLength(p, cLeft);
        char szChar[8]; // one character's ANSI form: at most 4 bytes in any code page
        int cbChar =
            WideCharToMultiByte(CP_ACP, dwFlags, reinterpret_cast<LPCWCH>(p), static_cast<int>(cch),
                                szChar, sizeof szChar, nullptr, nullptr);
        if (cbChar <= 0 || cbChar > cbRoom - cbUsed)
            break;
        std::memcpy(pszAnsi + cbUsed, szChar, cbChar);
        cbUsed += cbChar;
        p += cch;
        cLeft -= cch;
    }
    pszAnsi[cbUsed] = '\0';
    return cbUsed;
}
