// Splitting settings values into keyword lists.  Built natively (under the
// sanitizers, which also see every word's allocation) and for Windows.
#include "settings/WordList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// The words of a list, up to its null pointer.
Words ToWords(char** ppWords) {
    Words words;
    for (char** pp = ppWords; *pp; pp++)
        words.push_back(*pp);
    return words;
}

Words Split(const std::string& value) {
    char** ppWords = SplitWordList(value.c_str());
    Words words = ToWords(ppWords);
    FreeWordList(ppWords);
    return words;
}

struct SplitCase {
    const char* name;
    std::string value;
    Words words;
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
};

class SplitWordListCase : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitWordListCase, GivesWordsAsRead) {
    EXPECT_EQ(Split(GetParam().value), GetParam().words);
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
    EXPECT_EQ(ToWords(ppWords), (Words{"Xb", "cd"}));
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
