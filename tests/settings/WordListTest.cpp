// Splitting settings values into keyword lists.  Built natively (under the
// sanitizers, which also see every word's allocation) and for Windows.
#include "settings/WordList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/testbed/TestText.h"

namespace {

Words Split(const std::string& value, const WordSyntax* pSyntax = nullptr,
            bool* pbShortened = nullptr) {
    return TakeWords(SplitWordList(value.c_str(), pSyntax, pbShortened));
}

const WordSyntax* const kSjis = &kShiftJisWordSyntax;

struct SplitCase {
    const char* name;
    std::string value;
    Words words;
    const WordSyntax* syntax = nullptr;
    bool shortened = false;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

const SplitCase kSplitCases[] = {
    {"OneWord", "stop", {"stop"}},
    {"EmptyValueIsOneEmptyWord", "", {""}},
    {"LoneComma", ",", {"", ""}},
    {"LeadingComma", ",a", {"", "a"}},
    {"TrailingComma", "a,", {"a", ""}},
    {"AdjacentCommas", "a,,b", {"a", "", "b"}},
    {"SpacesKept", " a , b ", {" a ", " b "}},
    // 止,ストップ,とまれ in Shift_JIS
    {"ShiftJis",
     "\x8E\x7E,\x83\x58\x83\x67\x83\x62\x83\x76,\x82\xC6\x82\xDC\x82\xEA",
     {"\x8E\x7E", "\x83\x58\x83\x67\x83\x62\x83\x76", "\x82\xC6\x82\xDC\x82\xEA"}},
    // 表,ソ: trail bytes 0x5C (a backslash in ASCII) are just bytes
    {"ShiftJisBackslashTrail", "\x95\x5C,\x83\x5C", {"\x95\x5C", "\x83\x5C"}},
    // The longest value the settings file hands over: 511 commas.
    {"OnlyCommas", std::string(511, ','), Words(512, "")},
    // 、 (81 41) and ， (81 43) separate as ',' does...
    {"IdeographicComma", "\x8E\x7E\x81\x41\x91\x4F", {"\x8E\x7E", "\x91\x4F"}, kSjis},
    {"FullwidthComma", "ab\x81\x43\x8C\xE3,c", {"ab", "\x8C\xE3", "c"}, kSjis},
    {"WideSeparatorsAtEnds",
     "\x81\x41"
     "a\x81\x43",
     {"", "a", ""},
     kSjis},
    // ...but only where they start a character: in 82 81 41 and 81 81 43
    // the 81 is the second byte of a character, then comes 'A' or 'C'.
    {"TrailByteThenA", "\x82\x81\x41", {"\x82\x81\x41"}, kSjis},
    {"TrailByteThenC", "\x81\x81\x43", {"\x81\x81\x43"}, kSjis},
    {"SeparatorAfterCharacter",
     "\x81\x81\x81\x41"
     "x",
     {"\x81\x81", "x"},
     kSjis},
    // Without the code page's separators the bytes are one word.
    {"NoSyntaxNoWideSeparators",
     "a\x81\x41"
     "b",
     {"a\x81\x41"
      "b"}},
    // A lead byte at the very end is a byte of its own.
    {"CutCharacterAtEnd", "a,\x81", {"a", "\x81"}, kSjis},
    // The cut at 511 bytes keeps whole keywords only: never a partial one...
    {"CutInsideKeyword",
     std::string(300, 'a') + "," + std::string(250, 'b'),
     {std::string(300, 'a')},
     nullptr,
     true},
    // ...nor an empty one, when it falls just after a separator...
    {"CutAfterComma", std::string(510, 'a') + ",b", {std::string(510, 'a')}, nullptr, true},
    {"CutAfterWideComma",
     std::string(509, 'a') + "\x81\x41"
                             "b",
     {std::string(509, 'a')},
     kSjis,
     true},
    {"CutAfterDoubledComma", std::string(509, 'a') + ",,b", {std::string(509, 'a')}, nullptr, true},
    {"CutInsideWideComma",
     std::string(510, 'a') + "\x81\x41"
                             "b",
     {std::string(510, 'a')},
     kSjis,
     true},
    // ...and a keyword ending right at the cut is whole.
    {"KeywordEndsAtCut", std::string(511, 'a') + ",b", {std::string(511, 'a')}, nullptr, true},
    {"TrailingCommaPastCut", std::string(511, 'a') + ",", {std::string(511, 'a')}, nullptr, true},
    // One keyword longer than the cut leaves none at all.
    {"OneLongKeyword", std::string(600, 'a'), {}, nullptr, true},
    // 256 of あ (512 bytes): the cut falls inside the last character.
    {"DoubleByteKeywordPastCut",
     "\x82\xA0," +
         [] {
             std::string v;
             for (int i = 0; i < 255; i++)
                 v += "\x82\xA0";
             return v;
         }(),
     {"\x82\xA0"},
     kSjis,
     true},
    // Exactly 511 bytes is not cut.
    {"Exactly511",
     std::string(255, 'a') + "," + std::string(255, 'b'),
     {std::string(255, 'a'), std::string(255, 'b')}},
};

class SplitWordListCase : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitWordListCase, GivesWordsAsRead) {
    bool bShortened = !GetParam().shortened;
    EXPECT_EQ(Split(GetParam().value, GetParam().syntax, &bShortened), GetParam().words);
    EXPECT_EQ(bShortened, GetParam().shortened);
}

INSTANTIATE_TEST_SUITE_P(Values, SplitWordListCase, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each word is a block of its own: changing one leaves the others and the
// value alone.
TEST(SplitWordList, WordsAreSeparateCopies) {
    char szValue[] = "ab,cd";
    char** ppWords = SplitWordList(szValue);
    ppWords[0][0] = 'X';
    szValue[3] = 'Y';
    EXPECT_EQ(WordsOf(ppWords), (Words{"Xb", "cd"}));
    FreeWordList(ppWords);
}

// A controller frees lists it may never have read (a start-up cut short).
// In a child process, so that a walk through the null pointer fails this
// test by name: the child must get past the call and end normally.
TEST(FreeWordList, NullListIsIgnored) {
    EXPECT_EXIT(
        {
            FreeWordList(nullptr);
            std::fputs("returned", stderr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "returned");
}

} // namespace
