// Keyword lists: the words of one command, split from a comma-separated
// settings value.
//
// A list is a `new`-allocated array of `new`-allocated NUL-terminated byte
// strings in the ANSI code page, ended by a null pointer.  Nothing here
// depends on the platform; settings/Settings.cpp feeds it from dired.ini.
#pragma once

#include <cstddef>
#include <string>

// Splits `pszValue` at every comma byte (0x2C) into a new list of one word
// more than there are commas.  Words are kept exactly as they stand: no
// trimming, and empty words (from adjacent, leading or trailing commas, or
// an empty value) are kept too.  A comma byte never occurs inside a
// Shift_JIS double-byte character, so no character is ever cut.
char** SplitWordList(const char* pszValue);

// Frees every word of the list and then the list itself.  A null list is
// accepted and does nothing.
void FreeWordList(char** ppWords);

// Turns one character, given as its UTF-16 units (one, or a surrogate
// pair), into the ANSI code page, appending its bytes to `pOut`; false when
// the code page has no form of it.  `pContext` is the caller's.
using AnsiCharConverter = bool (*)(const char16_t* pUnits, size_t cUnits, std::string* pOut,
                                   void* pContext);

// The longest value a keyword list is built from, in bytes of the ANSI
// code page: what a 512-byte buffer of the platform's reader holds.
constexpr size_t kMaxWordValueBytes = 511;

// Builds the list of a value read as UTF-16 (a UTF-8 or UTF-16 settings
// file), as SplitWordList builds it from an ANSI value:
//   - the value ends at its first U+0000, as an ANSI value ends at a NUL;
//   - it is split at every comma into keywords, each converted character
//     by character with `convert`;
//   - a keyword that holds a character that could not be decoded from the
//     file (a lone surrogate), that `convert` refuses, or whose converted
//     bytes would hold a comma, is dropped from the list;
//   - the kept keywords, joined by commas, are cut to at most
//     kMaxWordValueBytes bytes, never inside a character, and split again.
// Empty keywords are kept, as in any list.  When every keyword was
// dropped, the list has no word at all (and so matches no phrase).
char** BuildConvertedWordList(const std::u16string& value, AnsiCharConverter convert,
                              void* pContext);
