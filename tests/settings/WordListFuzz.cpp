// Fuzzes keyword lists end to end: a settings value is split into words and
// a phrase is matched against them.  The input is one byte choosing the
// syntax (odd: Shift_JIS with its 、 and ，; even: commas only), the value,
// a NUL byte, then the phrase (up to any further NUL).  Besides the
// sanitizers' findings: the words joined by their separators are the value
// itself, or, when it is longer than 511 bytes, a start of it that ends
// where a word ended, with no empty last word; and the match agrees with a
// substring search that counts only an occurrence starting and ending at
// character bounds of the phrase (in the syntax's code page, or at every
// byte without one), in which an empty word counts for STOP only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/WordMatch.h"
#include "settings/WordList.h"

static void Check(bool bOk) {
    if (!bOk)
        abort();
}

static bool EveryByteStarts(unsigned char) {
    return false;
}

// Where each character of `text` starts, and its end: the bounds a
// keyword may begin and end at.
static std::vector<bool> CharacterBounds(const std::string& text,
                                         bool (*pfnIsLeadByte)(unsigned char)) {
    std::vector<bool> bounds(text.size() + 1, false);
    for (size_t i = 0; i < text.size();) {
        bounds[i] = true;
        i += pfnIsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    }
    bounds[text.size()] = true;
    return bounds;
}

// Whether `word` occurs in `text` from one bound to another.
static bool FoundAtBounds(const std::string& text, const std::vector<bool>& bounds,
                          const std::string& word) {
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        if (bounds[at] && bounds[at + word.size()])
            return true;
    }
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size) {
    if (size == 0)
        return 0;
    const WordSyntax* pSyntax = (pData[0] & 1) ? &kShiftJisWordSyntax : nullptr;
    std::string input(reinterpret_cast<const char*>(pData + 1), size - 1);
    size_t nul = input.find('\0');
    std::string value = input.substr(0, nul);
    std::string text;
    if (nul != std::string::npos) {
        text = input.substr(nul + 1);
        text = text.substr(0, text.find('\0'));
    }

    bool bShortened = false;
    char** ppWords = SplitWordList(value.c_str(), pSyntax, &bShortened);
    const LeadByteTest isLeadByte = pSyntax ? pSyntax->pfnIsLeadByte : EveryByteStarts;
    const std::vector<bool> bounds = CharacterBounds(text, isLeadByte);

    // Each word is found in the value where the last one ended (past one
    // separator), holds no comma, and the words end within 511 bytes.
    size_t at = 0;
    size_t count = 0;
    bool abReference[3] = {false, false, false};
    for (char** pp = ppWords; *pp; pp++, count++) {
        std::string word = *pp;
        Check(word.find(',') == std::string::npos);
        if (count > 0) {
            size_t cSep = value.compare(at, 1, ",") == 0 ? 1 : 2;
            Check(pSyntax || cSep == 1);
            at += cSep;
        }
        Check(value.compare(at, word.size(), word) == 0);
        at += word.size();
        Check(at <= kMaxWordValueBytes);
        bool bFound = word.empty() || FoundAtBounds(text, bounds, word);
        abReference[CMD_STOP] = abReference[CMD_STOP] || bFound;
        abReference[CMD_FORWARD] = abReference[CMD_FORWARD] || (bFound && !word.empty());
    }
    abReference[CMD_BACKWARD] = abReference[CMD_FORWARD];
    Check(bShortened == (value.size() > kMaxWordValueBytes));
    if (!bShortened) {
        Check(at == value.size());
        Check(count >= 1);
    } else {
        // What was dropped starts with a separator, unless nothing is kept.
        Check(count == 0 || value[at] == ',' || pSyntax);
        Check(count == 0 || *ppWords[count - 1] != '\0');
    }

    for (TrainCommand nCommand : {CMD_STOP, CMD_FORWARD, CMD_BACKWARD}) {
        Check(MatchWordList(ppWords, text.c_str(), nCommand, isLeadByte) == abReference[nCommand]);
        Check(!MatchWordList(nullptr, text.c_str(), nCommand, isLeadByte));
    }

    FreeWordList(ppWords);
    return 0;
}
