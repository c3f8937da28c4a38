// The settings dialog's decisions.
#include "control/SettingsForm.h"

#include <cassert>

#include "control/WordMatch.h"
#include "settings/TextEncoding.h"

// Trims blanks at both ends, takes at most one sign, then builds the number digit by digit: " -90
// " gives 90, then -90. `*pnAngle` is written only on ANGLE_OK, so after any other result the
// caller's value is unchanged.
AngleCheck ParseAngleText(const std::u16string& text, int* pnAngle) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t'))
        b++;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t'))
        e--;
    bool bMinus = false;
    if (b < e && (text[b] == '+' || text[b] == '-')) {
        bMinus = text[b] == '-';
        b++;
    }
    if (b == e)
        return ANGLE_NOT_WHOLE;
    // Capped rather than wrapped, so that a long run of digits is out of
    // range rather than some angle within it.
    long value = 0;
    for (size_t i = b; i < e; i++) {
        if (text[i] < '0' || text[i] > '9')
            return ANGLE_NOT_WHOLE;
        // Once the value passes 1500, further digits are still checked but no longer added, so it
        // never exceeds 15009: "99999" stops at 9999 and is out of range, while "000150" still
        // gives 150.
        if (value <= kMaxServoAngle * 10L)
            value = value * 10 + (text[i] - '0');
    }
    if (bMinus)
        value = -value;
    if (value < kMinServoAngle || value > kMaxServoAngle)
        return ANGLE_OUT_OF_RANGE;
    *pnAngle = static_cast<int>(value);
    return ANGLE_OK;
}

// The blanks the file's reader drops around a value.
static bool IsEdgeBlank(char16_t u) {
    return u == ' ' || u == '\t' || u == '\v' || u == '\f' || u == 0x1A;
}

// `ansi` is left empty for a control character or a keyword without a form, but holds the whole
// converted value for KEYWORDS_TOO_LONG and KEYWORDS_EDGE_BLANK.
KeywordReport CheckKeywordValue(const std::u16string& value, AnsiCharConverter convert,
                                void* pContext) {
    KeywordReport report;
    for (char16_t u : value) {
        // Edge blanks pass here wherever they stand; the last check refuses them only at the ends
        // of the value.
        if (u < 0x20 && !IsEdgeBlank(u)) {
            report.check = KEYWORDS_CONTROL_CHAR;
            return report;
        }
    }

    // Keyword by keyword, so that the one without a form can be named.
    // The separators go into the code page as they stand, as they will be
    // stored in a file of it.
    size_t start = 0;
    for (;;) {
        size_t end = start;
        while (end < value.size() && !IsWordSeparator(value[end]))
            end++;
        // The loop runs once even for an empty value, and once more after a trailing separator, so
        // "" and "a," both set the flag.
        if (end == start)
            report.bHasEmptyKeyword = true;
        for (size_t i = start; i < end;) {
            // A surrogate pair goes to the converter as one unit; half a pair is refused without
            // asking it.
            const size_t c = Utf16CharLength(value.data() + i, end - i);
            if ((c == 1 && IsSurrogate(value[i])) ||
                !convert(value.data() + i, c, &report.ansi, pContext)) {
                report.check = KEYWORDS_NO_ANSI_FORM;
                report.badKeyword = value.substr(start, end - start);
                report.ansi.clear();
                return report;
            }
            i += c;
        }
        if (end == value.size())
            break;
        // A separator the code page cannot hold becomes a comma, so the keywords stay apart.
        if (!convert(&value[end], 1, &report.ansi, pContext))
            report.ansi += ',';
        start = end + 1;
    }

    if (report.ansi.size() > kMaxWordValueBytes) {
        report.check = KEYWORDS_TOO_LONG;
        return report;
    }
    const size_t n = value.size();
    // The length test keeps a lone quote character from counting as its own pair.
    if (n > 0 && (IsEdgeBlank(value[0]) || IsEdgeBlank(value[n - 1]) ||
                  (n >= 2 && (value[0] == '"' || value[0] == '\'') && value[n - 1] == value[0]))) {
        report.check = KEYWORDS_EDGE_BLANK;
        return report;
    }
    return report;
}

PhraseVerdict JudgePhraseByRules(const std::u16string values[3], const VoiceRules& rules,
                                 const char* pszPhrase, AnsiCharConverter convert, void* pContext,
                                 LeadByteTest isLeadByte) {
    assert(pszPhrase && isLeadByte);
    char** ppLists[3];
    for (int i = 0; i < 3; i++)
        ppLists[i] = BuildConvertedWordList(values[i], convert, pContext);
    PhraseVerdict verdict;
    const VoiceSelection selection = SelectByVoiceRules(ppLists, rules, pszPhrase, isLeadByte);
    // When neither branch applies, the verdict keeps its defaults, where `nCommand` is CMD_STOP;
    // `bMatched` and `nHold` must be read first.
    if (selection.nCommand >= 0) {
        verdict.bMatched = true;
        verdict.nCommand = selection.nCommand;
        verdict.keyword = selection.pszKeyword;
    } else if (selection.nHold == VOICE_HELD_BY_CALL_WORD) {
        verdict.nHold = selection.nHold;
        verdict.nCommand = selection.nHeldCommand;
        verdict.keyword = selection.pszHeldKeyword;
    }
    // The verdict's string already has its own copy of the keyword, so the lists can go.
    for (char** ppWords : ppLists)
        FreeWordList(ppWords);
    return verdict;
}

PhraseVerdict JudgePhrase(const std::u16string values[3], const char* pszPhrase,
                          AnsiCharConverter convert, void* pContext) {
    // The lead-byte test is fixed to code page 932, so `pszPhrase` and the output of `convert`
    // must be in it too.
    return JudgePhraseByRules(values, VoiceRules(), pszPhrase, convert, pContext, IsCp932LeadByte);
}
