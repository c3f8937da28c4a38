// Keyword matching for command selection.
#include "control/WordMatch.h"

#include <cstring>

const char* FindMatchingWord(char** ppWords, const char* pszText) {
    if (!ppWords)
        return nullptr;
    for (char** pp = ppWords; *pp; pp++) {
        if (strstr(pszText, *pp))
            return *pp;
    }
    return nullptr;
}

bool MatchWordList(char** ppWords, const char* pszText) {
    return FindMatchingWord(ppWords, pszText) != nullptr;
}
