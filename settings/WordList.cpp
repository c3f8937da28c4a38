// Splitting settings values into keyword lists, and freeing them.
#include "settings/WordList.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "settings/TextEncoding.h"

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

// One keyword in the code page, with the ends of its characters (the only
// places a cut may fall).
struct ConvertedWord {
    std::string bytes;
    std::vector<size_t> ends;
};

static bool ConvertWord(const char16_t* p, size_t c, AnsiCharConverter convert, void* pContext,
                        ConvertedWord* pWord) {
    if (!IsWellFormedUtf16(p, c))
        return false;
    for (size_t i = 0; i < c;) {
        size_t n = (p[i] >= 0xD800 && p[i] <= 0xDBFF) ? 2 : 1;
        std::string one;
        if (!convert(p + i, n, &one, pContext) || one.empty() ||
            one.find(',') != std::string::npos || one.find('\0') != std::string::npos)
            return false;
        pWord->bytes += one;
        pWord->ends.push_back(pWord->bytes.size());
        i += n;
    }
    return true;
}

char** BuildConvertedWordList(const std::u16string& value, AnsiCharConverter convert,
                              void* pContext) {
    const size_t c = std::min(value.find(u'\0'), value.size());
    std::string joined;
    size_t cut = 0; // the longest allowed prefix of `joined` so far
    size_t kept = 0;
    for (size_t begin = 0; begin <= c;) {
        size_t end = begin;
        while (end < c && value[end] != u',')
            end++;
        ConvertedWord word;
        if (ConvertWord(value.data() + begin, end - begin, convert, pContext, &word)) {
            if (kept > 0)
                joined += ',';
            if (joined.size() <= kMaxWordValueBytes)
                cut = joined.size();
            size_t at = joined.size();
            joined += word.bytes;
            for (size_t e : word.ends) {
                if (at + e <= kMaxWordValueBytes)
                    cut = at + e;
            }
            kept++;
        }
        begin = end + 1;
    }
    if (kept == 0) {
        char** ppNone = new char*[1];
        ppNone[0] = nullptr;
        return ppNone;
    }
    joined.resize(cut);
    return SplitWordList(joined.c_str());
}
