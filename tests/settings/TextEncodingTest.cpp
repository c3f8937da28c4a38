// How a settings file's encoding is told, and UTF-8/UTF-16 both ways.
#include "settings/TextEncoding.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

struct DetectCase {
    const char* name;
    std::string file;
    SettingsEncoding encoding;
};

void PrintTo(const DetectCase& c, std::ostream* os) {
    *os << c.name;
}

const DetectCase kDetectCases[] = {
    {"Empty", "", SETTINGS_ANSI},
    {"Ascii", "[COM]\r\nCOM_NO=1\r\n", SETTINGS_ANSI},
    // 止,とまれ in Shift_JIS: 8E is no UTF-8 lead byte.
    {"ShiftJis", "[WORD]\r\nSTOP=\x8E\x7E,\x82\xC6\x82\xDC\x82\xEA\r\n", SETTINGS_ANSI},
    // 前進 in Shift_JIS (91 4F 90 69): 91 is a stray continuation byte.
    {"ShiftJisForward", "FORWARD=\x91\x4F\x90\x69", SETTINGS_ANSI},
    {"Utf8", "[WORD]\nSTOP=\xE6\xAD\xA2\n", SETTINGS_UTF8},
    {"Utf8FourBytes", "X=\xF0\x9F\x9A\x82", SETTINGS_UTF8},
    {"Utf8ThenOneBadByte", "STOP=\xE6\xAD\xA2\nX=\xFF\n", SETTINGS_ANSI},
    {"Utf8CutAtTheEnd", "STOP=\xE6\xAD\xA2\nX=\xE6\xAD", SETTINGS_ANSI},
    {"Overlong", "X=\xC0\xAF\xE6\xAD\xA2", SETTINGS_ANSI},
    {"Surrogate", "X=\xED\xA0\x80\xE6\xAD\xA2", SETTINGS_ANSI},
    {"PastTheLastCodePoint", "X=\xF4\x90\x80\x80\xE6\xAD\xA2", SETTINGS_ANSI},
    {"NulIsStillUtf8", "X=\0\xE6\xAD\xA2"s, SETTINGS_UTF8},
    {"Utf8Mark", "\xEF\xBB\xBF[COM]", SETTINGS_UTF8_MARK},
    // The mark decides, whatever follows.
    {"Utf8MarkThenShiftJis", "\xEF\xBB\xBFSTOP=\x8E\x7E", SETTINGS_UTF8_MARK},
    {"Utf8MarkAlone", "\xEF\xBB\xBF", SETTINGS_UTF8_MARK},
    {"Utf8MarkCut", "\xEF\xBB", SETTINGS_ANSI},
    {"Utf16Le", "\xFF\xFE[\0"s, SETTINGS_UTF16LE},
    {"Utf16LeMarkAlone", "\xFF\xFE", SETTINGS_UTF16LE},
    {"Utf16Be", "\xFE\xFF\0["s, SETTINGS_UTF16BE},
    {"Utf16WithoutMark", "[\0C\0O\0M\0]\0"s, SETTINGS_ANSI},
    // A UTF-8 file with a stray byte or two is still UTF-8 where its good
    // sequences outnumber the bad bytes eight to one: 止まれ,前進,後退 are
    // seven characters, with 止 eight; 止まれ,とまれ,前進,後退 are ten.
    {"Utf8EightAndOneStrayByte",
     "; \xFF\r\nSTOP=\xE6\xAD\xA2\xE3\x81\xBE\xE3\x82\x8C,\xE5\x89\x8D\xE9\x80\xB2,"
     "\xE5\xBE\x8C\xE9\x80\x80,\xE6\xAD\xA2\r\n",
     SETTINGS_UTF8},
    {"Utf8SevenAndOneStrayByte",
     "; \xFF\r\nSTOP=\xE6\xAD\xA2\xE3\x81\xBE\xE3\x82\x8C,\xE5\x89\x8D\xE9\x80\xB2,"
     "\xE5\xBE\x8C\xE9\x80\x80\r\n",
     SETTINGS_ANSI},
    {"Utf8TenAndACutCharacter",
     "STOP=\xE6\xAD\xA2\xE3\x81\xBE\xE3\x82\x8C,\xE3\x81\xA8\xE3\x81\xBE\xE3\x82\x8C,"
     "\xE5\x89\x8D\xE9\x80\xB2,\xE5\xBE\x8C\xE9\x80\x80\r\n; \xE6\xAD\r\n",
     SETTINGS_ANSI}, // the cut character is two bad bytes: 10 < 16
    {"Utf8SixteenAndACutCharacter",
     "STOP=\xE6\xAD\xA2\xE3\x81\xBE\xE3\x82\x8C,\xE3\x81\xA8\xE3\x81\xBE\xE3\x82\x8C,"
     "\xE5\x89\x8D\xE9\x80\xB2,\xE5\xBE\x8C\xE9\x80\x80,\xE3\x81\x99\xE3\x81\x99"
     "\xE3\x82\x81,\xE3\x83\x90\xE3\x83\x83\xE3\x82\xAF\r\n; \xE6\xAD\r\n",
     SETTINGS_UTF8}, // 止まれ,とまれ,前進,後退,すすめ,バック: 16
    // Shift_JIS whose bytes now and then make a UTF-8 sequence: E3 81 82
    // (the second half of one character and the first of the next) is
    // one, among many bad bytes.
    {"ShiftJisWithAnAccidentalSequence",
     "STOP=\x8E\x7E\x82\xDC\x82\xEA\r\n; \x95\xE3\x81\x82\x90\xDD\x92\xE8\r\n", SETTINGS_ANSI},
    // Half-width katakana at their worst: ﾃｽﾃｽﾃｽ,ﾃ is C3 BD three times
    // over, and one bad byte.
    {"HalfWidthKatakana", "STOP=\xC3\xBD\xC3\xBD\xC3\xBD,\xC3\r\n", SETTINGS_ANSI},
};

class Detect : public ::testing::TestWithParam<DetectCase> {};

TEST_P(Detect, TellsTheEncoding) {
    const DetectCase& c = GetParam();
    EXPECT_EQ(DetectSettingsEncoding(c.file.data(), c.file.size()), c.encoding);
}

INSTANTIATE_TEST_SUITE_P(Files, Detect, ::testing::ValuesIn(kDetectCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8, CensusCountsSequencesAndBadBytes) {
    const struct {
        std::string bytes;
        size_t cMultiByte, cBadBytes;
    } kCases[] = {
        {"", 0, 0},
        {"abc", 0, 0},
        {"\xE6\xAD\xA2\xC2\x80\xF0\x9F\x9A\x82", 3, 0},
        {"\xFF", 0, 1},
        {"\xE6\xAD", 0, 2},             // a cut sequence: each byte on its own
        {"\xE6\xAD\xE6\xAD\xA2", 1, 2}, // and what follows it still counts
        {"\xC0\xAF", 0, 2},             // overlong
        {"\x8E\x7E", 0, 1},             // Shift_JIS 止: 7E is ASCII
    };
    for (const auto& c : kCases) {
        const Utf8Census census = CountUtf8(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(census.cMultiByte, c.cMultiByte) << testing::PrintToString(c.bytes);
        EXPECT_EQ(census.cBadBytes, c.cBadBytes) << testing::PrintToString(c.bytes);
    }
}

TEST(Utf8, NonUtf8LinesAreNamedOnceEachByTheReadersLineEnds) {
    const struct {
        const char* name;
        std::string file;
        std::vector<size_t> lines;
    } kCases[] = {
        {"None", "[WORD]\r\nSTOP=\xE6\xAD\xA2\r\n", {}},
        {"FirstLine", "\xFF\r\n", {1}},
        {"CrLf", "a\r\nb\r\n; \xFF\xFE\r\nc", {3}},
        {"Lf", "a\nb\n; \xFF\n", {3}},
        {"LoneCr", "a\rb\r\xFF", {3}},
        {"BlankLinesCount", "\r\n\n\r\xFF\n", {4}},
        {"Several", "\x8E\x7E\nok\nX=\xE6\xAD\n\xE6\xAD\xA2\n\x80", {1, 3, 5}},
        {"MarkIsNotABadByte", "\xEF\xBB\xBF[COM]\r\n\xFF", {2}},
        {"CutAtTheEnd", "a\n\xE6\xAD", {2}},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(NonUtf8Lines(c.file.data(), c.file.size()), c.lines) << c.name;
}

TEST(Utf8, EveryBoundaryOfTheWellFormedRanges) {
    // (bytes, valid): the edges of each row of the table of well-formed
    // byte sequences.
    const struct {
        std::string bytes;
        bool bValid;
    } kCases[] = {
        {"\x7F", true},
        {"\x80", false},
        {"\xC1\xBF", false},
        {"\xC2\x80", true},
        {"\xDF\xBF", true},
        {"\xDF\xC0", false},
        {"\xE0\x9F\xBF", false},
        {"\xE0\xA0\x80", true},
        {"\xEC\xBF\xBF", true},
        {"\xED\x9F\xBF", true},
        {"\xED\xA0\x80", false},
        {"\xEE\x80\x80", true},
        {"\xEF\xBF\xBF", true},
        {"\xF0\x8F\xBF\xBF", false},
        {"\xF0\x90\x80\x80", true},
        {"\xF3\xBF\xBF\xBF", true},
        {"\xF4\x8F\xBF\xBF", true},
        {"\xF4\x90\x80\x80", false},
        {"\xF5\x80\x80\x80", false},
        {"\xE6\xAD", false},
        {"\xE6\x41\xA2", false},
    };
    for (const auto& c : kCases) {
        bool bMulti = false;
        EXPECT_EQ(IsValidUtf8(c.bytes.data(), c.bytes.size(), &bMulti), c.bValid)
            << testing::PrintToString(c.bytes);
        if (c.bValid) {
            EXPECT_EQ(bMulti, c.bytes.size() > 1);
        }
    }
}

TEST(Utf8, ToUtf16AndBack) {
    // 止 (U+6B62), é, a steam locomotive (U+1F682, a surrogate pair), ASCII.
    const std::string utf8 = "a\xE6\xAD\xA2\xC3\xA9\xF0\x9F\x9A\x82z";
    std::u16string utf16;
    EXPECT_TRUE(Utf8ToUtf16(utf8.data(), utf8.size(), &utf16));
    EXPECT_EQ(utf16, u"a\u6B62\u00E9\U0001F682z");
    EXPECT_TRUE(IsWellFormedUtf16(utf16.data(), utf16.size()));
    std::string back;
    EXPECT_TRUE(Utf16ToUtf8(utf16.data(), utf16.size(), &back));
    EXPECT_EQ(back, utf8);
}

TEST(Utf8, BadBytesBecomeLoneSurrogatesAndComeBack) {
    // A lone lead byte, a cut sequence before ASCII, an overlong form.
    const std::string bytes = "\x8E\x7E,\xE6\xAD,\xC0\xAFx";
    std::u16string utf16;
    EXPECT_FALSE(Utf8ToUtf16(bytes.data(), bytes.size(), &utf16));
    EXPECT_EQ(utf16, u"\xDC8E~,\xDCE6\xDCAD,\xDCC0\xDCAFx");
    EXPECT_FALSE(IsWellFormedUtf16(utf16.data(), utf16.size()));
    std::string back;
    EXPECT_FALSE(Utf16ToUtf8(utf16.data(), utf16.size(), &back));
    EXPECT_EQ(back, bytes);
}

TEST(Utf16, LoneSurrogates) {
    const std::u16string kBad[] = {u"\xD800", u"a\xDBFFz", u"\xDC00", u"\xDFFF\xD800"};
    for (const std::u16string& s : kBad) {
        EXPECT_FALSE(IsWellFormedUtf16(s.data(), s.size()));
        std::string utf8;
        EXPECT_FALSE(Utf16ToUtf8(s.data(), s.size(), &utf8));
        EXPECT_NE(utf8.find("\xEF\xBF\xBD"), std::string::npos);
    }
    const std::u16string good = u"\xD83D\xDE82";
    EXPECT_TRUE(IsWellFormedUtf16(good.data(), good.size()));
}

} // namespace
