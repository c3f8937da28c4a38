// Splitting settings values into keyword lists, and freeing them.
#include "settings/WordList.h"

#include <cstddef>
#include <cstring>

char** SplitWordList(const char* pszValue) {
    // Every comma ends one word and starts another, so there is always at
    // least one word, possibly empty.
    size_t count = 1;
    for (const char* p = pszValue; *p; p++) {
        if (*p == ',')
            count++;
    }

    char** ppWords = new char*[count + 1];
    const char* pszWord = pszValue;
    for (size_t i = 0; i < count; i++) {
        const char* pszEnd = strchr(pszWord, ',');
        if (!pszEnd)
            pszEnd = pszWord + strlen(pszWord);
        size_t len = (size_t)(pszEnd - pszWord);
        char* psz = new char[len + 1];
        memcpy(psz, pszWord, len);
        psz[len] = '\0';
        ppWords[i] = psz;
        // Past the comma; after the last word this is one past the
        // terminator and is never read.
        pszWord = pszEnd + 1;
    }
    ppWords[count] = nullptr;
    return ppWords;
}

void FreeWordList(char** ppWords) {
    if (!ppWords)
        return;
    for (char** pp = ppWords; *pp; pp++)
        delete[] * pp;
    delete[] ppWords;
}
