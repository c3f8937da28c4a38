// UTF-8 and UTF-16 both ways, marks, surrogates and the settings file's
// encoding: the text unit of settings/TextEncoding.h.
#include "settings/TextEncoding.h"

#include <cassert>
#include <cstring>

// --- Byte-order marks -------------------------------------------------------

TextMark DetectTextMark(const char* p, size_t cb) {
    const unsigned char* q = reinterpret_cast<const unsigned char*>(p);
    if (cb >= 3 && q[0] == 0xEF && q[1] == 0xBB && q[2] == 0xBF)
        return TEXT_MARK_UTF8;
    if (cb >= 2 && q[0] == 0xFF && q[1] == 0xFE)
        return TEXT_MARK_UTF16LE;
    if (cb >= 2 && q[0] == 0xFE && q[1] == 0xFF)
        return TEXT_MARK_UTF16BE;
    return TEXT_MARK_NONE;
}

size_t TextMarkBytes(TextMark mark) {
    switch (mark) {
    case TEXT_MARK_UTF8:
        return 3;
    case TEXT_MARK_UTF16LE:
    case TEXT_MARK_UTF16BE:
        return 2;
    case TEXT_MARK_NONE:
        break;
    }
    return 0;
}

SettingsEncoding DetectSettingsEncoding(const char* pFile, size_t cbFile) {
    switch (DetectTextMark(pFile, cbFile)) {
    case TEXT_MARK_UTF8:
        return SETTINGS_UTF8_MARK;
    case TEXT_MARK_UTF16LE:
        return SETTINGS_UTF16LE;
    case TEXT_MARK_UTF16BE:
        return SETTINGS_UTF16BE;
    case TEXT_MARK_NONE:
        break;
    }
    // Plain ASCII is the same text either way: it stays with the platform's
    // reader, as every file did before UTF-8 was understood.
    const Utf8Census census = CountUtf8(pFile, cbFile);
    if (census.cMultiByte > 0 && census.cMultiByte >= kUtf8Majority * census.cBadBytes)
        return SETTINGS_UTF8;
    return SETTINGS_ANSI;
}

// --- UTF-8 -----------------------------------------------------------------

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

Utf8Census CountUtf8(const char* p, size_t cb) {
    const unsigned char* q = reinterpret_cast<const unsigned char*>(p);
    Utf8Census census;
    for (size_t at = 0; at < cb;) {
        char32_t cp;
        const size_t len = Utf8SequenceAt(q + at, cb - at, &cp);
        if (len == 0) {
            // One byte at a time, as the decoder goes on: the next byte
            // may start a good sequence.
            census.cBadBytes++;
            at++;
            continue;
        }
        if (len > 1)
            census.cMultiByte++;
        at += len;
    }
    return census;
}

std::vector<size_t> NonUtf8Lines(const char* pFile, size_t cbFile) {
    const unsigned char* q = reinterpret_cast<const unsigned char*>(pFile);
    std::vector<size_t> lines;
    size_t nLine = 1;
    size_t at = DetectTextMark(pFile, cbFile) == TEXT_MARK_UTF8 ? 3 : 0;
    while (at < cbFile) {
        const unsigned char c = q[at];
        if (c == '\n' || c == '\r') {
            // CR LF is one line end.
            at += c == '\r' && at + 1 < cbFile && q[at + 1] == '\n' ? 2 : 1;
            nLine++;
            continue;
        }
        char32_t cp;
        const size_t len = Utf8SequenceAt(q + at, cbFile - at, &cp);
        if (len == 0) {
            if (lines.empty() || lines.back() != nLine)
                lines.push_back(nLine);
            at++;
            continue;
        }
        at += len;
    }
    return lines;
}

// --- UTF-16 ----------------------------------------------------------------

// A code point (never a surrogate, never past U+10FFFF) as one unit or as
// a surrogate pair.
static void AppendUtf16(char32_t cp, std::u16string* pOut) {
    assert(cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF));
    if (cp >= 0x10000) {
        cp -= 0x10000;
        *pOut += static_cast<char16_t>(0xD800 + (cp >> 10));
        *pOut += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        *pOut += static_cast<char16_t>(cp);
    }
}

size_t Utf16CharLength(const char16_t* p, size_t c) {
    assert(c > 0);
    return c >= 2 && IsHighSurrogate(p[0]) && IsLowSurrogate(p[1]) ? 2 : 1;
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
        AppendUtf16(cp, pOut);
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

bool Utf16ToUtf8(const char16_t* p, size_t c, std::string* pOut) {
    pOut->clear();
    bool bOk = true;
    for (size_t i = 0; i < c;) {
        const size_t n = Utf16CharLength(p + i, c - i);
        const char16_t u = p[i];
        if (n == 2) {
            AppendUtf8(0x10000 + ((u - 0xD800) << 10 | (p[i + 1] - 0xDC00)), pOut);
        } else if (IsSurrogate(u)) {
            bOk = false;
            if (u >= 0xDC80 && u <= 0xDCFF)
                *pOut += static_cast<char>(u - 0xDC00);
            else
                *pOut += "\xEF\xBF\xBD";
        } else {
            AppendUtf8(u, pOut);
        }
        i += n;
    }
    return bOk;
}

bool IsWellFormedUtf16(const char16_t* p, size_t c) {
    for (size_t i = 0; i < c;) {
        const size_t n = Utf16CharLength(p + i, c - i);
        if (n == 1 && IsSurrogate(p[i]))
            return false;
        i += n;
    }
    return true;
}
