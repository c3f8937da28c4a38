// Setting one value of an initialisation file in place.
#include "settings/ProfileEdit.h"

#include <cstring>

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

template <typename Unit> bool SameName(const Unit* p, size_t cb, const char* pszName) {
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

// The edit itself, on the units after any byte-order mark (`cMark` units
// at the start of `file`).
template <typename Unit>
ProfileEditResult EditUnits(const std::basic_string<Unit>& file, size_t cMark,
                            const char* pszSection, const char* pszKey, const char* pszValue,
                            std::basic_string<Unit>* pOut) {
    const Unit* p = file.data();
    const size_t cb = file.size();
    const std::basic_string<Unit> value = Units<Unit>(pszValue);

    std::basic_string<Unit> eol = Units<Unit>("\r\n"); // new lines end as the first one does
    bool bSawEol = false;
    bool bInSection = false;
    bool bFoundSection = false;
    Line header = {0, 0, 0};

    for (size_t at = cMark; at < cb;) {
        Line line = LineAt(p, cb, at);
        at = line.next;
        if (!bSawEol && line.next > line.end) {
            eol = file.substr(line.end, line.next - line.end);
            bSawEol = true;
        }
        size_t b = line.begin, e = line.end;
        Trim(p, &b, &e);
        if (b == e)
            continue;

        // "[name]", the name running to the last ']'.  A '[' line without
        // one is an ordinary line, as the reader takes it.
        if (p[b] == '[') {
            size_t close = e;
            while (close > b + 1 && p[close - 1] != ']')
                close--;
            if (close > b + 1) {
                if (bInSection)
                    break; // only the first section of the name counts
                size_t nb = b + 1, ne = close - 1;
                Trim(p, &nb, &ne);
                if (SameName(p + nb, ne - nb, pszSection)) {
                    bInSection = true;
                    bFoundSection = true;
                    header = line;
                }
                continue;
            }
        }
        if (!bInSection)
            continue;

        size_t eq = b;
        while (eq < e && p[eq] != '=')
            eq++;
        size_t nb = b, ne = eq;
        Trim(p, &nb, &ne);
        if (!SameName(p + nb, ne - nb, pszKey))
            continue;

        if (eq == e) {
            // The key stands alone and has no value yet: give it one.
            *pOut = file.substr(0, e) + Units<Unit>("=") + value + file.substr(e);
            return PROFILE_EDIT_REPLACED;
        }
        size_t vb = eq + 1, ve = e;
        Trim(p, &vb, &ve);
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
    if (bFoundSection) {
        if (header.next > header.end) {
            // Right below the header, ending as the header does.
            *pOut = file.substr(0, header.next) + keyLine +
                    file.substr(header.end, header.next - header.end) + file.substr(header.next);
        } else {
            // The header is the file's last line and has no line end.
            *pOut = file + eol + keyLine + eol;
        }
        return PROFILE_EDIT_INSERTED;
    }

    *pOut = file;
    if (cb > cMark && p[cb - 1] != '\n' && p[cb - 1] != '\r')
        *pOut += eol;
    *pOut += Units<Unit>("[") + Units<Unit>(pszSection) + Units<Unit>("]") + eol + keyLine + eol;
    return PROFILE_EDIT_APPENDED;
}

} // namespace

ProfileEditResult EditProfileValue(const char* pFile, size_t cbFile, const char* pszSection,
                                   const char* pszKey, const char* pszValue, std::string* pOut) {
    pOut->clear();
    const unsigned char* pBytes = reinterpret_cast<const unsigned char*>(pFile);
    bool bLittle = cbFile >= 2 && pBytes[0] == 0xFF && pBytes[1] == 0xFE;
    bool bBig = cbFile >= 2 && pBytes[0] == 0xFE && pBytes[1] == 0xFF;
    if (!bLittle && !bBig) {
        // The UTF-8 mark is not part of the first line: the reader sees
        // "[COM]" there.
        size_t cMark = (cbFile >= 3 && std::memcmp(pFile, "\xEF\xBB\xBF", 3) == 0) ? 3 : 0;
        return EditUnits<char>(std::string(pFile, cbFile), cMark, pszSection, pszKey, pszValue,
                               pOut);
    }

    // UTF-16 in either byte order, its mark the first unit.  A stray last
    // byte makes no unit: such a file is not edited.
    if (cbFile % 2 != 0)
        return PROFILE_EDIT_UNSUPPORTED;
    std::u16string units;
    for (size_t i = 0; i < cbFile; i += 2) {
        units += static_cast<char16_t>(bLittle ? pBytes[i] | pBytes[i + 1] << 8
                                               : pBytes[i] << 8 | pBytes[i + 1]);
    }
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
