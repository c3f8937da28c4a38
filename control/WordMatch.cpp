// Keyword matching for command selection.
#include "control/WordMatch.h"

#include <cstring>

bool MatchWordList(char** ppWords, const char* pszText) {
    if (!ppWords)
        return false;
    for (char** pp = ppWords; *pp; pp++) {
        if (strstr(pszText, *pp))
            return true;
    }
    return false;
}
