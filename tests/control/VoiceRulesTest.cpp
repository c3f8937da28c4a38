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
};

void PrintTo(const RulesCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr VoiceMatch ANY = VOICE_MATCH_ANY;
constexpr VoiceMatch WHOLE = VOICE_MATCH_WHOLE;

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
};

class SelectCommandForCase : public ::testing::TestWithParam<RulesCase> {};

TEST_P(SelectCommandForCase, GivesItsCommand) {
    const RulesCase& c = GetParam();
    CLists lists(c.bRecommended ? kRecStop : kStopWord, c.bRecommended ? kRecForward : kForwardWord,
                 c.bRecommended ? kRecBackward : kBackwardWord);
    VoiceRules rules;
    rules.nMatch = c.nMatch;
    rules.callWord = c.pszCall;
    EXPECT_EQ(SelectCommandFor(lists.Get(), rules, c.pszPhrase, IsCp932LeadByte), c.nExpected);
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

TEST(FindSelectingKeyword, NamesTheKeywordAsTheListHoldsIt) {
    CLists lists(kRecStop, kRecForward, kRecBackward);
    VoiceRules rules;
    rules.nMatch = VOICE_MATCH_WHOLE;
    rules.callWord = kDensha;
    int nCommand = 99;
    // 電車、もどれ！ gives もどれ, the third BACKWARD keyword.
    const char* pszWord = FindSelectingKeyword(
        lists.Get(), rules, "\x93\x64\x8E\xD4\x81\x41\x82\xE0\x82\xC7\x82\xEA\x81\x49 ",
        IsCp932LeadByte, &nCommand);
    EXPECT_EQ(nCommand, CMD_BACKWARD);
    ASSERT_NE(pszWord, nullptr);
    EXPECT_STREQ(pszWord, "\x82\xE0\x82\xC7\x82\xEA");
    // Under ANY, the word found in what follows the call word.
    rules.nMatch = VOICE_MATCH_ANY;
    pszWord = FindSelectingKeyword(lists.Get(), rules,
                                   "\x93\x64\x8E\xD4\x82\xB7\x82\xB7\x82\xDF\x82\xE6 ",
                                   IsCp932LeadByte, &nCommand); // 電車すすめよ
    EXPECT_EQ(nCommand, CMD_FORWARD);
    EXPECT_STREQ(pszWord, "\x82\xB7\x82\xB7\x82\xDF");
    EXPECT_EQ(FindSelectingKeyword(lists.Get(), rules, "\x82\xB7\x82\xB7\x82\xDF ", IsCp932LeadByte,
                                   &nCommand),
              nullptr);
    EXPECT_EQ(nCommand, -1);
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

TEST(ParseVoiceMatch, WholeInAnyCaseElseAny) {
    EXPECT_EQ(ParseVoiceMatch("WHOLE"), VOICE_MATCH_WHOLE);
    EXPECT_EQ(ParseVoiceMatch("whole"), VOICE_MATCH_WHOLE);
    EXPECT_EQ(ParseVoiceMatch("Whole"), VOICE_MATCH_WHOLE);
    EXPECT_EQ(ParseVoiceMatch("ANY"), VOICE_MATCH_ANY);
    EXPECT_EQ(ParseVoiceMatch(""), VOICE_MATCH_ANY);
    EXPECT_EQ(ParseVoiceMatch("WHOL"), VOICE_MATCH_ANY);
    EXPECT_EQ(ParseVoiceMatch("WHOLEX"), VOICE_MATCH_ANY);
}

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
