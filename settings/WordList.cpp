// Splitting settings values into keyword lists, and freeing them.
#include "settings/WordList.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <vector>

#include "settings/TextEncoding.h"

static bool IsShiftJisLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

const WordSyntax kShiftJisWordSyntax = {IsShiftJisLeadByte, {"\x81\x41", "\x81\x43"}};

bool IsWordSeparator(char16_t unit) {
    return unit == u',' || unit == u'\u3001' || unit == u'\uFF0C';
}

// The list of `words`, in order.
static char** MakeList(const std::vector<std::string>& words) {
    char** ppWords = new char*[words.size() + 1];
    for (size_t i = 0; i < words.size(); i++) {
        char* psz = new char[words[i].size() + 1];
        memcpy(psz, words[i].c_str(), words[i].size() + 1);
        ppWords[i] = psz;
    }
    ppWords[words.size()] = nullptr;
    return ppWords;
}

// One keyword and the bytes it ends at in the value (the separators and
// keywords before it included): what the cut looks at.
struct PlacedWord {
    std::string bytes;
    size_t end;
};

// The whole keywords within kMaxWordValueBytes, in order.  When the cut
// drops any, empty ones left at the end go as well: an empty last keyword
// would be the cut's doing, not the user's.
static char** CutToWholeWords(const std::vector<PlacedWord>& placed, bool* pbShortened) {
    std::vector<std::string> kept;
    for (const PlacedWord& w : placed) {
        if (w.end > kMaxWordValueBytes)
            break;
        kept.push_back(w.bytes);
    }
    const bool bShortened = kept.size() < placed.size();
    while (bShortened && !kept.empty() && kept.back().empty())
        kept.pop_back();
    if (pbShortened)
        *pbShortened = bShortened;
    return MakeList(kept);
}

// The length of the separator starting at `p`, 0 when there is none.
static size_t SeparatorAt(const char* p, const WordSyntax* pSyntax) {
    if (*p == ',')
        return 1;
    if (!pSyntax)
        return 0;
    for (const char* pszSep : pSyntax->apszWideSeparators) {
        size_t n = pszSep ? strlen(pszSep) : 0;
        if (n > 0 && strncmp(p, pszSep, n) == 0)
            return n;
    }
    return 0;
}

char** SplitWordList(const char* pszValue, const WordSyntax* pSyntax, bool* pbShortened) {
    assert(pszValue);
    // Every separator ends one word and starts another, so there is always
    // at least one word, possibly empty, before the cut.
    std::vector<PlacedWord> placed;
    const char* pszWord = pszValue;
    const char* p = pszValue;
    for (;;) {
        size_t cSep = *p ? SeparatorAt(p, pSyntax) : 0;
        if (*p == '\0' || cSep > 0) {
            placed.push_back({std::string(pszWord, p), static_cast<size_t>(p - pszValue)});
            if (*p == '\0')
                break;
            p += cSep;
            pszWord = p;
            continue;
        }
        // A lead byte takes its trail byte with it, unless the value ends
        // there or a comma follows: a broken character is one byte, and a
        // comma byte always separates, being no character's second byte.
        bool bLead = pSyntax && pSyntax->pfnIsLeadByte &&
                     pSyntax->pfnIsLeadByte(static_cast<unsigned char>(*p)) && p[1] != '\0' &&
                     p[1] != ',';
        p += bLead ? 2 : 1;
    }
    return CutToWholeWords(placed, pbShortened);
}

void FreeWordList(char** ppWords) {
    if (!ppWords)
        return;
    for (char** pp = ppWords; *pp; pp++)
        delete[] * pp;
    delete[] ppWords;
}

// One keyword in the code page; false when it has no form there.
static bool ConvertWord(const char16_t* p, size_t c, AnsiCharConverter convert, void* pContext,
                        std::string* pWord) {
    if (!IsWellFormedUtf16(p, c))
        return false;
    for (size_t i = 0; i < c;) {
        const size_t n = Utf16CharLength(p + i, c - i);
        std::string one;
        if (!convert(p + i, n, &one, pContext) || one.empty() ||
            one.find(',') != std::string::npos || one.find('\0') != std::string::npos)
            return false;
        *pWord += one;
        i += n;
    }
    return true;
}

char** BuildConvertedWordList(const std::u16string& value, AnsiCharConverter convert,
                              void* pContext, bool* pbShortened) {
    const size_t c = std::min(value.find(u'\0'), value.size());
    std::vector<PlacedWord> placed;
    size_t cb = 0; // bytes of what is kept so far, separators included
    for (size_t begin = 0; begin <= c;) {
        size_t end = begin;
        while (end < c && !IsWordSeparator(value[end]))
            end++;
        std::string word;
        if (ConvertWord(value.data() + begin, end - begin, convert, pContext, &word)) {
            if (!placed.empty()) {
                // The separator in front, as many bytes as it takes in the
                // code page (one where it has no form).
                std::string sep;
                cb +=
                    convert(&value[begin - 1], 1, &sep, pContext) && !sep.empty() ? sep.size() : 1;
            }
            cb += word.size();
            placed.push_back({word, cb});
        }
        begin = end + 1;
    }
    return CutToWholeWords(placed, pbShortened);
}
