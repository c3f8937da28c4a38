// Storing the port number in a settings file of any shape, through the
// platform's reader and writer under Wine: the number must be read back,
// and every other byte of the file must stay.  Wine's own writer rebuilds
// the whole file (blank lines, blanks and line ends go; a UTF-8 file loses
// characters the code page cannot hold), which is what the in-place write
// is for.
#include "settings/ProfileWrite.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/testbed/Fixtures.h"

namespace {

using namespace std::string_literals;

const char kFile[] = ".\\dired.ini";

struct StoreCase {
    const char* name;
    std::string before;
    std::string after; // the whole file once 4 is stored
};

void PrintTo(const StoreCase& c, std::ostream* os) {
    *os << c.name;
}

const StoreCase kStoreCases[] = {
    {"BlankLinesAndComments", "; layout\r\n\r\n[COM]\r\n\r\nCOM_NO=1\r\n\r\n[WORD]\r\nSTOP=a\r\n",
     "; layout\r\n\r\n[COM]\r\n\r\nCOM_NO=4\r\n\r\n[WORD]\r\nSTOP=a\r\n"},
    {"BlanksAndLfLineEnds", "[COM]\n  COM_NO = 1  \n\tBAUD_RATE\t=\t9600\n",
     "[COM]\n  COM_NO = 4  \n\tBAUD_RATE\t=\t9600\n"},
    // 止まれ and すすめ,前進 in UTF-8: read as Shift_JIS, several of these
    // bytes make no character; Wine's writer turns them into 81 45 and
    // swallows the comma after すすめ.
    {"Utf8Keywords",
     "[COM]\r\nCOM_NO=1\r\n[WORD]\r\nSTOP=\xE6\xAD\xA2\xE3\x81\xBE\xE3\x82\x8C\r\n"
     "FORWARD=\xE3\x81\x99\xE3\x81\x99\xE3\x82\x81,\xE5\x89\x8D\xE9\x80\xB2\r\n",
     "[COM]\r\nCOM_NO=4\r\n[WORD]\r\nSTOP=\xE6\xAD\xA2\xE3\x81\xBE\xE3\x82\x8C\r\n"
     "FORWARD=\xE3\x81\x99\xE3\x81\x99\xE3\x82\x81,\xE5\x89\x8D\xE9\x80\xB2\r\n"},
    {"NulAndStrayBytes", "[COM]\r\nCOM_NO=1\r\nX=a\0b\r\nY=a\x81\r\n=c\r\n=d\x1A\r\n"s,
     "[COM]\r\nCOM_NO=4\r\nX=a\0b\r\nY=a\x81\r\n=c\r\n=d\x1A\r\n"s},
    {"NoFinalLineEnd", "[WORD]\r\nSTOP=a\r\n[COM]\r\nCOM_NO=1",
     "[WORD]\r\nSTOP=a\r\n[COM]\r\nCOM_NO=4"},
    {"DuplicateSections", "[COM]\r\nCOM_NO=1\r\n\r\n[COM]\r\nCOM_NO=2\r\n",
     "[COM]\r\nCOM_NO=4\r\n\r\n[COM]\r\nCOM_NO=2\r\n"},
    // The key goes after the section's last line, where the platform's
    // writer adds one.
    {"SectionWithoutKey", "[COM]\r\nBAUD_RATE=9600\r\n\r\n",
     "[COM]\r\nBAUD_RATE=9600\r\nCOM_NO=4\r\n\r\n"},
    {"NoSection", "[WORD]\r\n\r\nSTOP=a", "[WORD]\r\n\r\nSTOP=a\r\n[COM]\r\nCOM_NO=4\r\n"},
    {"Utf8Mark", "\xEF\xBB\xBF[COM]\r\n\r\nCOM_NO=1\r\n", "\xEF\xBB\xBF[COM]\r\n\r\nCOM_NO=4\r\n"},
    // UTF-16, with a blank line that Wine's writer would drop.
    {"Utf16", "\xFF\xFE[\0C\0O\0M\0]\0\r\0\n\0\r\0\n\0C\0O\0M\0_\0N\0O\0=\0\x31\0\r\0\n\0"s,
     "\xFF\xFE[\0C\0O\0M\0]\0\r\0\n\0\r\0\n\0C\0O\0M\0_\0N\0O\0=\0\x34\0\r\0\n\0"s},
    {"Utf16BigEndian", "\xFE\xFF\0[\0C\0O\0M\0]\0\r\0\n\0\r\0\n\0C\0O\0M\0_\0N\0O\0=\0\x31"s,
     "\xFE\xFF\0[\0C\0O\0M\0]\0\r\0\n\0\r\0\n\0C\0O\0M\0_\0N\0O\0=\0\x34"s},
};

class FaultSettingsStore : public ::testing::TestWithParam<StoreCase> {
  protected:
    CTempCurrentDir m_dir;
};

TEST_P(FaultSettingsStore, ReadsBackAndKeepsEveryOtherByte) {
    m_dir.WriteFile("dired.ini", GetParam().before);
    // Read first, as start-up does, so that any copy the platform keeps of
    // the file is the old one.
    GetPrivateProfileIntA("COM", "COM_NO", 1, kFile);

    EXPECT_TRUE(WriteProfileValueInPlace("COM", "COM_NO", "4", kFile));
    EXPECT_EQ(GetPrivateProfileIntA("COM", "COM_NO", -7, kFile), 4u);
    EXPECT_EQ(m_dir.ReadFile("dired.ini"), GetParam().after);

    // And once more, back and forth: still one change each time.
    EXPECT_TRUE(WriteProfileValueInPlace("COM", "COM_NO", "12", kFile));
    EXPECT_TRUE(WriteProfileValueInPlace("COM", "COM_NO", "4", kFile));
    EXPECT_EQ(m_dir.ReadFile("dired.ini"), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Files, FaultSettingsStore, ::testing::ValuesIn(kStoreCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FaultSettings, NoFileIsCreatedWithTheSection) {
    CTempCurrentDir dir;
    EXPECT_TRUE(WriteProfileValueInPlace("COM", "COM_NO", "5", kFile));
    EXPECT_EQ(GetPrivateProfileIntA("COM", "COM_NO", -7, kFile), 5u);
    bool bExists = false;
    std::string bytes = dir.ReadFile("dired.ini", &bExists);
    EXPECT_TRUE(bExists);
    EXPECT_NE(bytes.find("[COM]"), std::string::npos) << bytes;
}

TEST(FaultSettings, WhereTheReaderLooksElsewhereThePlatformWrites) {
    // Wine's reader ends a section name at a NUL and so takes "[COM\0x]" for
    // [COM]; the edit does not, and would add a second [COM] that the
    // reader never gets to.  The edit must be undone and the platform's
    // writer must set the key the reader sees: one COM_NO in the end.
    CTempCurrentDir dir;
    dir.WriteFile("dired.ini", "[COM\0x]\r\nCOM_NO=1\r\n"s);
    ASSERT_EQ(GetPrivateProfileIntA("COM", "COM_NO", -7, kFile), 1u) << "reader changed";

    EXPECT_TRUE(WriteProfileValueInPlace("COM", "COM_NO", "4", kFile));
    EXPECT_EQ(GetPrivateProfileIntA("COM", "COM_NO", -7, kFile), 4u);
    std::string bytes = dir.ReadFile("dired.ini");
    size_t first = bytes.find("COM_NO=");
    ASSERT_NE(first, std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("COM_NO=", first + 1), std::string::npos) << bytes;
}

} // namespace

namespace {

// A [COM] section at the end of a file padded with comment lines to `size`
// bytes.
std::string PaddedFile(size_t size) {
    const std::string tail = "[COM]\r\nCOM_NO=1\r\n";
    const std::string line = "; " + std::string(77, 'x') + "\r\n";
    size_t left = size - tail.size();
    std::string bytes;
    bytes.reserve(size);
    for (; left >= 2 * line.size(); left -= line.size())
        bytes += line;
    // The last comment line takes up the rest, whole with its line end.
    return bytes + "; " + std::string(left - 4, 'x') + "\r\n" + tail;
}

TEST(FaultSettings, AFileBeyondTheCapIsLeftExactlyAsItIs) {
    // At the cap the file is edited like any other; one byte more and it is
    // nobody's settings file: not edited, not handed to the platform's
    // writer (which would rewrite all of it), the value not stored.
    struct {
        size_t size;
        bool stored;
    } cases[] = {{kMaxSettingsFileSize, true}, {kMaxSettingsFileSize + 1, false}};
    for (const auto& c : cases) {
        CTempCurrentDir dir;
        const std::string before = PaddedFile(c.size);
        ASSERT_EQ(before.size(), c.size);
        dir.WriteFile("dired.ini", before);
        EXPECT_EQ(WriteProfileValueInPlace("COM", "COM_NO", "4", kFile), c.stored ? TRUE : FALSE)
            << c.size;
        std::string expected = before;
        if (c.stored)
            expected.replace(expected.rfind("COM_NO=1"), 8, "COM_NO=4");
        EXPECT_TRUE(dir.ReadFile("dired.ini") == expected) << c.size << " bytes: changed";
    }
}

TEST(FaultSettings, AFileBeyondTheCapIsStillRead) {
    // Too large to be rewritten, not too large to be read: its values are
    // the program's, as the platform's reader would give them.
    CTempCurrentDir dir;
    std::string bytes = PaddedFile(kMaxSettingsFileSize + 1);
    bytes.replace(bytes.rfind("COM_NO=1"), 8, "COM_NO=7");
    dir.WriteFile("dired.ini", bytes);
    EXPECT_EQ(TakeSettingsSnapshot().Int(SETTING_COM_NO), 7u);
}

} // namespace
