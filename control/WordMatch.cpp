// Keyword matching for command selection.
#include "control/WordMatch.h"

#include <cstring>

const char* FindMatchingWord(char** ppWords, const char* pszText, TrainCommand nCommand) {
    if (!ppWords)
        return nullptr;
    const bool bEmptyMatches = EmptyWordMatches(nCommand);
    for (char** pp = ppWords; *pp; pp++) {
        if (**pp == '\0' && !bEmptyMatches)
            continue;
        if (strstr(pszText, *pp))
            return *pp;
    }
    return nullptr;
}

bool MatchWordList(char** ppWords, const char* pszText, TrainCommand nCommand) {
    return FindMatchingWord(ppWords, pszText, nCommand) != nullptr;
}
