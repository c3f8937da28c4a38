// Keyword matching for command selection.
#include "control/WordMatch.h"

#include <cassert>
#include <cstring>

bool IsCp932LeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Whether `pszWord` (not empty) stands at `psz`, a character start of the
// text, and ends where a character of the text ends.  A keyword is made of
// whole characters, so its end falls on one; a broken keyword read from a
// file (a lead byte last) would end inside a character of the text, and
// does not match there.
static bool WordAt(const char* psz, const char* pszWord, size_t cbWord, LeadByteTest isLeadByte) {
    if (strncmp(psz, pszWord, cbWord) != 0)
        return false;
    size_t at = 0;
    while (at < cbWord)
        at += CharLengthAt(psz + at, isLeadByte);
    return at == cbWord;
}

// Whether the word occurs in the text at a character start.
static bool OccursAtCharacter(const char* pszText, const char* pszWord, LeadByteTest isLeadByte) {
    const size_t cbWord = strlen(pszWord);
    assert(cbWord > 0);
    for (const char* p = pszText; *p; p += CharLengthAt(p, isLeadByte)) {
        if (WordAt(p, pszWord, cbWord, isLeadByte))
            return true;
    }
    return false;
}

const char* FindMatchingWord(char** ppWords, const char* pszText, TrainCommand nCommand,
                             LeadByteTest isLeadByte) {
    assert(pszText && isLeadByte);
    if (!ppWords)
        return nullptr;
    const bool bEmptyMatches = EmptyWordMatches(nCommand);
    for (char** pp = ppWords; *pp; pp++) {
        if (**pp == '\0') {
            // It occurs in every text, the empty one included.
            if (bEmptyMatches)
                return *pp;
            continue;
        }
        if (OccursAtCharacter(pszText, *pp, isLeadByte))
            return *pp;
    }
    return nullptr;
}

bool MatchWordList(char** ppWords, const char* pszText, TrainCommand nCommand,
                   LeadByteTest isLeadByte) {
    return FindMatchingWord(ppWords, pszText, nCommand, isLeadByte) != nullptr;
}
