// Setting one value in the bytes of an initialisation file, leaving every
// other byte as it was.
//
// The platform's own writer may rebuild the whole file from what it parsed
// (Wine's does: blank lines, blanks around '=', line-end style, bytes after
// a NUL and characters the code page cannot round-trip are all lost), so
// the program edits its settings file itself and only checks the result
// with the platform's reader (settings/ProfileWrite.cpp).  Nothing here
// depends on the platform.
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
    PROFILE_EDIT_INSERTED,   // the key was added as the section's first line
    PROFILE_EDIT_APPENDED,   // the section and the key were added at the end
    PROFILE_EDIT_UNSUPPORTED // UTF-16 with a stray last byte: not edited
};

// Makes in `pOut` the file `pFile` (`cbFile` bytes, any bytes at all) with
// `pszKey` of section `pszSection` set to `pszValue`.  The names and the
// value are plain text without line ends.  Where the key is present, only
// its value changes (a line without '=' gets one); where only the section
// is, a "key=value" line follows its header; otherwise a new section with
// the key goes at the end.  New lines end as the file's first line does
// (CR LF in a file that has no line end yet).  For UNSUPPORTED, `pOut` is
// left empty.
ProfileEditResult EditProfileValue(const char* pFile, size_t cbFile, const char* pszSection,
                                   const char* pszKey, const char* pszValue, std::string* pOut);
