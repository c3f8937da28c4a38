// Encoding detection and UTF-8/UTF-16 transcoding.
#include "settings/TextEncoding.h"

#include <cassert>
#include <cstring>

SettingsEncoding DetectSettingsEncoding(const char* pFile, size_t cbFile) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pFile);
    if (cbFile >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return SETTINGS_UTF8_MARK;
    if (cbFile >= 2 && p[0] == 0xFF && p[1] == 0xFE)
        return SETTINGS_UTF16LE;
    if (cbFile >= 2 && p[0] == 0xFE && p[1] == 0xFF)
        return SETTINGS_UTF16BE;
    // Plain ASCII is the same text either way: it stays with the platform's
    // reader, as every file did before UTF-8 was understood.
    bool bMultiByte = false;
    if (IsValidUtf8(pFile, cbFile, &bMultiByte) && bMultiByte)
        return SETTINGS_UTF8;
    return SETTINGS_ANSI;
}

static bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

size_t Utf8SequenceAt(const unsigned char* p, size_t cb, char32_t* pCodePoint) {
    assert(cb > 0);
    const unsigned char c = p[0];
    if (c < 0x80) {
        *pCodePoint = c;
        return 1;
    }
    // The lead byte gives the length and the range the second byte must
    // fall in; the narrowed ranges shut out overlong forms (E0, F0),
    // surrogates (ED) and code points past U+10FFFF (F4).
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
        if (c == 0xE0)
            lo = 0xA0;
        if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
        if (c == 0xF0)
            lo = 0x90;
        if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    if (cb < len || p[1] < lo || p[1] > hi)
        return 0;
    for (size_t i = 1; i < len; i++) {
        if (!IsContinuation(p[i]))
            return 0;
        cp = cp << 6 | (p[i] & 0x3F);
    }
    *pCodePoint = cp;
    return len;
}

bool IsValidUtf8(const char* p, size_t cb, bool* pbMultiByte) {
    const unsigned char* q = reinterpret_cast<const unsigned char*>(p);
    bool bMulti = false;
    for (size_t at = 0; at < cb;) {
        char32_t cp;
        size_t len = Utf8SequenceAt(q + at, cb - at, &cp);
        if (len == 0)
            return false;
        bMulti = bMulti || len > 1;
        at += len;
    }
    if (pbMultiByte)
        *pbMultiByte = bMulti;
    return true;
}

bool Utf8ToUtf16(const char* p, size_t cb, std::u16string* pOut) {
    const unsigned char* q = reinterpret_cast<const unsigned char*>(p);
    pOut->clear();
    bool bOk = true;
    for (size_t at = 0; at < cb;) {
        char32_t cp;
        size_t len = Utf8SequenceAt(q + at, cb - at, &cp);
        if (len == 0) {
            // One byte at a time: the next byte may start a good sequence.
            *pOut += static_cast<char16_t>(0xDC00 + q[at]);
            bOk = false;
            at++;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *pOut += static_cast<char16_t>(0xD800 + (cp >> 10));
            *pOut += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *pOut += static_cast<char16_t>(cp);
        }
        at += len;
    }
    return bOk;
}

static void AppendUtf8(char32_t cp, std::string* pOut) {
    if (cp < 0x80) {
        *pOut += static_cast<char>(cp);
    } else if (cp < 0x800) {
        *pOut += static_cast<char>(0xC0 | cp >> 6);
        *pOut += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *pOut += static_cast<char>(0xE0 | cp >> 12);
        *pOut += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        *pOut += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *pOut += static_cast<char>(0xF0 | cp >> 18);
        *pOut += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        *pOut += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        *pOut += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

static bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}

static bool IsLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

bool Utf16ToUtf8(const char16_t* p, size_t c, std::string* pOut) {
    pOut->clear();
    bool bOk = true;
    for (size_t i = 0; i < c; i++) {
        char16_t u = p[i];
        if (IsHighSurrogate(u) && i + 1 < c && IsLowSurrogate(p[i + 1])) {
            AppendUtf8(0x10000 + ((u - 0xD800) << 10 | (p[i + 1] - 0xDC00)), pOut);
            i++;
        } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
            bOk = false;
            if (u >= 0xDC80 && u <= 0xDCFF)
                *pOut += static_cast<char>(u - 0xDC00);
            else
                *pOut += "\xEF\xBF\xBD";
        } else {
            AppendUtf8(u, pOut);
        }
    }
    return bOk;
}

bool IsWellFormedUtf16(const char16_t* p, size_t c) {
    for (size_t i = 0; i < c; i++) {
        if (IsHighSurrogate(p[i]) && i + 1 < c && IsLowSurrogate(p[i + 1]))
            i++;
        else if (IsHighSurrogate(p[i]) || IsLowSurrogate(p[i]))
            return false;
    }
    return true;
}
