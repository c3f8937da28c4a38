// Keyword lists and angles read from dired.ini through the platform's
// profile functions, each case in a fresh current directory of its own with
// the file written as raw bytes (Shift_JIS, code page 932 under the bed).
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/testbed/Fixtures.h"
#include "tests/testbed/SettingsReads.h"
#include "tests/testbed/TestText.h"

namespace {

// Line ends of the kind Notepad never writes.
const char kLfFile[] = "[WORD]\nSTOP=a,b\nFORWARD=c\n[CONTROL]\nFORWARD=-45\nBACKWARD=30\n";

// 300 letters, a comma, 250 letters, a comma, 48 letters: 600 bytes, of
// which the first 511 hold only the first comma: only the first keyword is
// whole there.
std::string LongAsciiValue() {
    return std::string(300, 'a') + "," + std::string(250, 'b') + "," + std::string(48, 'c');
}

struct WordCase {
    const char* name;
    std::string file; // empty: no dired.ini at all
    const char* key;
    const char* def;
    Words words;
};

void PrintTo(const WordCase& c, std::ostream* os) {
    *os << c.name;
}

const WordCase kWordCases[] = {
    {"NoFileStop", "", "STOP", kStopWord, {kStopWord}},
    {"NoFileForward", "", "FORWARD", kForwardWord, {kForwardWord}},
    {"NoFileBackward", "", "BACKWARD", kBackwardWord, {kBackwardWord}},
    {"KeyMissing", "[WORD]\r\nFORWARD=go\r\n", "STOP", kStopWord, {kStopWord}},
    {"KeyInOtherSection", "[CONTROL]\r\nSTOP=halt\r\n", "STOP", kStopWord, {kStopWord}},
    // 止,ストップ,とまれ
    {"ThreeShiftJisWords",
     "[WORD]\r\nSTOP=\x8E\x7E,\x83\x58\x83\x67\x83\x62\x83\x76,\x82\xC6\x82\xDC\x82\xEA\r\n",
     "STOP",
     kStopWord,
     {"\x8E\x7E", "\x83\x58\x83\x67\x83\x62\x83\x76", "\x82\xC6\x82\xDC\x82\xEA"}},
    {"LeadingComma", "[WORD]\r\nSTOP=,halt\r\n", "STOP", kStopWord, {"", "halt"}},
    {"TrailingComma", "[WORD]\r\nSTOP=halt,\r\n", "STOP", kStopWord, {"halt", ""}},
    // Present but empty: one empty word, not the default.
    {"EmptyValue", "[WORD]\r\nSTOP=\r\n", "STOP", kStopWord, {""}},
    // The profile functions drop the blanks around the whole value; the
    // ones beside the comma belong to the words.
    {"BlanksInsideKept", "[WORD]\r\nSTOP= a , b \r\n", "STOP", kStopWord, {"a ", " b"}},
    {"LongValueCutTo511",
     "[WORD]\r\nSTOP=" + LongAsciiValue() + "\r\n",
     "STOP",
     kStopWord,
     {std::string(300, 'a')}},
    // The cut just after a comma leaves no empty keyword behind.
    {"CutJustAfterComma",
     "[WORD]\r\nFORWARD=" + std::string(510, 'a') + ",b,c\r\n",
     "FORWARD",
     kForwardWord,
     {std::string(510, 'a')}},
    // 止、前，後: the full-width separators split as ',' does...
    {"WideSeparators",
     "[WORD]\r\nSTOP=\x8E\x7E\x81\x41\x91\x4F\x81\x43\x8C\xE3\r\n",
     "STOP",
     kStopWord,
     {kStopWord, kForwardWord, kBackwardWord}},
    // ...but not the bytes 81 41 across two characters: メA is 83 81 41.
    {"NoSeparatorAcrossCharacters",
     "[WORD]\r\nSTOP=\x83\x81"
     "A,b\r\n",
     "STOP",
     kStopWord,
     {"\x83\x81"
      "A",
      "b"}},
    {"LfLineEndsFirstKey", kLfFile, "STOP", kStopWord, {"a", "b"}},
    {"LfLineEndsLaterKey", kLfFile, "FORWARD", kForwardWord, {"c"}},
};

class SettingsWords : public ::testing::TestWithParam<WordCase> {
  protected:
    CTempCurrentDir m_dir;
};

TEST_P(SettingsWords, LoadWordList) {
    if (!GetParam().file.empty())
        m_dir.WriteFile("dired.ini", GetParam().file);
    EXPECT_EQ(LoadWords(GetParam().key, GetParam().def), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(Values, SettingsWords, ::testing::ValuesIn(kWordCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct AngleCase {
    const char* name;
    std::string file;
    const char* key;
    int angle;
};

void PrintTo(const AngleCase& c, std::ostream* os) {
    *os << c.name;
}

const char kAngles[] = "[CONTROL]\r\nSTOP=-90\r\nFORWARD=150\r\nBACKWARD=-150\r\n";

const AngleCase kAngleCases[] = {
    {"NoFileStop", "", "STOP", 0},
    {"NoFileForward", "", "FORWARD", 0},
    {"NoFileBackward", "", "BACKWARD", 0},
    {"NegativeStop", kAngles, "STOP", -90},
    {"PositiveForward", kAngles, "FORWARD", 150},
    {"NegativeBackward", kAngles, "BACKWARD", -150},
    {"KeyMissing", "[CONTROL]\r\nSTOP=-90\r\n", "FORWARD", 0},
    {"KeyInOtherSection", "[COM]\r\nSTOP=45\r\n", "STOP", 0},
    {"LfLineEndsNegative", kLfFile, "FORWARD", -45},
    {"LfLineEndsLastLine", kLfFile, "BACKWARD", 30},
};

class SettingsAngles : public ::testing::TestWithParam<AngleCase> {
  protected:
    CTempCurrentDir m_dir;
};

TEST_P(SettingsAngles, ReadControlAngle) {
    if (!GetParam().file.empty())
        m_dir.WriteFile("dired.ini", GetParam().file);
    EXPECT_EQ(ReadControlAngle(GetParam().key), GetParam().angle);
}

INSTANTIATE_TEST_SUITE_P(Values, SettingsAngles, ::testing::ValuesIn(kAngleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Settings, ReadingCreatesNoFile) {
    CTempCurrentDir dir;
    LoadWords("STOP", kStopWord);
    ReadControlAngle("STOP");
    bool bExists = true;
    dir.ReadFile("dired.ini", &bExists);
    EXPECT_FALSE(bExists);
}

// Leaves the stack below the caller full of a byte no value holds, so that
// anything LoadWordList reads without the profile function writing it shows.
__attribute__((noinline)) void DirtyStack() {
    volatile char buf[16384];
    for (size_t i = 0; i < sizeof buf; i++)
        buf[i] = 'Z';
}

// 100 double-byte characters, a comma, 200 more: the cut at 511 bytes
// falls inside a character of the second keyword (where Wine leaves a byte
// it never wrote), which goes whole; the first stays as it is.
TEST(Settings, LongDoubleByteValueKeepsOnlyWholeKeywords) {
    CTempCurrentDir dir;
    std::string first, second;
    for (int i = 0; i < 100; i++)
        first += "\x82\xA0"; // あ
    for (int i = 0; i < 200; i++)
        second += "\x82\xA2"; // い
    dir.WriteFile("dired.ini", "[WORD]\r\nSTOP=" + first + "," + second + "\r\n");
    DirtyStack();
    EXPECT_EQ(LoadWords("STOP", kStopWord), Words{first});
    // One keyword past the cut leaves none: the list matches nothing.
    dir.WriteFile("dired.ini", "[WORD]\r\nSTOP=" + first + second + "\r\n");
    DirtyStack();
    EXPECT_EQ(LoadWords("STOP", kStopWord), Words{});
}

// The settings dialog's view: the whole value, and whether it was cut.
TEST(Settings, WordSettingGivesTheWholeValue) {
    CTempCurrentDir dir;
    const std::string value = std::string(300, 'a') + "," + std::string(5000, 'b');
    dir.WriteFile("dired.ini", "[WORD]\r\nSTOP=" + value + "\r\nFORWARD=go\r\n");
    WordSetting setting;
    FreeWordList(ReadWordSetting("STOP", kStopWord, &setting));
    EXPECT_EQ(setting.text, std::wstring(value.begin(), value.end()));
    EXPECT_TRUE(setting.bShortened);
    FreeWordList(ReadWordSetting("FORWARD", kForwardWord, &setting));
    EXPECT_EQ(setting.text, L"go");
    EXPECT_FALSE(setting.bShortened);
    FreeWordList(ReadWordSetting("BACKWARD", kBackwardWord, &setting));
    EXPECT_EQ(setting.text, L"後");
    EXPECT_FALSE(setting.bShortened);
}

} // namespace
