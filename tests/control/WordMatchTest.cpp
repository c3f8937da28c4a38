// Keyword matching: whether a phrase holds any word of a list.  Phrases are
// written as the recogniser hands them over, ending in one space.
#include "control/WordMatch.h"
#include "settings/WordList.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/testbed/TestText.h"

namespace {

// A word list built the way the settings build it, freed at scope end.
class CList {
  public:
    explicit CList(const char* pszValue) : m_ppWords(SplitWordList(pszValue)) {}
    ~CList() { FreeWordList(m_ppWords); }
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;
    char** Get() const { return m_ppWords; }

  private:
    char** m_ppWords;
};

// Which of the three default lists match the phrase, as "STOP FORWARD
// BACKWARD" flags: "110" when STOP and FORWARD both match.
std::string DefaultMatches(const char* pszText) {
    CList stop(kStopWord), forward(kForwardWord), backward(kBackwardWord);
    std::string s;
    s += MatchWordList(stop.Get(), pszText, CMD_STOP) ? '1' : '0';
    s += MatchWordList(forward.Get(), pszText, CMD_FORWARD) ? '1' : '0';
    s += MatchWordList(backward.Get(), pszText, CMD_BACKWARD) ? '1' : '0';
    return s;
}

struct DefaultCase {
    const char* name;
    const char* text;
    const char* matches;
};

void PrintTo(const DefaultCase& c, std::ostream* os) {
    *os << c.name;
}

const DefaultCase kDefaultCases[] = {
    {"Zenshin", "\x91\x4F\x90\x69 ", "010"},                             // 前進
    {"Tomare", "\x8E\x7E\x82\xDC\x82\xEA ", "100"},                      // 止まれ
    {"MaeniTomare", "\x91\x4F\x82\xC9\x8E\x7E\x82\xDC\x82\xEA ", "110"}, // 前に止まれ
    {"Ushiro", "\x8C\xE3\x82\xEB ", "001"},                              // 後ろ
    {"Teishi", "\x92\xE2\x8E\x7E ", "100"},                              // 停止
    {"Konnichiwa", "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD ", "000"},  // こんにちは
    {"EmptyPhrase", "", "000"},
};

class DefaultLists : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(DefaultLists, MatchTheirKeyword) {
    EXPECT_EQ(DefaultMatches(GetParam().text), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(Phrases, DefaultLists, ::testing::ValuesIn(kDefaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct MatchCase {
    const char* name;
    const char* words; // as in the settings file
    const char* text;
    bool match;
    TrainCommand command = CMD_STOP; // whose list it is
};

void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.name;
}

const MatchCase kMatchCases[] = {
    // Byte-wise: no case folding.
    {"SameCase", "STOP", "STOP ", true},
    {"CapitalsMissSmall", "STOP", "stop ", false},
    {"SmallMissCapitals", "stop", "Stop ", false},
    // Any word of the list will do, wherever it stands.
    {"LaterWord", "halt,stop", "please stop now ", true},
    {"NoWord", "halt,stop", "go on ", false},
    // An empty word occurs in every text, the empty one included: in
    // STOP's list it stops the train on any phrase, the safe side...
    {"EmptyWordAnyPhrase", "", "anything at all ", true},
    {"EmptyWordEmptyText", "", "", true},
    {"EmptyWordAfterComma", "halt,", "go on ", true},
    {"EmptyWordAmongOthers", "halt,,stop", "go on ", true},
    // ...in FORWARD's and BACKWARD's it never moves it, while the other
    // words of the list still match.
    {"ForwardEmptyValue", "", "anything at all ", false, CMD_FORWARD},
    {"ForwardEmptyText", "", "", false, CMD_FORWARD},
    {"ForwardTrailingComma", "go,", "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD ", false,
     CMD_FORWARD}, // こんにちは
    {"ForwardDoubledComma", "go,,ahead", "hello ", false, CMD_FORWARD},
    {"ForwardWordBesideEmpty", ",go,", "let us go ", true, CMD_FORWARD},
    {"BackwardLeadingComma", ",back", "hello ", false, CMD_BACKWARD},
    {"BackwardWordBesideEmpty", ",back", "go back ", true, CMD_BACKWARD},
    // Phrases end in one space, so "go " finds a last word "go", and "go"
    // followed by a space anywhere; there is no notion of word boundary.
    {"SpaceKeywordLastWord", "go ", "let us go ", true},
    {"SpaceKeywordInside", "go ", "go ahead ", true},
    {"SpaceKeywordInsideWord", "go ", "ago ", true},
    {"SpaceKeywordNoSpace", "go ", "going ", false},
    // No regard for double-byte characters: 止前 holds 7E 91 between its two
    // characters.
    {"AcrossCharacters", "\x7E\x91", "\x8E\x7E\x91\x4F ", true},
    // The whole word must occur, not just its start.
    {"LongerThanText", "stopping", "stop ", false},
};

class MatchWordListCase : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchWordListCase, Matches) {
    CList list(GetParam().words);
    EXPECT_EQ(MatchWordList(list.Get(), GetParam().text, GetParam().command), GetParam().match);
}

INSTANTIATE_TEST_SUITE_P(Values, MatchWordListCase, ::testing::ValuesIn(kMatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MatchWordList, NullOrEmptyListMatchesNothing) {
    for (TrainCommand nCommand : {CMD_STOP, CMD_FORWARD, CMD_BACKWARD}) {
        EXPECT_FALSE(MatchWordList(nullptr, "anything ", nCommand));
        EXPECT_FALSE(MatchWordList(nullptr, "", nCommand));
        char* ppNone[] = {nullptr};
        EXPECT_FALSE(MatchWordList(ppNone, "anything ", nCommand));
    }
}

} // namespace
