// The [VOICE] rules of command selection: which command a phrase gives
// under MATCH=ANY or WHOLE, with or without a call word.  Phrases are
// written as the recogniser hands them over: code page 932, ending in one
// space.
#include "control/TrainCommand.h"
#include "control/VoiceRules.h"
#include "settings/WordList.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/testbed/TestText.h"

namespace {

// The recommended set: 止まれ,ストップ,停止 / 前進,すすめ / 後進,バック,もどれ.
const char kRecStop[] =
    "\x8E\x7E\x82\xDC\x82\xEA,\x83\x58\x83\x67\x83\x62\x83\x76,\x92\xE2\x8E\x7E";
const char kRecForward[] = "\x91\x4F\x90\x69,\x82\xB7\x82\xB7\x82\xDF";
const char kRecBackward[] = "\x8C\xE3\x90\x69,\x83\x6F\x83\x62\x83\x4E,\x82\xE0\x82\xC7\x82\xEA";
const char kDensha[] = "\x93\x64\x8E\xD4"; // 電車

// The three lists built the way the settings build them.
class CLists {
  public:
    CLists(const char* pszStop, const char* pszForward, const char* pszBackward) {
        m_appLists[0] = SplitWordList(pszStop);
        m_appLists[1] = SplitWordList(pszForward);
        m_appLists[2] = SplitWordList(pszBackward);
    }
    ~CLists() {
        for (char** ppWords : m_appLists)
            FreeWordList(ppWords);
    }
    CLists(const CLists&) = delete;
    CLists& operator=(const CLists&) = delete;
    char** const* Get() const { return m_appLists; }

  private:
    char** m_appLists[3];
};

struct RulesCase {
    const char* name;
    bool bRecommended; // the recommended lists, else the default ones
    VoiceMatch nMatch;
    const char* pszCall;
    const char* pszPhrase;
    int nExpected; // a command, or -1 for none
    VoiceWords nWords = VOICE_ALL_WORDS;
};

void PrintTo(const RulesCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr VoiceMatch ANY = VOICE_MATCH_ANY;
constexpr VoiceMatch WHOLE = VOICE_MATCH_WHOLE;
constexpr VoiceWords STOP_ONLY = VOICE_STOP_WORDS_ONLY;

const RulesCase kRulesCases[] = {
    // ANY is the keyword anywhere, STOP first.
    {"AnyZenshin", false, ANY, "", "\x91\x4F\x90\x69 ", CMD_FORWARD},               // 前進
    {"AnyMaeniTomare", false, ANY, "", "\x91\x4F\x82\xC9\x8E\x7E\x82\xDC\x82\xEA ", // 前に止まれ
     CMD_STOP},
    {"AnyNamae", false, ANY, "", "\x96\xBC\x91\x4F ", CMD_FORWARD},                  // 名前
    {"AnyGogo", false, ANY, "", "\x8C\xDF\x8C\xE3 ", CMD_BACKWARD},                  // 午後
    {"AnyNothing", false, ANY, "", "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD ", -1}, // こんにちは
    // WHOLE: the keyword and nothing else but blanks and marks at the ends.
    {"WholeZenshinMaru", true, WHOLE, "", "\x91\x4F\x90\x69\x81\x42 ", CMD_FORWARD}, // 前進。
    {"WholeKagiTeishi", true, WHOLE, "", "\x81\x75\x92\xE2\x8E\x7E\x81\x76 ",        // 「停止」
     CMD_STOP},
    {"WholeStopBang", true, WHOLE, "", "\x83\x58\x83\x67\x83\x62\x83\x76\x81\x49 ", // ストップ！
     CMD_STOP},
    {"WholeBlanksAround", true, WHOLE, "", " \t\x81\x40\x83\x6F\x83\x62\x83\x4E?! ", // バック
     CMD_BACKWARD},
    {"WholeSentence", true, WHOLE, "",
     "\x91\x4F\x90\x69\x82\xB5\x82\xC4\x96\xBC\x91\x4F\x82\xF0\x8C\xC4\x82\xD4 ",
     -1}, // 前進して名前を呼ぶ
    {"WholeMarkInside", true, WHOLE, "", "\x91\x4F\x81\x41\x90\x69 ", -1}, // 前、進
    {"WholeOnlyMarks", true, WHOLE, "", "\x81\x42 ", -1},                  // 。
    {"WholeEmptyPhrase", true, WHOLE, "", " ", -1},
    {"WholeDefaultOneChar", false, WHOLE, "", "\x91\x4F\x81\x42 ", CMD_FORWARD}, // 前。
    {"WholeDefaultNamae", false, WHOLE, "", "\x96\xBC\x91\x4F ", -1},            // 名前
    // CALL: the phrase must begin with the call word, which then goes.
    {"CallThenForward", true, WHOLE, kDensha, "\x93\x64\x8E\xD4\x81\x41\x82\xB7\x82\xB7\x82\xDF ",
     CMD_FORWARD},                                                          // 電車、すすめ
    {"CallMissing", true, WHOLE, kDensha, "\x82\xB7\x82\xB7\x82\xDF ", -1}, // すすめ
    {"CallAtEnd", true, WHOLE, kDensha, "\x82\xE0\x82\xC7\x82\xEA\x93\x64\x8E\xD4 ",
     -1}, // もどれ電車
    {"CallAfterBlanks", true, WHOLE, kDensha,
     "\x81\x40\x93\x64\x8E\xD4 \x82\xE0\x82\xC7\x82\xEA\x81\x42 ", CMD_BACKWARD}, // 　電車 もどれ。
    {"CallAlone", true, WHOLE, kDensha, "\x93\x64\x8E\xD4 ", -1},                 // 電車
    {"CallWithAny", false, ANY, kDensha, "\x93\x64\x8E\xD4\x91\x4F\x90\x69 ", // 電車前進
     CMD_FORWARD},
    {"CallWithAnyMissing", false, ANY, kDensha, "\x91\x4F\x90\x69\x93\x64\x8E\xD4 ", // 前進電車
     -1},
    // A STOP keyword needs no call word, under either rule; after the call
    // word it stops too.
    {"CallStopWithout", true, WHOLE, kDensha, "\x8E\x7E\x82\xDC\x82\xEA ", CMD_STOP},   // 止まれ
    {"CallStopWithoutAny", false, ANY, kDensha, "\x8E\x7E\x82\xDC\x82\xEA ", CMD_STOP}, // 止まれ
    {"CallStopAfter", true, WHOLE, kDensha,
     "\x93\x64\x8E\xD4\x81\x41\x92\xE2\x8E\x7E ", // 電車、停止
     CMD_STOP},
    {"CallStopAtEnd", false, ANY, kDensha, "\x8E\x7E\x82\xDC\x82\xEA\x93\x64\x8E\xD4 ",
     CMD_STOP}, // 止まれ電車
    // WHOLE still applies to STOP without the call word: a sentence that
    // merely holds a STOP keyword stops nothing.
    {"CallStopWholeSentence", true, WHOLE, kDensha,
     "\x8E\x7E\x82\xDC\x82\xEA\x82\xCE\x82\xA2\x82\xA2 ", -1}, // 止まればいい
    // A call word is matched as whole characters too: a broken one (電 and
    // 車's lead byte, as an ANSI file may hold it) does not end where a
    // character of 電車前進 ends, so the phrase is not called.
    {"CallWordEndsInsideCharacter", false, ANY, "\x93\x64\x8E", "\x93\x64\x8E\xD4\x91\x4F\x90\x69 ",
     -1},
    // A phrase that begins with all of the call word but its last byte
    // (電子: 93 64 8E 71 against 電車's 93 64 8E D4), or with its first
    // character alone (電気), is not called: every byte of the word counts.
    {"CallAllButTheLastByte", false, ANY, kDensha, "\x93\x64\x8E\x71\x91\x4F\x90\x69 ",
     -1}, // 電子前進
    {"CallAllButTheLastByteWhole", true, WHOLE, kDensha,
     "\x93\x64\x8E\x71\x81\x41\x82\xB7\x82\xB7\x82\xDF ", -1}, // 電子、すすめ
    {"CallFirstCharacterOnly", false, ANY, kDensha, "\x93\x64\x8B\x43\x8C\xE3\x90\x69 ",
     -1}, // 電気後進
    // The same for a call word of single bytes: "go" is not "gx".
    {"CallAsciiAllButTheLastByte", false, ANY, "go", "gx\x91\x4F\x90\x69 ", -1},
    {"CallAsciiWhole", false, ANY, "go", "go \x91\x4F\x90\x69 ", CMD_FORWARD},
    // The listening switch off: STOP's words alone act, by the same rules.
    {"PausedStop", true, WHOLE, "", "\x8E\x7E\x82\xDC\x82\xEA ", CMD_STOP, STOP_ONLY},
    {"PausedForward", true, WHOLE, "", "\x91\x4F\x90\x69 ", -1, STOP_ONLY},
    {"PausedBackwardAny", false, ANY, "", "\x8C\xE3\x82\xEB ", -1, STOP_ONLY}, // 後ろ
    {"PausedStopAny", false, ANY, "", "\x91\x4F\x82\xC9\x8E\x7E\x82\xDC\x82\xEA ", CMD_STOP,
     STOP_ONLY}, // 前に止まれ
    {"PausedStopWithoutCall", true, WHOLE, kDensha, "\x92\xE2\x8E\x7E ", CMD_STOP, STOP_ONLY},
    {"PausedStopWholeSentence", true, WHOLE, "", "\x92\xE2\x8E\x7E\x82\xB5\x82\xC4 ", -1,
     STOP_ONLY}, // 停止して
    // Under ANY, keyword bytes across two characters give nothing:
    // トイレ綺麗 holds 後 (8C E3), 全国OK holds 前 (91 4F).
    {"AnyToireKirei", false, ANY, "", "\x83\x67\x83\x43\x83\x8C\xE3\x59\x97\xED ", -1},
    {"AnyZenkokuOK", false, ANY, "", "\x91\x53\x8D\x91\x4F\x4B ", -1},
    // The same bytes under WHOLE, and as a call word's rest.
    {"WholeToireKirei", false, WHOLE, "", "\x83\x67\x83\x43\x83\x8C\xE3\x59\x97\xED ", -1},
    {"CallZenkokuOK", false, ANY, kDensha, "\x93\x64\x8E\xD4\x91\x53\x8D\x91\x4F\x4B ", -1},
};

class SelectCommandForCase : public ::testing::TestWithParam<RulesCase> {};

TEST_P(SelectCommandForCase, GivesItsCommand) {
    const RulesCase& c = GetParam();
    CLists lists(c.bRecommended ? kRecStop : kStopWord, c.bRecommended ? kRecForward : kForwardWord,
                 c.bRecommended ? kRecBackward : kBackwardWord);
    VoiceRules rules;
    rules.nMatch = c.nMatch;
    rules.callWord = c.pszCall;
    EXPECT_EQ(SelectCommandFor(lists.Get(), rules, c.pszPhrase, IsCp932LeadByte, c.nWords),
              c.nExpected);
}

INSTANTIATE_TEST_SUITE_P(Phrases, SelectCommandForCase, ::testing::ValuesIn(kRulesCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SelectCommandFor, WholeEmptyKeywordMatchesNothing) {
    // An empty STOP word matches every phrase under ANY; under WHOLE it
    // must not turn a phrase of marks alone into a command.
    CLists lists("\x8E\x7E\x82\xDC\x82\xEA,", "", "");
    VoiceRules rules;
    rules.nMatch = VOICE_MATCH_WHOLE;
    EXPECT_EQ(SelectCommandFor(lists.Get(), rules, "\x81\x42 ", IsCp932LeadByte), -1);
    EXPECT_EQ(SelectCommandFor(lists.Get(), rules, " ", IsCp932LeadByte), -1);
    EXPECT_EQ(SelectCommandFor(lists.Get(), rules, "\x8E\x7E\x82\xDC\x82\xEA ", IsCp932LeadByte),
              CMD_STOP);
}

TEST(SelectCommandFor, WholeTrimsKeywordsToo) {
    // "止まれ, ストップ" in the file gives the keyword " ストップ".
    CLists lists("\x8E\x7E\x82\xDC\x82\xEA, \x83\x58\x83\x67\x83\x62\x83\x76", "x", "y");
    VoiceRules rules;
    rules.nMatch = VOICE_MATCH_WHOLE;
    EXPECT_EQ(
        SelectCommandFor(lists.Get(), rules, "\x83\x58\x83\x67\x83\x62\x83\x76 ", IsCp932LeadByte),
        CMD_STOP);
}

TEST(SelectByVoiceRules, NamesTheKeywordAsTheListHoldsIt) {
    CLists lists(kRecStop, kRecForward, kRecBackward);
    VoiceRules rules;
    rules.nMatch = VOICE_MATCH_WHOLE;
    rules.callWord = kDensha;
    // 電車、もどれ！ gives もどれ, the third BACKWARD keyword.
    VoiceSelection sel = SelectByVoiceRules(
        lists.Get(), rules, "\x93\x64\x8E\xD4\x81\x41\x82\xE0\x82\xC7\x82\xEA\x81\x49 ",
        IsCp932LeadByte);
    EXPECT_EQ(sel.nCommand, CMD_BACKWARD);
    ASSERT_NE(sel.pszKeyword, nullptr);
    EXPECT_STREQ(sel.pszKeyword, "\x82\xE0\x82\xC7\x82\xEA");
    EXPECT_EQ(sel.nHold, VOICE_NOT_HELD);
    // Under ANY, the word found in what follows the call word.
    rules.nMatch = VOICE_MATCH_ANY;
    sel =
        SelectByVoiceRules(lists.Get(), rules, "\x93\x64\x8E\xD4\x82\xB7\x82\xB7\x82\xDF\x82\xE6 ",
                           IsCp932LeadByte); // 電車すすめよ
    EXPECT_EQ(sel.nCommand, CMD_FORWARD);
    EXPECT_STREQ(sel.pszKeyword, "\x82\xB7\x82\xB7\x82\xDF");
    // STOP's keyword without the call word.
    sel = SelectByVoiceRules(lists.Get(), rules, "\x83\x58\x83\x67\x83\x62\x83\x76 ",
                             IsCp932LeadByte); // ストップ
    EXPECT_EQ(sel.nCommand, CMD_STOP);
    EXPECT_STREQ(sel.pszKeyword, "\x83\x58\x83\x67\x83\x62\x83\x76");
}

// A moving keyword held back says what held it, and which keyword it was;
// a phrase with no keyword at all is held by nothing.
TEST(SelectByVoiceRules, SaysWhatHeldAMovingKeywordBack) {
    CLists lists(kRecStop, kRecForward, kRecBackward);
    VoiceRules rules;
    rules.nMatch = VOICE_MATCH_WHOLE;
    rules.callWord = kDensha;
    struct {
        const char* pszPhrase;
        VoiceWords nWords;
        VoiceHold nHold;
        int nHeldCommand;
        const char* pszHeldKeyword;
    } const kCases[] = {
        {"\x82\xB7\x82\xB7\x82\xDF ", VOICE_ALL_WORDS, VOICE_HELD_BY_CALL_WORD, CMD_FORWARD,
         "\x82\xB7\x82\xB7\x82\xDF"}, // すすめ
        {"\x93\x64\x8E\xD4\x8C\xE3\x90\x69 ", VOICE_STOP_WORDS_ONLY, VOICE_HELD_BY_PAUSE,
         CMD_BACKWARD, "\x8C\xE3\x90\x69"}, // 電車後進
        {"\x82\xB7\x82\xB7\x82\xDF ", VOICE_STOP_WORDS_ONLY, VOICE_HELD_BY_PAUSE, CMD_FORWARD,
         "\x82\xB7\x82\xB7\x82\xDF"},
        {"\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD ", VOICE_ALL_WORDS, VOICE_NOT_HELD, -1,
         nullptr}, // こんにちは
    };
    for (const auto& c : kCases) {
        VoiceSelection sel =
            SelectByVoiceRules(lists.Get(), rules, c.pszPhrase, IsCp932LeadByte, c.nWords);
        EXPECT_EQ(sel.nCommand, -1) << c.pszPhrase;
        EXPECT_EQ(sel.pszKeyword, nullptr);
        EXPECT_EQ(sel.nHold, c.nHold) << c.pszPhrase;
        EXPECT_EQ(sel.nHeldCommand, c.nHeldCommand) << c.pszPhrase;
        if (c.pszHeldKeyword)
            EXPECT_STREQ(sel.pszHeldKeyword, c.pszHeldKeyword);
        else
            EXPECT_EQ(sel.pszHeldKeyword, nullptr);
    }
}

TEST(SelectCommandFor, NullListsMatchNothing) {
    char** const ppNone[3] = {nullptr, nullptr, nullptr};
    VoiceRules rules;
    EXPECT_EQ(SelectCommandFor(ppNone, rules, "anything ", IsCp932LeadByte), -1);
    rules.nMatch = VOICE_MATCH_WHOLE;
    EXPECT_EQ(SelectCommandFor(ppNone, rules, "anything ", IsCp932LeadByte), -1);
}

struct TrimCase {
    const char* name;
    const char* pszText;
    const char* pszTrimmed;
};

void PrintTo(const TrimCase& c, std::ostream* os) {
    *os << c.name;
}

const TrimCase kTrimCases[] = {
    {"Nothing", "", ""},
    {"OnlyEdges", " \t\x81\x40\x81\x42\x81\x41.,!?\x81\x49\x81\x48\x81\x45\x81\x75\x81\x76 ", ""},
    {"InnerKept", " a b ", "a b"},
    // メ is 83 81: with '@' (40) after it, its trail byte and the '@' look
    // like the full-width space 81 40 to a scan from the end.
    {"TrailByteAndAtSign", "\x83\x81\x40 ", "\x83\x81\x40"},
    // The same with 'B' (42): 81 42 would be 。.
    {"TrailByteAndB", "\x83\x81\x42\x81\x42", "\x83\x81\x42"},
    // A lead byte cut off by the end stays as it is, and nothing is read
    // past the terminator.
    {"LoneLeadByte", "a\x91", "a\x91"},
    {"LoneLeadByteAfterMark", "\x81\x42\x81", "\x81"},
};

class TrimVoiceEdgesCase : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimVoiceEdgesCase, Trims) {
    EXPECT_EQ(TrimVoiceEdges(GetParam().pszText, IsCp932LeadByte), GetParam().pszTrimmed);
}

INSTANTIATE_TEST_SUITE_P(Texts, TrimVoiceEdgesCase, ::testing::ValuesIn(kTrimCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct MatchValueCase {
    const char* name;
    const char16_t* pszValue;
    VoiceMatch nMatch;
};

void PrintTo(const MatchValueCase& c, std::ostream* os) {
    *os << c.name;
}

const MatchValueCase kMatchValueCases[] = {
    {"Whole", u"WHOLE", VOICE_MATCH_WHOLE},
    {"WholeSmall", u"whole", VOICE_MATCH_WHOLE},
    {"WholeMixed", u"Whole", VOICE_MATCH_WHOLE},
    {"Any", u"ANY", VOICE_MATCH_ANY},
    {"AnySmall", u"any", VOICE_MATCH_ANY},
    // Nothing before a blank or ';' says no more than a missing key: the
    // program's first rule.
    {"Empty", u"", VOICE_MATCH_ANY},
    {"OnlyComment", u"; \u8a9e\u5168\u4f53\u3067\u4e00\u81f4", VOICE_MATCH_ANY},
    // The value ends at a blank or ';': a comment after it counts for nothing.
    {"WholeThenComment", u"WHOLE ; \u8a9e\u5168\u4f53\u3067\u4e00\u81f4", VOICE_MATCH_WHOLE},
    {"WholeThenSemicolon", u"WHOLE;x", VOICE_MATCH_WHOLE},
    {"WholeThenTab", u"WHOLE\tx", VOICE_MATCH_WHOLE},
    {"AnyThenComment", u"ANY ; WHOLE", VOICE_MATCH_ANY},
    {"AnyThenFullWidthSpace", u"ANY\u3000WHOLE", VOICE_MATCH_ANY},
    // Full-width letters are their ASCII forms; ；is ';'.
    {"FullWidthWhole", u"\uff37\uff28\uff2f\uff2c\uff25", VOICE_MATCH_WHOLE},
    {"FullWidthAny", u"\uff21\uff2e\uff39", VOICE_MATCH_ANY},
    {"FullWidthSmallAny", u"\uff41\uff4e\uff59", VOICE_MATCH_ANY},
    {"FullWidthAnyThenSemicolon", u"\uff21\uff2e\uff39\uff1bx", VOICE_MATCH_ANY},
    // Anything else is the stricter rule.
    {"WholeFullStop", u"WHOLE.", VOICE_MATCH_WHOLE},
    {"Unknown", u"foo", VOICE_MATCH_WHOLE},
    {"Shortened", u"WHOL", VOICE_MATCH_WHOLE},
    {"Longer", u"WHOLEX", VOICE_MATCH_WHOLE},
    {"AnyFullStop", u"ANY.", VOICE_MATCH_WHOLE},
    {"Anything", u"ANYTHING", VOICE_MATCH_WHOLE},
    {"Japanese", u"\u8a9e\u5168\u4f53", VOICE_MATCH_WHOLE},
    {"Number", u"1", VOICE_MATCH_WHOLE},
};

class ParseVoiceMatchCase : public ::testing::TestWithParam<MatchValueCase> {};

TEST_P(ParseVoiceMatchCase, ReadsTheRule) {
    EXPECT_EQ(ParseVoiceMatch(GetParam().pszValue), GetParam().nMatch);
}

INSTANTIATE_TEST_SUITE_P(Values, ParseVoiceMatchCase, ::testing::ValuesIn(kMatchValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IsCp932LeadByte, Ranges) {
    EXPECT_FALSE(IsCp932LeadByte(0x80));
    EXPECT_TRUE(IsCp932LeadByte(0x81));
    EXPECT_TRUE(IsCp932LeadByte(0x9F));
    EXPECT_FALSE(IsCp932LeadByte(0xA0));
    EXPECT_FALSE(IsCp932LeadByte(0xDF)); // half-width katakana are single bytes
    EXPECT_TRUE(IsCp932LeadByte(0xE0));
    EXPECT_TRUE(IsCp932LeadByte(0xFC));
    EXPECT_FALSE(IsCp932LeadByte(0xFD));
    EXPECT_FALSE(IsCp932LeadByte('A'));
}

} // namespace
