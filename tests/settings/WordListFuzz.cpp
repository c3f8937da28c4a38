// Fuzzes keyword lists end to end: a settings value is split into words and
// a phrase is matched against them.  The input is the value, a NUL byte,
// then the phrase (up to any further NUL).  Besides the sanitizers'
// findings, the split must give back the value exactly and the match must
// agree with a plain substring search.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "control/WordMatch.h"
#include "settings/WordList.h"

static void Check(bool bOk) {
    if (!bOk)
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size) {
    std::string input(reinterpret_cast<const char*>(pData), size);
    size_t nul = input.find('\0');
    std::string value = input.substr(0, nul);
    std::string text;
    if (nul != std::string::npos) {
        text = input.substr(nul + 1);
        text = text.substr(0, text.find('\0'));
    }

    char** ppWords = SplitWordList(value.c_str());

    // One word more than commas; none holds a comma; joined with commas
    // they are the value again, byte for byte.
    size_t commas = 0;
    for (char c : value)
        commas += c == ',';
    size_t count = 0;
    std::string joined;
    bool bReference = false;
    for (char** pp = ppWords; *pp; pp++, count++) {
        std::string word = *pp;
        Check(word.find(',') == std::string::npos);
        joined += (count ? "," : "") + word;
        bReference = bReference || text.find(word) != std::string::npos;
    }
    Check(count == commas + 1);
    Check(joined == value);

    Check(MatchWordList(ppWords, text.c_str()) == bReference);
    Check(!MatchWordList(nullptr, text.c_str()));

    FreeWordList(ppWords);
    return 0;
}
