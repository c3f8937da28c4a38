// Whether a recognised phrase holds any keyword of a command.
#pragma once

// True when some word of the list occurs anywhere in `pszText`, compared
// byte by byte: no case folding, no trimming, no regard for the bounds of
// double-byte characters.  An empty word occurs in every text; a null list
// holds no words and matches nothing.
bool MatchWordList(char** ppWords, const char* pszText);

// The first word of the list, in list order, that MatchWordList would find
// in `pszText`; null when none does.  The settings dialog shows it, so that
// a person sees which keyword a phrase hit.
const char* FindMatchingWord(char** ppWords, const char* pszText);
