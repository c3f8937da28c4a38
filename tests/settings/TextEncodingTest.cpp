// How a settings file's encoding is told, and UTF-8/UTF-16 both ways.
#include "settings/TextEncoding.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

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
};

class Detect : public ::testing::TestWithParam<DetectCase> {};

TEST_P(Detect, TellsTheEncoding) {
    const DetectCase& c = GetParam();
    EXPECT_EQ(DetectSettingsEncoding(c.file.data(), c.file.size()), c.encoding);
}

INSTANTIATE_TEST_SUITE_P(Files, Detect, ::testing::ValuesIn(kDetectCases),
                         [](const auto& info) { return std::string(info.param.name); });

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
