// Keyword lists: the words of one command, split from a settings value.
//
// A list is a `new`-allocated array of `new`-allocated NUL-terminated byte
// strings in the ANSI code page, ended by a null pointer.  Nothing here
// depends on the platform; settings/Settings.cpp feeds it from dired.ini
// and tells it what the code page's separators look like.
//
// Keywords are separated by ',' and, because a Japanese user types them,
// by the full-width 、 (U+3001) and ， (U+FF0C).  A value is used up to
// kMaxWordValueBytes bytes in the ANSI code page, and only whole keywords
// count: a keyword that does not end within that length is dropped with
// everything after it, so that a cut never leaves a partial keyword, nor
// an empty one made by a separator just before the cut.
#pragma once

#include <cstddef>
#include <string>

// The longest value a keyword list is built from, in bytes of the ANSI
// code page: what the platform's 512-byte buffer always held.
constexpr size_t kMaxWordValueBytes = 511;

// How keywords are told apart in the bytes of the ANSI code page.  0x41
// and 0x43, the second bytes of 、 and ， in Shift_JIS, are also the second
// bytes of other characters, so the split walks whole characters.
struct WordSyntax {
    // Whether a byte starts a double-byte character (IsDBCSLeadByte on
    // Windows); null for a code page without them (UTF-8 needs none: no
    // character's bytes hold another's).
    bool (*pfnIsLeadByte)(unsigned char byte);
    // The ANSI forms of 、 and ，; null where the code page has none.
    const char* apszWideSeparators[2];
};

// Shift_JIS (code page 932), the code page of the Japanese systems the
// defaults are written for: for builds and tests with no platform to ask.
extern const WordSyntax kShiftJisWordSyntax;

// Splits `pszValue` into a new list: at every ',' and, with `pSyntax`, at
// every 、 and ， that starts a character.  Words are kept exactly as they
// stand: no trimming, and an empty word (from adjacent, leading or
// trailing separators, or an empty value) is kept too, since whether it
// matches is the list's command's to say (control/WordMatch.h).  Only
// whole words within kMaxWordValueBytes are kept; when some were dropped,
// any empty words at the new end go too and `*pbShortened` (when given)
// is set.  A null `pSyntax` splits at commas only.
char** SplitWordList(const char* pszValue, const WordSyntax* pSyntax = nullptr,
                     bool* pbShortened = nullptr);

// Frees every word of the list and then the list itself.  A null list is
// accepted and does nothing.
void FreeWordList(char** ppWords);

// Turns one character, given as its UTF-16 units (one, or a surrogate
// pair), into the ANSI code page, appending its bytes to `pOut`; false when
// the code page has no form of it.  `pContext` is the caller's.
using AnsiCharConverter = bool (*)(const char16_t* pUnits, size_t cUnits, std::string* pOut,
                                   void* pContext);

// Whether a UTF-16 unit separates keywords in a value read as text.
bool IsWordSeparator(char16_t unit);

// Builds the list of a value read as UTF-16 (a UTF-8 or UTF-16 settings
// file), as SplitWordList builds it from an ANSI value:
//   - the value ends at its first U+0000, as an ANSI value ends at a NUL;
//   - it is split at every ',', 、 and ， into keywords, each converted
//     character by character with `convert`;
//   - a keyword that holds a character that could not be decoded from the
//     file (a lone surrogate), that `convert` refuses, or whose converted
//     bytes would hold a comma, is dropped from the list and takes no room;
//   - the kept keywords, with the converted separator before each but the
//     first, count against kMaxWordValueBytes as an ANSI value's bytes do,
//     and the cut keeps whole keywords only (`*pbShortened` as above).
// Empty keywords are kept, as in any list.  When every keyword was
// dropped, the list has no word at all (and so matches no phrase).
char** BuildConvertedWordList(const std::u16string& value, AnsiCharConverter convert,
                              void* pContext, bool* pbShortened = nullptr);
