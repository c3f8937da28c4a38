// Setting COM_NO in the bytes of a settings file: exactly one change, every
// other byte kept, whatever the file looks like.  Each case gives the file
// before and the file expected after setting the value to 4.
#include "settings/ProfileEdit.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct EditCase {
    const char* name;
    std::string before;
    ProfileEditResult result;
    std::string after;
};

void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

using namespace std::string_literals;

const EditCase kEditCases[] = {
    // The value alone changes: blank lines, comments, blanks, other keys,
    // Shift_JIS keywords and the line ends stay.
    {"Plain", "[COM]\r\nCOM_NO=1\r\n", PROFILE_EDIT_REPLACED, "[COM]\r\nCOM_NO=4\r\n"},
    {"KeepsEverythingElse",
     "; club layout\r\n\r\n[COM]\r\n\r\nCOM_NO=1\r\nBAUD_RATE=115200\r\n\r\n[WORD]\r\n"
     "STOP=\x8E\x7E,\x83X\x83g\x83\x62\x83v\r\n",
     PROFILE_EDIT_REPLACED,
     "; club layout\r\n\r\n[COM]\r\n\r\nCOM_NO=4\r\nBAUD_RATE=115200\r\n\r\n[WORD]\r\n"
     "STOP=\x8E\x7E,\x83X\x83g\x83\x62\x83v\r\n"},
    {"BlanksAroundEquals", "[COM]\r\n  COM_NO \t=  12  \r\n", PROFILE_EDIT_REPLACED,
     "[COM]\r\n  COM_NO \t=  4  \r\n"},
    {"LongValue", "[COM]\r\nCOM_NO=99999999999\r\n", PROFILE_EDIT_REPLACED,
     "[COM]\r\nCOM_NO=4\r\n"},
    {"EmptyValue", "[COM]\r\nCOM_NO=\r\nX=1\r\n", PROFILE_EDIT_REPLACED,
     "[COM]\r\nCOM_NO=4\r\nX=1\r\n"},
    {"EmptyValueWithBlanks", "[COM]\r\nCOM_NO=   \r\n", PROFILE_EDIT_REPLACED,
     "[COM]\r\nCOM_NO=4   \r\n"},
    {"NoEquals", "[COM]\r\nCOM_NO\r\n", PROFILE_EDIT_REPLACED, "[COM]\r\nCOM_NO=4\r\n"},
    {"QuotedValue", "[COM]\r\nCOM_NO=\"1\"\r\n", PROFILE_EDIT_REPLACED, "[COM]\r\nCOM_NO=4\r\n"},
    {"SameValue", "[COM]\r\nCOM_NO = 4 \r\n\r\n", PROFILE_EDIT_UNCHANGED,
     "[COM]\r\nCOM_NO = 4 \r\n\r\n"},
    {"LfOnly", "[COM]\nCOM_NO=1\n[WORD]\nSTOP=a\n", PROFILE_EDIT_REPLACED,
     "[COM]\nCOM_NO=4\n[WORD]\nSTOP=a\n"},
    {"CrOnly", "[COM]\rCOM_NO=1\r", PROFILE_EDIT_REPLACED, "[COM]\rCOM_NO=4\r"},
    {"NoFinalLineEnd", "[COM]\r\nCOM_NO=1", PROFILE_EDIT_REPLACED, "[COM]\r\nCOM_NO=4"},
    {"NamesIgnoreCase", "[com]\r\ncom_no=1\r\n", PROFILE_EDIT_REPLACED, "[com]\r\ncom_no=4\r\n"},
    {"BlanksInHeader", "  [ COM ]  \r\nCOM_NO=1\r\n", PROFILE_EDIT_REPLACED,
     "  [ COM ]  \r\nCOM_NO=4\r\n"},
    {"Utf8Mark", "\xEF\xBB\xBF[COM]\r\nCOM_NO=1\r\n", PROFILE_EDIT_REPLACED,
     "\xEF\xBB\xBF[COM]\r\nCOM_NO=4\r\n"},
    // Bytes the code page cannot round-trip, a NUL and ^Z elsewhere survive.
    {"OddBytesElsewhere", "X=a\0b\x81\r\n[COM]\r\nCOM_NO=1\x1A\r\nY=\xFF\xFE\x80\r\n"s,
     PROFILE_EDIT_REPLACED, "X=a\0b\x81\r\n[COM]\r\nCOM_NO=4\x1A\r\nY=\xFF\xFE\x80\r\n"s},

    // Only the first section of the name and the first line of the key
    // count, as for the reader.
    {"DuplicateKey", "[COM]\r\nCOM_NO=1\r\nCOM_NO=2\r\n", PROFILE_EDIT_REPLACED,
     "[COM]\r\nCOM_NO=4\r\nCOM_NO=2\r\n"},
    {"DuplicateSection", "[COM]\r\nCOM_NO=1\r\n[COM]\r\nCOM_NO=2\r\n", PROFILE_EDIT_REPLACED,
     "[COM]\r\nCOM_NO=4\r\n[COM]\r\nCOM_NO=2\r\n"},
    {"KeyOnlyInSecondSection", "[COM]\r\nBAUD_RATE=9600\r\n[COM]\r\nCOM_NO=2\r\n",
     PROFILE_EDIT_INSERTED, "[COM]\r\nBAUD_RATE=9600\r\nCOM_NO=4\r\n[COM]\r\nCOM_NO=2\r\n"},
    // Look-alikes that are not the key or the section.
    {"OtherSectionsKey", "[WORD]\r\nCOM_NO=1\r\n[COM]\r\nBAUD_RATE=9600\r\n", PROFILE_EDIT_INSERTED,
     "[WORD]\r\nCOM_NO=1\r\n[COM]\r\nBAUD_RATE=9600\r\nCOM_NO=4\r\n"},
    {"KeyBeforeAnySection", "COM_NO=1\r\n[COM]\n", PROFILE_EDIT_INSERTED,
     "COM_NO=1\r\n[COM]\nCOM_NO=4\n"},
    {"CommentedKey", "[COM]\r\n;COM_NO=1\r\nCOM_NO_X=1\r\nCOM_N=1\r\n", PROFILE_EDIT_INSERTED,
     "[COM]\r\n;COM_NO=1\r\nCOM_NO_X=1\r\nCOM_N=1\r\nCOM_NO=4\r\n"},
    {"HeaderWithoutBracket", "[COM\r\nCOM_NO=1\r\n", PROFILE_EDIT_APPENDED,
     "[COM\r\nCOM_NO=1\r\n[COM]\r\nCOM_NO=4\r\n"},
    {"SectionNamePrefix", "[COMX]\r\nCOM_NO=1\r\n[CO]\r\nCOM_NO=1\r\n", PROFILE_EDIT_APPENDED,
     "[COMX]\r\nCOM_NO=1\r\n[CO]\r\nCOM_NO=1\r\n[COM]\r\nCOM_NO=4\r\n"},

    // Missing pieces are added, in the file's own line ends: a missing key
    // after the section's last line that is not blank, where the
    // platform's writer puts it, ending as that line does.
    {"BlankLinesBeforeNextSection", "[COM]\r\nBAUD_RATE=9600\r\n\r\n\r\n[WORD]\r\nSTOP=a\r\n",
     PROFILE_EDIT_INSERTED, "[COM]\r\nBAUD_RATE=9600\r\nCOM_NO=4\r\n\r\n\r\n[WORD]\r\nSTOP=a\r\n"},
    {"HeaderOnlyThenBlankLines", "[COM]\n\n\n[WORD]\n", PROFILE_EDIT_INSERTED,
     "[COM]\nCOM_NO=4\n\n\n[WORD]\n"},
    {"LastLineEndsOtherwise", "[WORD]\r\n[COM]\r\nBAUD_RATE=9600\n", PROFILE_EDIT_INSERTED,
     "[WORD]\r\n[COM]\r\nBAUD_RATE=9600\nCOM_NO=4\n"},
    {"SectionEndsTheFile", "[COM]\r\nBAUD_RATE=9600", PROFILE_EDIT_INSERTED,
     "[COM]\r\nBAUD_RATE=9600\r\nCOM_NO=4\r\n"},
    {"HeaderIsLastLine", "[WORD]\nSTOP=a\n[COM]", PROFILE_EDIT_INSERTED,
     "[WORD]\nSTOP=a\n[COM]\nCOM_NO=4\n"},
    {"NoSection", "[WORD]\nSTOP=a\n", PROFILE_EDIT_APPENDED, "[WORD]\nSTOP=a\n[COM]\nCOM_NO=4\n"},
    {"NoSectionNoFinalLineEnd", "[WORD]\r\nSTOP=a", PROFILE_EDIT_APPENDED,
     "[WORD]\r\nSTOP=a\r\n[COM]\r\nCOM_NO=4\r\n"},
    {"EmptyFile", "", PROFILE_EDIT_APPENDED, "[COM]\r\nCOM_NO=4\r\n"},
    {"MarkOnly", "\xEF\xBB\xBF", PROFILE_EDIT_APPENDED, "\xEF\xBB\xBF[COM]\r\nCOM_NO=4\r\n"},
    {"Junk", "\x01\x02\x03\xFA\xAF", PROFILE_EDIT_APPENDED,
     "\x01\x02\x03\xFA\xAF\r\n[COM]\r\nCOM_NO=4\r\n"},

    // UTF-16 in either byte order, in its own units.
    {"Utf16", "\xFF\xFE[\0C\0O\0M\0]\0\r\0\n\0\r\0\n\0C\0O\0M\0_\0N\0O\0=\0\x31\0\x32\0"s,
     PROFILE_EDIT_REPLACED, "\xFF\xFE[\0C\0O\0M\0]\0\r\0\n\0\r\0\n\0C\0O\0M\0_\0N\0O\0=\0\x34\0"s},
    {"Utf16BigEndianNoSection", "\xFE\xFF\0[\0W\0]\0\n"s, PROFILE_EDIT_APPENDED,
     "\xFE\xFF\0[\0W\0]\0\n\0[\0C\0O\0M\0]\0\n\0C\0O\0M\0_\0N\0O\0=\0\x34\0\n"s},
    // A value of a character whose units hold '=' and '[' bytes does not
    // confuse the parse: UTF-16 is looked at unit by unit.
    {"Utf16WideCharacters",
     "\xFF\xFE[\0C\0O\0M\0]\0\n\0X\0=\0\x3D\x5B\n\0C\0O\0M\0_\0N\0O\0=\0\x35\0"s,
     PROFILE_EDIT_REPLACED,
     "\xFF\xFE[\0C\0O\0M\0]\0\n\0X\0=\0\x3D\x5B\n\0C\0O\0M\0_\0N\0O\0=\0\x34\0"s},
    {"Utf16StrayByte", "\xFF\xFE[\0C\0O\0M\0]\0\n"s, PROFILE_EDIT_UNSUPPORTED, ""},
};

class ProfileEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(ProfileEdit, ChangesOnlyTheValue) {
    const EditCase& c = GetParam();
    std::string out = "stale";
    EXPECT_EQ(EditProfileValue(c.before.data(), c.before.size(), "COM", "COM_NO", "4", &out),
              c.result);
    EXPECT_EQ(out, c.after);
}

INSTANTIATE_TEST_SUITE_P(Files, ProfileEdit, ::testing::ValuesIn(kEditCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileEditLarge, OneMegabyteLineAndManyLinesAreKept) {
    std::string big(1 << 20, 'x');
    std::string before = "[WORD]\r\nSTOP=" + big + "\r\n[COM]\r\nCOM_NO=7\r\n";
    for (int i = 0; i < 10000; i++)
        before += "K" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    std::string expected = before;
    expected.replace(expected.find("COM_NO=7"), 8, "COM_NO=4");
    std::string out;
    EXPECT_EQ(EditProfileValue(before.data(), before.size(), "COM", "COM_NO", "4", &out),
              PROFILE_EDIT_REPLACED);
    EXPECT_TRUE(out == expected);
}

} // namespace
