// Setting one value in the bytes of an initialisation file, leaving every
// other byte as it was; and reading values of a UTF-8 or UTF-16 file, which
// the platform's reader cannot be trusted with (settings/TextEncoding.h).
//
// The platform's own writer may rebuild the whole file from what it parsed
// (Wine's does: blank lines, blanks around '=', line-end style, bytes after
// a NUL and characters the code page cannot round-trip are all lost), so
// the program edits its settings file itself and only checks the result
// with the reader it uses for that file (settings/ProfileWrite.cpp).  The
// reader below shares the edit's parse, so the two agree on where a key
// is.  Nothing here depends on the platform.
//
// The file is read as the platform's reader reads it: lines end at LF, CR
// LF or a lone CR; blanks around a line, around a section name and around
// '=' do not count; section and key names compare without regard to ASCII
// case; only the first section of a name is looked at, and in it the
// first line of the key.  A UTF-8 byte-order mark is skipped; a file that
// starts with a UTF-16 one is edited as UTF-16 in that byte order.
#pragma once

#include <cstddef>
#include <string>

enum ProfileEditResult {
    PROFILE_EDIT_UNCHANGED,  // the key already holds exactly that value
    PROFILE_EDIT_REPLACED,   // the key's value was replaced, nothing else
    PROFILE_EDIT_INSERTED,   // the key was added after the section's last line
    PROFILE_EDIT_APPENDED,   // the section and the key were added at the end
    PROFILE_EDIT_UNSUPPORTED // UTF-16 with a stray last byte: not edited
};

// Makes in `pOut` the file `pFile` (`cbFile` bytes, any bytes at all) with
// `pszKey` of section `pszSection` set to `pszValue`.  The names and the
// value are plain text without line ends; the names are ASCII, the value
// is in the file's own 8-bit form: bytes of the ANSI code page for a file
// in it, UTF-8 for a UTF-8 file and for a UTF-16 one (whose edit holds the
// characters the UTF-8 spells).  Where the key is present, only
// its value changes (a line without '=' gets one); where only the section
// is, a "key=value" line follows the section's last line that is not blank
// (where the platform's writer adds a key), ending as that line does;
// otherwise a new section with the key goes at the end.  Other new lines
// end as the file's first line does (CR LF in a file that has no line end
// yet).  For UNSUPPORTED, `pOut` is left empty.
ProfileEditResult EditProfileValue(const char* pFile, size_t cbFile, const char* pszSection,
                                   const char* pszKey, const char* pszValue, std::string* pOut);

// Reads `pszKey` of section `pszSection` from a file in UTF-8 (with or
// without a mark) or UTF-16 (after its mark, either byte order) under the
// rules above, the ones the edit follows.  The value has the blanks around
// it removed, and a pair of the same quotes (' or ") around all of it, as
// the platform's reader does; it is stored as UTF-16 in `pValue`, any byte
// that is not valid UTF-8 as a lone surrogate (Utf8ToUtf16).  Returns false
// when the section or key is missing, or the key's line has no '=': the
// default applies then.  A stray last byte of a UTF-16 file is ignored.
bool ReadProfileValue(const char* pFile, size_t cbFile, const char* pszSection, const char* pszKey,
                      std::u16string* pValue);

// The same read on a file already turned into UTF-16 units (`pUnits`,
// `cUnits`, no byte-order mark): how a file in the ANSI code page is read,
// once the platform has converted it whole, as its own reader does.  As
// that reader takes such a file, section and key names and the value end
// at a NUL: "[COM\0x]" is [COM].
bool ReadProfileUnits(const char16_t* pUnits, size_t cUnits, const char* pszSection,
                      const char* pszKey, std::u16string* pValue);

// An integer value as GetPrivateProfileIntA makes it: `nDefault` for an
// empty value; otherwise blanks and control characters skipped, an
// optional sign, a base prefix 0x, 0o or 0b (lower case, else decimal),
// then digits up to the first character that is not one, wrapping at 32
// bits; no digits give 0.
unsigned int ParseProfileInt(const std::u16string& value, int nDefault);
