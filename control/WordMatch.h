// Whether a recognised phrase holds any keyword of a command.
#pragma once

#include "control/TrainCommand.h"

// Whether `byte` starts a double-byte character in the ANSI code page the
// phrase is in (IsDBCSLeadByte on Windows; a fixed code-page-932 test
// natively).
using LeadByteTest = bool (*)(unsigned char byte);

// Lead bytes of code page 932 (Shift_JIS): 81-9F and E0-FC.  The native
// stand-in for IsDBCSLeadByte, for tests and the benchmark.
bool IsCp932LeadByte(unsigned char byte);

// The length in bytes of the character at `psz` (which is not at its
// end) in the code page `isLeadByte` describes.  A lead byte with the
// terminator after it is a broken character, taken as one byte so that a
// walk never steps past the end.
inline unsigned CharLengthAt(const char* psz, LeadByteTest isLeadByte) {
    if (isLeadByte(static_cast<unsigned char>(psz[0])) && psz[1] != '\0')
        return 2;
    return 1;
}

// Whether an empty word of `nCommand`'s list (an empty value, or a
// separator at either end or beside another) matches.  It occurs in every
// text, so in STOP's list it matches every phrase, as it always did:
// stopping on any phrase is the safe side, and so is an empty word among
// others there.  In FORWARD's and BACKWARD's it matches nothing, so that a
// stray comma never starts the train.
inline bool EmptyWordMatches(TrainCommand nCommand) {
    return nCommand == CMD_STOP;
}

// True when some word of `nCommand`'s list occurs in `pszText` as whole
// characters of it: byte for byte (no case folding, no trimming), starting
// where a character of the text starts and ending where one ends, the
// characters found by walking the text from its start with `isLeadByte`.
// Bytes that only look like a keyword across two characters (後 is 8C E3,
// and トイレ's レ is 83 8C) are no keyword.  An empty word only as
// EmptyWordMatches says.  A null list holds no words and matches nothing.
bool MatchWordList(char** ppWords, const char* pszText, TrainCommand nCommand,
                   LeadByteTest isLeadByte);

// The first word of the list, in list order, that MatchWordList would find
// in `pszText`; null when none does.  The settings dialog shows it, so that
// a person sees which keyword a phrase hit.
const char* FindMatchingWord(char** ppWords, const char* pszText, TrainCommand nCommand,
                             LeadByteTest isLeadByte);
