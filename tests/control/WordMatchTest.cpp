// Keyword matching: whether a phrase holds any word of a list, as whole
// characters of it.  Phrases are written as the recogniser hands them
// over, code page 932, ending in one space.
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
    s += MatchWordList(stop.Get(), pszText, CMD_STOP, IsCp932LeadByte) ? '1' : '0';
    s += MatchWordList(forward.Get(), pszText, CMD_FORWARD, IsCp932LeadByte) ? '1' : '0';
    s += MatchWordList(backward.Get(), pszText, CMD_BACKWARD, IsCp932LeadByte) ? '1' : '0';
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
    // A keyword's bytes across two characters are no keyword: トイレ綺麗 is
    // 83 67 83 43 83 8C E3 59 97 ED, with 後 (8C E3) from レ's trail byte
    // and 綺's lead byte; 全国OK is 91 53 8D 91 4F 4B, with 前 (91 4F) from
    // 国's trail byte and the O.
    {"ToireKirei", "\x83\x67\x83\x43\x83\x8C\xE3\x59\x97\xED ", "000"},
    {"ZenkokuOK", "\x91\x53\x8D\x91\x4F\x4B ", "000"},
    // The same keywords where characters start.
    {"ToireGo", "\x83\x67\x83\x43\x83\x8C\x8C\xE3 ", "001"}, // トイレ後
    {"ZenkokuMae", "\x91\x53\x8D\x91\x91\x4F ", "010"},      // 全国前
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
    // Whole characters only: 止前 holds 7E 91 between its two characters,
    // which is no keyword of ASCII '~' and a lead byte...
    {"AcrossCharacters", "\x7E\x91", "\x8E\x7E\x91\x4F ", false},
    // ...nor is a trail byte alone, though it looks like an ASCII letter
    // (ア is 83 41: 'A' after a lead byte)...
    {"TrailByteLooksAscii", "A", "\x83\x41 ", false},
    {"AsciiAfterDoubleByte", "A",
     "\x83\x41"
     "A ",
     true},
    // ...nor a keyword that ends inside a character of the phrase (a broken
    // keyword, a lead byte last, as an ANSI file may hold it).
    {"EndsInsideCharacter", "x\x8C", "x\x8C\xE3 ", false},
    {"LaterOccurrenceAtStart", "\x8C\xE3", "\x83\x8C\xE3\x59\x8C\xE3 ", true},
    // A lead byte that the terminator cuts off is a character of its own.
    {"LoneLeadByteAtEnd", "\x8C", "ab\x8C", true},
    // Half-width katakana are single bytes: ｱ (B1) after ｶ (B6) starts a
    // character.
    {"HalfWidthKatakana", "\xB1", "\xB6\xB1 ", true},
    // The whole word must occur, not just its start.
    {"LongerThanText", "stopping", "stop ", false},
};

class MatchWordListCase : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchWordListCase, Matches) {
    CList list(GetParam().words);
    EXPECT_EQ(MatchWordList(list.Get(), GetParam().text, GetParam().command, IsCp932LeadByte),
              GetParam().match);
}

INSTANTIATE_TEST_SUITE_P(Values, MatchWordListCase, ::testing::ValuesIn(kMatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MatchWordList, NullOrEmptyListMatchesNothing) {
    for (TrainCommand nCommand : {CMD_STOP, CMD_FORWARD, CMD_BACKWARD}) {
        EXPECT_FALSE(MatchWordList(nullptr, "anything ", nCommand, IsCp932LeadByte));
        EXPECT_FALSE(MatchWordList(nullptr, "", nCommand, IsCp932LeadByte));
        char* ppNone[] = {nullptr};
        EXPECT_FALSE(MatchWordList(ppNone, "anything ", nCommand, IsCp932LeadByte));
    }
}

} // namespace
