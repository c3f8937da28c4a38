// The [VOICE] rules of command selection: whole-phrase matching and the
// call word.
#include "control/VoiceRules.h"

#include <cassert>
#include <cstring>

#include "control/TrainCommand.h"
#include "control/WordMatch.h"

// A character of the value as the ASCII one it stands for: the
// full-width forms FF01-FF5E are the ASCII characters 21-7E, and the
// full-width space is a space.
static char16_t AsciiFormOf(char16_t u) {
    if (u >= 0xFF01 && u <= 0xFF5E)
        return static_cast<char16_t>(u - 0xFF01 + 0x21);
    if (u == 0x3000)
        return ' ';
    return u;
}

VoiceMatch ParseVoiceMatch(const char16_t* pszValue) {
    assert(pszValue);
    std::u16string word;
    for (const char16_t* p = pszValue; *p; p++) {
        char16_t u = AsciiFormOf(*p);
        if (u == ' ' || u == '\t' || u == ';')
            break;
        if (u >= 'a' && u <= 'z')
            u = static_cast<char16_t>(u - 'a' + 'A');
        word += u;
    }
    return word.empty() || word == u"ANY" ? VOICE_MATCH_ANY : VOICE_MATCH_WHOLE;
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
        size_t cb = CharLengthAt(psz, isLeadByte);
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
        size_t cb = CharLengthAt(p, isLeadByte);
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
    // The call word must end where a character of the phrase ends.
    if (strncmp(p, callWord.c_str(), callWord.size()) != 0)
        return nullptr;
    size_t at = 0;
    while (at < callWord.size())
        at += CharLengthAt(p + at, isLeadByte);
    if (at != callWord.size())
        return nullptr;
    return SkipEdgeChars(p + callWord.size(), isLeadByte);
}

static const TrainCommand kCommands[3] = {CMD_STOP, CMD_FORWARD, CMD_BACKWARD};

// The keyword of list `i` that `pszText` holds under `nMatch`; null when
// none.
static const char* FindKeyword(char** const ppLists[3], int i, VoiceMatch nMatch,
                               const char* pszText, LeadByteTest isLeadByte) {
    if (nMatch == VOICE_MATCH_WHOLE)
        return FindWholeWord(ppLists[i], TrimVoiceEdges(pszText, isLeadByte), isLeadByte);
    return FindMatchingWord(ppLists[i], pszText, kCommands[i], isLeadByte);
}

VoiceSelection SelectByVoiceRules(char** const ppLists[3], const VoiceRules& rules,
                                  const char* pszPhrase, LeadByteTest isLeadByte,
                                  VoiceWords nWords) {
    assert(pszPhrase && isLeadByte);
    VoiceSelection selection;
    const char* pszCalled = StripCallWord(rules.callWord, pszPhrase, isLeadByte);

    // STOP first, and on any phrase: past the call word when it begins the
    // phrase, else on the phrase as it stands.
    const char* pszWord =
        FindKeyword(ppLists, 0, rules.nMatch, pszCalled ? pszCalled : pszPhrase, isLeadByte);
    if (pszWord) {
        selection.nCommand = CMD_STOP;
        selection.pszKeyword = pszWord;
        return selection;
    }

    // The moving words, which only a called phrase while the switch is on
    // may give.  When something holds them back, whether they would have
    // acted is still worked out, so that the reason can be told.
    VoiceHold nHold = VOICE_NOT_HELD;
    if (nWords == VOICE_STOP_WORDS_ONLY)
        nHold = VOICE_HELD_BY_PAUSE;
    else if (!pszCalled)
        nHold = VOICE_HELD_BY_CALL_WORD;
    const char* pszText = pszCalled ? pszCalled : pszPhrase;
    for (int i = 1; i < 3; i++) {
        pszWord = FindKeyword(ppLists, i, rules.nMatch, pszText, isLeadByte);
        if (!pszWord)
            continue;
        if (nHold == VOICE_NOT_HELD) {
            selection.nCommand = kCommands[i];
            selection.pszKeyword = pszWord;
        } else {
            selection.nHold = nHold;
            selection.nHeldCommand = kCommands[i];
            selection.pszHeldKeyword = pszWord;
        }
        return selection;
    }
    return selection;
}

int SelectCommandFor(char** const ppLists[3], const VoiceRules& rules, const char* pszPhrase,
                     LeadByteTest isLeadByte, VoiceWords nWords) {
    return SelectByVoiceRules(ppLists, rules, pszPhrase, isLeadByte, nWords).nCommand;
}
