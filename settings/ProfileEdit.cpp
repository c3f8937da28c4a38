// Setting one value of an initialisation file in place, and reading one,
// under the platform reader's rules (settings/ProfileEdit.h).
#include "settings/ProfileEdit.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "settings/TextEncoding.h"

namespace {

// The file is edited in units: bytes for a file in the ANSI code page or
// UTF-8, 16-bit units for UTF-16.  Everything the edit looks at (blanks,
// brackets, '=', line ends, the ASCII names) is one unit in either.

// What the reader skips around a line, a name or a value: ASCII white space
// and ^Z (the DOS end-of-file mark some old editors leave behind).
template <typename Unit> bool IsBlank(Unit c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == 0x1A;
}

template <typename Unit> void Trim(const Unit* p, size_t* pBegin, size_t* pEnd) {
    while (*pBegin < *pEnd && IsBlank(p[*pBegin]))
        (*pBegin)++;
    while (*pEnd > *pBegin && IsBlank(p[*pEnd - 1]))
        (*pEnd)--;
}

template <typename Unit> Unit LowerAscii(Unit c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<Unit>(c - 'A' + 'a') : c;
}

// `bNulEnds`: the name ends at its first NUL, as the platform's reader
// takes the names of a file in the ANSI code page.
template <typename Unit>
bool SameName(const Unit* p, size_t cb, const char* pszName, bool bNulEnds = false) {
    if (bNulEnds) {
        for (size_t i = 0; i < cb; i++) {
            if (p[i] == 0) {
                cb = i;
                break;
            }
        }
    }
    if (cb != strlen(pszName))
        return false;
    for (size_t i = 0; i < cb; i++) {
        if (LowerAscii(p[i]) !=
            LowerAscii(static_cast<Unit>(static_cast<unsigned char>(pszName[i]))))
            return false;
    }
    return true;
}

// Plain text (the names and the value) in the file's units.
template <typename Unit> std::basic_string<Unit> Units(const std::string& text) {
    std::basic_string<Unit> out;
    for (char c : text)
        out += static_cast<Unit>(static_cast<unsigned char>(c));
    return out;
}

// The value in the file's units.  Bytes stay bytes (the ANSI code page or
// UTF-8, as the caller gives them); into UTF-16 the value goes as the text
// its UTF-8 spells, so that a keyword keeps its characters there too.
template <typename Unit> std::basic_string<Unit> ValueUnits(const char* pszValue);
template <> std::string ValueUnits<char>(const char* pszValue) {
    return pszValue;
}
template <> std::u16string ValueUnits<char16_t>(const char* pszValue) {
    std::u16string out;
    Utf8ToUtf16(pszValue, strlen(pszValue), &out);
    return out;
}

// One line: its text runs from `begin` to `end`, its line end (none, LF,
// CR or CR LF) from `end` to `next`.
struct Line {
    size_t begin;
    size_t end;
    size_t next;
};

template <typename Unit> Line LineAt(const Unit* p, size_t cb, size_t at) {
    Line line = {at, at, at};
    while (line.end < cb && p[line.end] != '\r' && p[line.end] != '\n')
        line.end++;
    line.next = line.end;
    if (line.next < cb && p[line.next] == '\r')
        line.next++;
    if (line.next < cb && p[line.next] == '\n' && (line.next == line.end || p[line.end] == '\r'))
        line.next++;
    return line;
}

// Where a key stands in the file, as the reader finds it: only the first
// section of the name counts, and in it the first line of the key.
template <typename Unit> struct KeyScan {
    bool bFoundSection = false;
    // The section's last line that is not blank (its header when it has no
    // other): a new key goes after it, where the platform's writer puts one.
    Line last = {0, 0, 0};
    bool bFoundKey = false;
    size_t keyEnd = 0; // end of the key's line, blanks trimmed
    bool bHasEquals = false;
    size_t valueBegin = 0; // the value, blanks trimmed
    size_t valueEnd = 0;
    std::basic_string<Unit> eol = Units<Unit>("\r\n"); // the file's first line end
};

// Whether the line `b`..`e` (blanks trimmed, not empty) is a section
// header "[name]", the name running to the last ']'; the name, trimmed, is
// `*pNameBegin`..`*pNameEnd`.  A '[' line without a ']' is an ordinary line,
// as the reader takes it.
template <typename Unit>
bool IsSectionHeader(const Unit* p, size_t b, size_t e, size_t* pNameBegin, size_t* pNameEnd) {
    assert(b < e);
    if (p[b] != '[')
        return false;
    size_t close = e;
    while (close > b + 1 && p[close - 1] != ']')
        close--;
    if (close <= b + 1)
        return false;
    *pNameBegin = b + 1;
    *pNameEnd = close - 1;
    Trim(p, pNameBegin, pNameEnd);
    return true;
}

// Whether the line `b`..`e` (blanks trimmed) is one of `pszKey`: its name
// runs to the first '=', or is the whole line when it has none.  If so,
// where the key's line and value are goes into `*pScan`.
template <typename Unit>
bool IsKeyLine(const Unit* p, size_t b, size_t e, const char* pszKey, KeyScan<Unit>* pScan,
               bool bNulEnds) {
    size_t eq = b;
    while (eq < e && p[eq] != '=')
        eq++;
    size_t nb = b, ne = eq;
    Trim(p, &nb, &ne);
    if (!SameName(p + nb, ne - nb, pszKey, bNulEnds))
        return false;
    pScan->bFoundKey = true;
    pScan->keyEnd = e;
    pScan->bHasEquals = eq < e;
    if (pScan->bHasEquals) {
        pScan->valueBegin = eq + 1;
        pScan->valueEnd = e;
        Trim(p, &pScan->valueBegin, &pScan->valueEnd);
    }
    return true;
}

// The scan on the units after any byte-order mark (`cMark` units at the
// start of `file`), line by line: the first line end is remembered for new
// lines; a header opens or (once the section was found) ends the search;
// inside the section, each line that is not blank is its last so far, and
// the first line of the key ends the scan.
template <typename Unit>
KeyScan<Unit> ScanForKey(const std::basic_string<Unit>& file, size_t cMark, const char* pszSection,
                         const char* pszKey, bool bNulEnds = false) {
    const Unit* p = file.data();
    const size_t cb = file.size();
    KeyScan<Unit> scan;
    bool bSawEol = false;
    bool bInSection = false;

    for (size_t at = cMark; at < cb;) {
        Line line = LineAt(p, cb, at);
        at = line.next;
        if (!bSawEol && line.next > line.end) {
            scan.eol = file.substr(line.end, line.next - line.end);
            bSawEol = true;
        }
        size_t b = line.begin, e = line.end;
        Trim(p, &b, &e);
        if (b == e)
            continue;

        size_t nb, ne;
        if (IsSectionHeader(p, b, e, &nb, &ne)) {
            if (bInSection)
                break; // only the first section of the name counts
            if (SameName(p + nb, ne - nb, pszSection, bNulEnds)) {
                bInSection = true;
                scan.bFoundSection = true;
                scan.last = line;
            }
            continue;
        }
        if (!bInSection)
            continue;
        scan.last = line;
        if (IsKeyLine(p, b, e, pszKey, &scan, bNulEnds))
            break;
    }
    return scan;
}

// The edit itself, on the units after `cMark` units of byte-order mark.
template <typename Unit>
ProfileEditResult EditUnits(const std::basic_string<Unit>& file, size_t cMark,
                            const char* pszSection, const char* pszKey, const char* pszValue,
                            std::basic_string<Unit>* pOut) {
    const size_t cb = file.size();
    const Unit* p = file.data();
    const std::basic_string<Unit> value = ValueUnits<Unit>(pszValue);
    const KeyScan<Unit> scan = ScanForKey(file, cMark, pszSection, pszKey);

    if (scan.bFoundKey && !scan.bHasEquals) {
        // The key stands alone and has no value yet: give it one.
        *pOut = file.substr(0, scan.keyEnd) + Units<Unit>("=") + value + file.substr(scan.keyEnd);
        return PROFILE_EDIT_REPLACED;
    }
    if (scan.bFoundKey) {
        const size_t vb = scan.valueBegin, ve = scan.valueEnd;
        if (file.compare(vb, ve - vb, value) == 0) {
            *pOut = file;
            return PROFILE_EDIT_UNCHANGED;
        }
        // Only the value's units go; the blanks around it and the line end
        // stay as the user left them.
        *pOut = file.substr(0, vb) + value + file.substr(ve);
        return PROFILE_EDIT_REPLACED;
    }

    const std::basic_string<Unit> keyLine = Units<Unit>(pszKey) + Units<Unit>("=") + value;
    if (scan.bFoundSection) {
        const Line& last = scan.last;
        if (last.next > last.end) {
            // After the section's last line, ending as that line does; blank
            // lines between it and the next section stay below.
            *pOut = file.substr(0, last.next) + keyLine +
                    file.substr(last.end, last.next - last.end) + file.substr(last.next);
        } else {
            // That line is the file's last and has no line end.
            *pOut = file + scan.eol + keyLine + scan.eol;
        }
        return PROFILE_EDIT_INSERTED;
    }

    *pOut = file;
    if (cb > cMark && p[cb - 1] != '\n' && p[cb - 1] != '\r')
        *pOut += scan.eol;
    *pOut += Units<Unit>("[") + Units<Unit>(pszSection) + Units<Unit>("]") + scan.eol + keyLine +
             scan.eol;
    return PROFILE_EDIT_APPENDED;
}

// The value the reader gives for the key: FALSE when the key is missing or
// its line has no '='.  A value wholly inside a pair of the same quotes
// loses them, as the platform's reader has it.
template <typename Unit>
bool ReadUnits(const std::basic_string<Unit>& file, size_t cMark, const char* pszSection,
               const char* pszKey, std::basic_string<Unit>* pValue, bool bNulEnds = false) {
    const KeyScan<Unit> scan = ScanForKey(file, cMark, pszSection, pszKey, bNulEnds);
    if (!scan.bFoundKey || !scan.bHasEquals)
        return false;
    size_t vb = scan.valueBegin, ve = scan.valueEnd;
    if (ve - vb >= 2 && (file[vb] == '"' || file[vb] == '\'') && file[ve - 1] == file[vb]) {
        vb++;
        ve--;
    }
    *pValue = file.substr(vb, ve - vb);
    return true;
}

// Whether the file is edited in 16-bit units, its mark the first of them.
bool IsUtf16Mark(TextMark mark) {
    return mark == TEXT_MARK_UTF16LE || mark == TEXT_MARK_UTF16BE;
}

// A file starting with a UTF-16 mark as its units; FALSE when a stray last
// byte makes no unit.
bool Utf16Units(const char* pFile, size_t cbFile, bool bLittle, std::u16string* pUnits) {
    if (cbFile % 2 != 0)
        return false;
    const unsigned char* pBytes = reinterpret_cast<const unsigned char*>(pFile);
    pUnits->clear();
    for (size_t i = 0; i < cbFile; i += 2) {
        *pUnits += static_cast<char16_t>(bLittle ? pBytes[i] | pBytes[i + 1] << 8
                                                 : pBytes[i] << 8 | pBytes[i + 1]);
    }
    return true;
}

} // namespace

ProfileEditResult EditProfileValue(const char* pFile, size_t cbFile, const char* pszSection,
                                   const char* pszKey, const char* pszValue, std::string* pOut) {
    pOut->clear();
    const TextMark mark = DetectTextMark(pFile, cbFile);
    const bool bLittle = mark == TEXT_MARK_UTF16LE;
    if (!IsUtf16Mark(mark)) {
        // The UTF-8 mark is not part of the first line: the reader sees
        // "[COM]" there.
        return EditUnits<char>(std::string(pFile, cbFile), TextMarkBytes(mark), pszSection, pszKey,
                               pszValue, pOut);
    }

    // UTF-16 in either byte order, its mark the first unit.  A stray last
    // byte makes no unit: such a file is not edited.
    std::u16string units;
    if (!Utf16Units(pFile, cbFile, bLittle, &units))
        return PROFILE_EDIT_UNSUPPORTED;
    std::u16string edited;
    ProfileEditResult result = EditUnits<char16_t>(units, 1, pszSection, pszKey, pszValue, &edited);
    for (char16_t u : edited) {
        unsigned char lo = static_cast<unsigned char>(u & 0xFF),
                      hi = static_cast<unsigned char>(u >> 8);
        *pOut += static_cast<char>(bLittle ? lo : hi);
        *pOut += static_cast<char>(bLittle ? hi : lo);
    }
    return result;
}

bool ReadProfileValue(const char* pFile, size_t cbFile, const char* pszSection, const char* pszKey,
                      std::u16string* pValue) {
    pValue->clear();
    const TextMark mark = DetectTextMark(pFile, cbFile);
    const bool bLittle = mark == TEXT_MARK_UTF16LE;
    if (!IsUtf16Mark(mark)) {
        std::string value;
        if (!ReadUnits<char>(std::string(pFile, cbFile), TextMarkBytes(mark), pszSection, pszKey,
                             &value))
            return false;
        Utf8ToUtf16(value.data(), value.size(), pValue);
        return true;
    }
    // A stray last byte is no part of any line: the units before it are read.
    std::u16string units;
    Utf16Units(pFile, cbFile & ~static_cast<size_t>(1), bLittle, &units);
    return ReadUnits<char16_t>(units, 1, pszSection, pszKey, pValue);
}

bool ReadProfileUnits(const char16_t* pUnits, size_t cUnits, const char* pszSection,
                      const char* pszKey, std::u16string* pValue) {
    pValue->clear();
    if (!ReadUnits<char16_t>(std::u16string(pUnits, cUnits), 0, pszSection, pszKey, pValue, true))
        return false;
    // The value too ends at a NUL, as the reader hands it out.
    pValue->resize(std::char_traits<char16_t>::length(pValue->c_str()));
    return true;
}

unsigned int ParseProfileInt(const std::u16string& value, int nDefault) {
    if (value.empty())
        return static_cast<unsigned int>(nDefault);
    size_t i = 0;
    const size_t c = value.size();
    while (i < c && value[i] <= ' ')
        i++;
    bool bMinus = false;
    if (i < c && (value[i] == '+' || value[i] == '-')) {
        bMinus = value[i] == '-';
        i++;
    }
    unsigned int base = 10;
    if (c - i >= 2 && value[i] == '0') {
        if (value[i + 1] == 'x')
            base = 16;
        else if (value[i + 1] == 'o')
            base = 8;
        else if (value[i + 1] == 'b')
            base = 2;
        if (base != 10)
            i += 2;
    }
    // Unsigned arithmetic: the wrap at 32 bits is the reader's, not an
    // accident.
    uint32_t total = 0;
    for (; i < c; i++) {
        char16_t u = value[i];
        unsigned int digit;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (u >= 'A' && u <= 'Z')
            digit = u - 'A' + 10;
        else if (u >= 'a' && u <= 'z')
            digit = u - 'a' + 10;
        else
            break;
        if (digit >= base)
            break;
        total = total * base + digit;
    }
    return bMinus ? 0u - total : total;
}
