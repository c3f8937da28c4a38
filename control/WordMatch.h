// Whether a recognised phrase holds any keyword of a command.
#pragma once

#include "control/TrainCommand.h"

// Whether an empty word of `nCommand`'s list (an empty value, or a
// separator at either end or beside another) matches.  It occurs in every
// text, so in STOP's list it matches every phrase, as it always did:
// stopping on any phrase is the safe side, and so is an empty word among
// others there.  In FORWARD's and BACKWARD's it matches nothing, so that a
// stray comma never starts the train.
inline bool EmptyWordMatches(TrainCommand nCommand) {
    return nCommand == CMD_STOP;
}

// True when some word of `nCommand`'s list occurs anywhere in `pszText`,
// compared byte by byte: no case folding, no trimming, no regard for the
// bounds of double-byte characters; an empty word only as
// EmptyWordMatches says.  A null list holds no words and matches nothing.
bool MatchWordList(char** ppWords, const char* pszText, TrainCommand nCommand);

// The first word of the list, in list order, that MatchWordList would find
// in `pszText`; null when none does.  The settings dialog shows it, so that
// a person sees which keyword a phrase hit.
const char* FindMatchingWord(char** ppWords, const char* pszText, TrainCommand nCommand);
