// The settings dialog's decisions: which angles and keyword lists may be
// used, and what a phrase would do with the keywords as typed.
#include "control/SettingsForm.h"

#include <gtest/gtest.h>

#include <string>

#include "control/WordMatch.h"
#include "settings/WordList.h"

namespace {

// A small stand-in for the ANSI code page: ASCII, and four kanji and kana
// with their Shift_JIS bytes; anything else has no form.
bool TestToAnsi(const char16_t* pUnits, size_t cUnits, std::string* pOut, void* pContext) {
    if (pContext)
        ++*static_cast<int*>(pContext);
    if (cUnits != 1)
        return false;
    switch (pUnits[0]) {
    case u'止':
        *pOut += "\x8E\x7E";
        return true;
    case u'前':
        *pOut += "\x91\x4F";
        return true;
    case u'後':
        *pOut += "\x8C\xE3";
        return true;
    case u'あ':
        *pOut += "\x82\xA0";
        return true;
    case u'、':
        *pOut += "\x81\x41";
        return true;
    case u'，':
        *pOut += "\x81\x43";
        return true;
    default:
        if (pUnits[0] < 0x80) {
            *pOut += static_cast<char>(pUnits[0]);
            return true;
        }
        return false;
    }
}

TEST(SettingsForm, AnglesAreSignedWholeDegreesWithinTheServosRange) {
    struct Case {
        const char16_t* text;
        AngleCheck check;
        int angle;
    } cases[] = {
        {u"0", ANGLE_OK, 0},
        {u"30", ANGLE_OK, 30},
        {u"-45", ANGLE_OK, -45},
        {u"+12", ANGLE_OK, 12},
        {u"  -7\t", ANGLE_OK, -7},
        {u"150", ANGLE_OK, 150},
        {u"-150", ANGLE_OK, -150},
        {u"007", ANGLE_OK, 7},
        {u"151", ANGLE_OUT_OF_RANGE, 0},
        {u"-151", ANGLE_OUT_OF_RANGE, 0},
        // Long runs of digits are out of range, not wrapped into it.
        {u"4294967326", ANGLE_OUT_OF_RANGE, 0},
        {u"-99999999999999999999", ANGLE_OUT_OF_RANGE, 0},
        {u"", ANGLE_NOT_WHOLE, 0},
        {u"   ", ANGLE_NOT_WHOLE, 0},
        {u"-", ANGLE_NOT_WHOLE, 0},
        {u"+-3", ANGLE_NOT_WHOLE, 0},
        {u"12.5", ANGLE_NOT_WHOLE, 0},
        {u"1 0", ANGLE_NOT_WHOLE, 0},
        {u"0x10", ANGLE_NOT_WHOLE, 0},
        {u"abc", ANGLE_NOT_WHOLE, 0},
        {u"３０", ANGLE_NOT_WHOLE, 0}, // full-width digits
        {u"30度", ANGLE_NOT_WHOLE, 0},
    };
    for (const Case& c : cases) {
        std::u16string text = c.text;
        int angle = 12345;
        EXPECT_EQ(ParseAngleText(text, &angle), c.check) << std::string(text.begin(), text.end());
        EXPECT_EQ(angle, c.check == ANGLE_OK ? c.angle : 12345)
            << std::string(text.begin(), text.end());
    }
}

TEST(SettingsForm, KeywordListsThatCanBeStored) {
    struct Case {
        std::u16string value;
        KeywordCheck check;
        std::string ansi;
        bool bEmpty;
        std::u16string bad;
    } cases[] = {
        {u"止,とま", KEYWORDS_NO_ANSI_FORM, "", false, u"とま"},
        {u"止,前", KEYWORDS_OK, "\x8E\x7E,\x91\x4F", false, u""},
        {u"stop here,go", KEYWORDS_OK, "stop here,go", false, u""},
        {u"", KEYWORDS_OK, "", true, u""},
        {u"止,", KEYWORDS_OK, "\x8E\x7E,", true, u""},
        {u",止", KEYWORDS_OK, ",\x8E\x7E", true, u""},
        {u"止,,前", KEYWORDS_OK, "\x8E\x7E,,\x91\x4F", true, u""},
        // The first keyword without a form is named, whole.
        {u"a,b☃c,é", KEYWORDS_NO_ANSI_FORM, "", false, u"b☃c"},
        // A lone surrogate (what a broken paste may leave) has no form;
        // the converter is not even asked.
        {std::u16string(u"x,y") + char16_t(0xD800), KEYWORDS_NO_ANSI_FORM, "", false,
         std::u16string(u"y") + char16_t(0xD800)},
        {u"a\nb", KEYWORDS_CONTROL_CHAR, "", false, u""},
        {u"a\rb", KEYWORDS_CONTROL_CHAR, "", false, u""},
        // Blanks inside a keyword, and at its ends inside the value, stay.
        {u"a ,\tb", KEYWORDS_OK, "a ,\tb", false, u""},
        {u" a", KEYWORDS_EDGE_BLANK, " a", false, u""},
        {u"a\t", KEYWORDS_EDGE_BLANK, "a\t", false, u""},
        {u"\"a\"", KEYWORDS_EDGE_BLANK, "\"a\"", false, u""},
        {u"'a,b'", KEYWORDS_EDGE_BLANK, "'a,b'", false, u""},
        {u"\"a'", KEYWORDS_OK, "\"a'", false, u""},
        {u"\"", KEYWORDS_OK, "\"", false, u""},
        // 、 and ， separate as ',' does, and are stored as themselves.
        {u"止、前，後", KEYWORDS_OK, "\x8E\x7E\x81\x41\x91\x4F\x81\x43\x8C\xE3", false, u""},
        {u"止、", KEYWORDS_OK, "\x8E\x7E\x81\x41", true, u""},
        {u"，止", KEYWORDS_OK, "\x81\x43\x8E\x7E", true, u""},
        {u"a、b☃，c", KEYWORDS_NO_ANSI_FORM, "", false, u"b☃"},
    };
    for (const Case& c : cases) {
        KeywordReport report = CheckKeywordValue(c.value, TestToAnsi, nullptr);
        std::string shown(c.value.begin(), c.value.end());
        EXPECT_EQ(report.check, c.check) << shown;
        if (c.check != KEYWORDS_NO_ANSI_FORM && c.check != KEYWORDS_CONTROL_CHAR) {
            EXPECT_EQ(report.ansi, c.ansi) << shown;
        }
        EXPECT_EQ(report.badKeyword, c.bad) << shown;
        if (c.check == KEYWORDS_OK) {
            EXPECT_EQ(report.bHasEmptyKeyword, c.bEmpty) << shown;
        }
    }
}

// 保存 asks about an empty keyword in STOP's row alone, where it stops on
// every phrase; in the moving rows it matches nothing and is stored
// without a question.  Every row, with and without an empty keyword.
TEST(SettingsForm, EmptyKeywordQuestionOnlyWhereItMatters) {
    const struct {
        std::u16string value;
        bool abAsked[3]; // STOP, FORWARD, BACKWARD
    } kCases[] = {
        {u"止,", {true, false, false}},  {u"", {true, false, false}},
        {u"、止", {true, false, false}}, {u"止,,前", {true, false, false}},
        {u"止", {false, false, false}},  {u"止、前，後", {false, false, false}},
    };
    for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; i++) {
        const auto& c = kCases[i];
        const KeywordReport report = CheckKeywordValue(c.value, TestToAnsi, nullptr);
        ASSERT_EQ(report.check, KEYWORDS_OK) << "case " << i;
        for (TrainCommand nRow : {CMD_STOP, CMD_FORWARD, CMD_BACKWARD}) {
            EXPECT_EQ(AsksAboutEmptyKeyword(report, nRow), c.abAsked[nRow])
                << "case " << i << ", row " << nRow;
        }
    }
}

// The limit is on the converted bytes, commas included, not on characters.
TEST(SettingsForm, KeywordListsUpTo511AnsiBytes) {
    std::u16string value(255, u'止'); // 510 bytes
    EXPECT_EQ(CheckKeywordValue(value + u"a", TestToAnsi, nullptr).check, KEYWORDS_OK);
    EXPECT_EQ(CheckKeywordValue(value + u",", TestToAnsi, nullptr).check, KEYWORDS_OK);
    KeywordReport report = CheckKeywordValue(value + u"ab", TestToAnsi, nullptr);
    EXPECT_EQ(report.check, KEYWORDS_TOO_LONG);
    EXPECT_EQ(report.ansi.size(), 512u);
    EXPECT_EQ(CheckKeywordValue(value + u"止", TestToAnsi, nullptr).check, KEYWORDS_TOO_LONG);
    EXPECT_EQ(CheckKeywordValue(std::u16string(511, u'a'), TestToAnsi, nullptr).check, KEYWORDS_OK);
}

TEST(SettingsForm, PhraseVerdictFollowsCommandSelection) {
    const std::u16string defaults[3] = {u"止", u"前", u"後"};
    struct Case {
        const std::u16string* values;
        const char* phrase;
        bool bMatched;
        TrainCommand nCommand;
        const char* keyword;
    } cases[] = {
        {defaults, "\x91\x4F\x90\x69 ", true, CMD_FORWARD, "\x91\x4F"}, // 前進
        {defaults, "\x8E\x7E\x82\xDC\x82\xEA ", true, CMD_STOP, "\x8E\x7E"},
        // 前に止まれ: STOP is tried first.
        {defaults, "\x91\x4F\x82\xC9\x8E\x7E\x82\xDC\x82\xEA ", true, CMD_STOP, "\x8E\x7E"},
        {defaults, "hello ", false, CMD_STOP, ""},
        // トイレ綺麗: 後's bytes across レ and 綺 are no keyword.
        {defaults, "\x83\x67\x83\x43\x83\x8C\xE3\x59\x97\xED ", false, CMD_STOP, ""},
    };
    for (const Case& c : cases) {
        PhraseVerdict verdict = JudgePhrase(c.values, c.phrase, TestToAnsi, nullptr);
        EXPECT_EQ(verdict.bMatched, c.bMatched) << c.phrase;
        if (c.bMatched) {
            EXPECT_EQ(verdict.nCommand, c.nCommand) << c.phrase;
            EXPECT_EQ(verdict.keyword, c.keyword) << c.phrase;
        }
    }

    // Within a list the first keyword in list order is the one named.
    const std::u16string several[3] = {u"zz", u"go,o,g", u"back"};
    PhraseVerdict verdict = JudgePhrase(several, "go back ", TestToAnsi, nullptr);
    EXPECT_TRUE(verdict.bMatched);
    EXPECT_EQ(verdict.nCommand, CMD_FORWARD);
    EXPECT_EQ(verdict.keyword, "go");
    // An empty keyword matches every phrase in STOP's list, and is named
    // as empty; in FORWARD's and BACKWARD's it matches nothing.
    const std::u16string stopEmpty[3] = {u"zz,", u"go", u"x"};
    verdict = JudgePhrase(stopEmpty, "nothing ", TestToAnsi, nullptr);
    EXPECT_TRUE(verdict.bMatched);
    EXPECT_EQ(verdict.nCommand, CMD_STOP);
    EXPECT_EQ(verdict.keyword, "");
    const std::u16string movingEmpty[3] = {u"zz", u",go", u"x,,y"};
    verdict = JudgePhrase(movingEmpty, "nothing ", TestToAnsi, nullptr);
    EXPECT_FALSE(verdict.bMatched);
    verdict = JudgePhrase(movingEmpty, "y ", TestToAnsi, nullptr);
    EXPECT_EQ(verdict.nCommand, CMD_BACKWARD);
    EXPECT_EQ(verdict.keyword, "y");
    // 、 and ， separate keywords, as in the settings file.
    const std::u16string wide[3] = {u"zz", u"a、go，b", u"x"};
    verdict = JudgePhrase(wide, "go ", TestToAnsi, nullptr);
    EXPECT_EQ(verdict.nCommand, CMD_FORWARD);
    EXPECT_EQ(verdict.keyword, "go");
    // A list cut after a comma has no empty last keyword to match with,
    // not even in STOP's list, where it would match every phrase.
    const std::u16string cut[3] = {std::u16string(510, u'a') + u",b", u"zz", u"x"};
    verdict = JudgePhrase(cut, "hello ", TestToAnsi, nullptr);
    EXPECT_FALSE(verdict.bMatched);
    // A keyword with no ANSI form is no keyword, as it would be once read
    // back from a UTF file: neither it nor a '?' in its place matches.
    const std::u16string snowman[3] = {u"☃", u"go", u"back"};
    verdict = JudgePhrase(snowman, "? ", TestToAnsi, nullptr);
    EXPECT_FALSE(verdict.bMatched);
    verdict = JudgePhrase(snowman, "go ", TestToAnsi, nullptr);
    EXPECT_EQ(verdict.nCommand, CMD_FORWARD);
}

// The keyword named is one MatchWordList would find, and only then.
TEST(SettingsForm, FindMatchingWordAgreesWithMatchWordList) {
    const char* const values[] = {"a,b,c", ",x", "", "ab", "b,a", "\x8E\x7E,\x82\xA0"};
    const char* const phrases[] = {"", " ", "a ", "cab ", "xyz", "\x8E\x7E", "\x82\xA0\x82"};
    for (const char* value : values) {
        char** ppWords = SplitWordList(value);
        for (const char* phrase : phrases) {
            for (TrainCommand nCommand : {CMD_STOP, CMD_FORWARD}) {
                const char* pszWord = FindMatchingWord(ppWords, phrase, nCommand, IsCp932LeadByte);
                EXPECT_EQ(pszWord != nullptr,
                          MatchWordList(ppWords, phrase, nCommand, IsCp932LeadByte))
                    << value << "|" << phrase;
                if (!pszWord)
                    continue;
                EXPECT_NE(std::string(phrase).find(pszWord), std::string::npos);
                EXPECT_TRUE(*pszWord || nCommand == CMD_STOP);
                // No earlier word of the list that counts occurs.
                for (char** pp = ppWords; *pp != pszWord; pp++) {
                    EXPECT_TRUE(std::string(phrase).find(*pp) == std::string::npos ||
                                (!**pp && nCommand != CMD_STOP));
                }
            }
        }
        FreeWordList(ppWords);
    }
    EXPECT_EQ(FindMatchingWord(nullptr, "a", CMD_STOP, IsCp932LeadByte), nullptr);
}

// The phrase tester judges by the voice rules as they stand in the dialog:
// whole phrases only, a call word first for the moving words, none for
// STOP's; the keyword it names is the one that acted, or the one the call
// word held back.
TEST(JudgePhraseByRules, FollowsWholePhrasesAndTheCallWord) {
    const std::u16string values[3] = {u"halt,stop", u"go", u"back"};
    constexpr VoiceHold HELD = VOICE_HELD_BY_CALL_WORD;
    struct Case {
        VoiceMatch nMatch;
        const char* pszCall;
        const char* pszPhrase;
        bool bMatched;
        TrainCommand nCommand;
        const char* pszKeyword;
        VoiceHold nHold = VOICE_NOT_HELD;
    } kCases[] = {
        {VOICE_MATCH_WHOLE, "", "stop! ", true, CMD_STOP, "stop"},
        {VOICE_MATCH_WHOLE, "", "go on ", false, CMD_STOP, ""},
        {VOICE_MATCH_ANY, "", "go on ", true, CMD_FORWARD, "go"},
        {VOICE_MATCH_WHOLE, "train", "train, back. ", true, CMD_BACKWARD, "back"},
        {VOICE_MATCH_WHOLE, "train", "back ", false, CMD_BACKWARD, "back", HELD},
        {VOICE_MATCH_ANY, "train", "go train ", false, CMD_FORWARD, "go", HELD},
        {VOICE_MATCH_ANY, "train", "train go now ", true, CMD_FORWARD, "go"},
        // STOP's words need no call word, and still follow WHOLE.
        {VOICE_MATCH_WHOLE, "train", "halt. ", true, CMD_STOP, "halt"},
        {VOICE_MATCH_ANY, "train", "please stop ", true, CMD_STOP, "stop"},
        {VOICE_MATCH_WHOLE, "train", "please stop ", false, CMD_STOP, ""},
        // No keyword at all is no keyword, whatever the call word.
        {VOICE_MATCH_ANY, "train", "hello ", false, CMD_STOP, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszPhrase);
        VoiceRules rules;
        rules.nMatch = c.nMatch;
        rules.callWord = c.pszCall;
        PhraseVerdict verdict =
            JudgePhraseByRules(values, rules, c.pszPhrase, TestToAnsi, nullptr, IsCp932LeadByte);
        EXPECT_EQ(verdict.bMatched, c.bMatched);
        EXPECT_EQ(verdict.nHold, c.nHold);
        if (c.bMatched || c.nHold != VOICE_NOT_HELD) {
            EXPECT_EQ(verdict.nCommand, c.nCommand);
            EXPECT_EQ(verdict.keyword, c.pszKeyword);
        }
    }
}

TEST(RecommendedKeywords, AreTheSetTheDialogFillsIn) {
    EXPECT_EQ(std::u16string(kRecommendedKeywords[CMD_STOP]), u"止まれ,ストップ,停止");
    EXPECT_EQ(std::u16string(kRecommendedKeywords[CMD_FORWARD]), u"前進,すすめ");
    EXPECT_EQ(std::u16string(kRecommendedKeywords[CMD_BACKWARD]), u"後進,バック,もどれ");
}

} // namespace
