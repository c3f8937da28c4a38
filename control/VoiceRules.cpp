// The [VOICE] rules of command selection: whole-phrase matching and the
// call word.
#include "control/VoiceRules.h"

#include <cassert>
#include <cstring>

#include "control/TrainCommand.h"
#include "control/WordMatch.h"

VoiceMatch ParseVoiceMatch(const char* pszValue) {
    static const char kWhole[] = "WHOLE";
    for (size_t i = 0; i < sizeof kWhole; i++) {
        char c = pszValue[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != kWhole[i])
            return VOICE_MATCH_ANY;
    }
    return VOICE_MATCH_WHOLE;
}

bool IsCp932LeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The length in bytes of the character at `psz` (which is not at its end).
// A lead byte with the terminator after it is a broken character, taken as
// one byte so that the scan never steps past the end.
static size_t CharLength(const char* psz, LeadByteTest isLeadByte) {
    assert(*psz);
    if (isLeadByte(static_cast<unsigned char>(psz[0])) && psz[1] != '\0')
        return 2;
    return 1;
}

// Whether the character of `cb` bytes at `psz` is a blank or a mark that a
// dictation puts around words: set aside at the edges of a phrase and
// after a call word.
static bool IsEdgeChar(const char* psz, size_t cb) {
    if (cb == 1)
        return strchr(" \t.,!?", psz[0]) != nullptr;
    // Code page 932: the full-width space 81 40, then 、。，．・？！「」.
    static const unsigned char kMarks[][2] = {
        {0x81, 0x40}, {0x81, 0x41}, {0x81, 0x42}, {0x81, 0x43}, {0x81, 0x44},
        {0x81, 0x45}, {0x81, 0x48}, {0x81, 0x49}, {0x81, 0x75}, {0x81, 0x76},
    };
    for (const auto& mark : kMarks) {
        if (static_cast<unsigned char>(psz[0]) == mark[0] &&
            static_cast<unsigned char>(psz[1]) == mark[1])
            return true;
    }
    return false;
}

// Past the blanks and marks at the start of `psz`.
static const char* SkipEdgeChars(const char* psz, LeadByteTest isLeadByte) {
    while (*psz) {
        size_t cb = CharLength(psz, isLeadByte);
        if (!IsEdgeChar(psz, cb))
            break;
        psz += cb;
    }
    return psz;
}

std::string TrimVoiceEdges(const char* pszPhrase, LeadByteTest isLeadByte) {
    const char* pszStart = SkipEdgeChars(pszPhrase, isLeadByte);
    // From the end only at character bounds, and those are known only by
    // walking from the start: a trail byte of 932 can look like an ASCII
    // mark or like a lead byte.
    const char* pszEnd = pszStart;
    for (const char* p = pszStart; *p;) {
        size_t cb = CharLength(p, isLeadByte);
        if (!IsEdgeChar(p, cb))
            pszEnd = p + cb;
        p += cb;
    }
    return std::string(pszStart, static_cast<size_t>(pszEnd - pszStart));
}

// The keyword of the list that is the whole of `trimmed` (a phrase
// already trimmed); null when none is.
static const char* FindWholeWord(char** ppWords, const std::string& trimmed,
                                 LeadByteTest isLeadByte) {
    if (!ppWords || trimmed.empty())
        return nullptr;
    for (char** pp = ppWords; *pp; pp++) {
        if (TrimVoiceEdges(*pp, isLeadByte) == trimmed)
            return *pp;
    }
    return nullptr;
}

// The part of the phrase the keywords are matched against once the call
// word is taken off; null when the phrase does not begin with it.
static const char* StripCallWord(const std::string& callWord, const char* pszPhrase,
                                 LeadByteTest isLeadByte) {
    if (callWord.empty())
        return pszPhrase;
    const char* p = SkipEdgeChars(pszPhrase, isLeadByte);
    if (strncmp(p, callWord.c_str(), callWord.size()) != 0)
        return nullptr;
    return SkipEdgeChars(p + callWord.size(), isLeadByte);
}

const char* FindSelectingKeyword(char** const ppLists[3], const VoiceRules& rules,
                                 const char* pszPhrase, LeadByteTest isLeadByte, int* pnCommand) {
    assert(pszPhrase && isLeadByte && pnCommand);
    *pnCommand = -1;
    const char* pszRest = StripCallWord(rules.callWord, pszPhrase, isLeadByte);
    if (!pszRest)
        return nullptr;

    static const int kCommands[3] = {CMD_STOP, CMD_FORWARD, CMD_BACKWARD};
    const std::string trimmed =
        rules.nMatch == VOICE_MATCH_WHOLE ? TrimVoiceEdges(pszRest, isLeadByte) : std::string();
    for (int i = 0; i < 3; i++) {
        const char* pszWord = rules.nMatch == VOICE_MATCH_WHOLE
                                  ? FindWholeWord(ppLists[i], trimmed, isLeadByte)
                                  : FindMatchingWord(ppLists[i], pszRest, kCommands[i]);
        if (pszWord) {
            *pnCommand = kCommands[i];
            return pszWord;
        }
    }
    return nullptr;
}

int SelectCommandFor(char** const ppLists[3], const VoiceRules& rules, const char* pszPhrase,
                     LeadByteTest isLeadByte) {
    int nCommand;
    FindSelectingKeyword(ppLists, rules, pszPhrase, isLeadByte, &nCommand);
    return nCommand;
}
