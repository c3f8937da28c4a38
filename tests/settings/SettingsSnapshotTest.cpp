// One reading of the settings file, platform-free: an ANSI file through a
// code page lent by the test (Latin-1, one byte one character), UTF files
// from their bytes, and every key's default without a file.
#include "settings/SettingsSnapshot.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/testbed/TestText.h"

namespace {

// Builds settings snapshots from byte strings held in memory and checks what they answer, with
// three small converters bundled into one table in place of a real code page. A test makes a
// snapshot on that table, hands it a file's bytes through TakeFile, then asks for settings by id;
// without a file the answers are the defaults. ANSI results from a UTF-8 file are Latin-1 bytes
// too, so one set of expectations serves every encoding.
void Latin1ToUtf16(const char* p, size_t cb, std::u16string* pOut) {
    pOut->clear();
    for (size_t i = 0; i < cb; i++)
        *pOut += static_cast<char16_t>(static_cast<unsigned char>(p[i]));
}

void Utf16ToLatin1(const std::u16string& text, std::string* pOut) {
    pOut->clear();
    for (char16_t u : text)
        *pOut += u <= 0xFF ? static_cast<char>(u) : '?';
}

// Refuses what Latin-1 lacks, where Utf16ToLatin1 would put '?'. A surrogate pair arrives as two
// units and is refused by the count; on refusal pOut is left as it was.
bool CharToLatin1(const char16_t* pUnits, size_t cUnits, std::string* pOut, void*) {
    if (cUnits != 1 || pUnits[0] > 0xFF)
        return false;
    *pOut += static_cast<char>(pUnits[0]);
    return true;
}

const SettingsCodePage kLatin1 = {Latin1ToUtf16, Utf16ToLatin1, CharToLatin1, nullptr};

Words WordsOf(const CSettingsSnapshot& s, SettingId id) {
    return TakeWords(s.Words(id));
}

TEST(SettingsSnapshot, NoFileGivesEveryDefault) {
    CSettingsSnapshot s(&kLatin1);
    EXPECT_FALSE(s.HasFile());
    for (const SettingKey& key : kSettingKeys) {
        std::u16string value;
        EXPECT_FALSE(s.FindValue(key.pszSection, key.pszKey, &value)) << key.pszKey;
        // Numeric keys carry their default in nDefault, the others in pszDefault, so the kind
        // decides which field may be compared.
        if (key.kind == SETTING_INT || key.kind == SETTING_ANGLE) {
            EXPECT_EQ(s.Int(key.id), static_cast<unsigned>(key.nDefault)) << key.pszKey;
        } else {
            EXPECT_EQ(s.Text(key.id), std::u16string(key.pszDefault)) << key.pszKey;
        }
    }
}

// The same settings in each encoding read alike; the ANSI file's bytes go
// through the lent code page (0xE9 is é in Latin-1).
struct FileCase {
    const char* name;
    std::string bytes;
    SettingsEncoding encoding;
};

// The cases also vary the case of section and key names, blanks around '=', the quote character
// and the line ends, none of which may change a value.
const FileCase kFileCases[] = {
    {"Ansi", "[COM]\r\nCOM_NO = 3\r\n[word]\r\nstop=arr\xEAt,halt\r\n[VOICE]\r\nCALL=\"h\xE9\"\r\n",
     SETTINGS_ANSI},
    {"Utf8",
     "[COM]\r\nCOM_NO = 3\r\n[word]\r\nstop=arr\xC3\xAAt,halt\r\n[VOICE]\r\nCALL=\"h\xC3\xA9\"\r\n",
     SETTINGS_UTF8},
    {"Utf8Mark",
     "\xEF\xBB\xBF[COM]\nCOM_NO=3\n[WORD]\nSTOP=arr\xC3\xAAt,halt\n[VOICE]\nCALL='h\xC3\xA9'\n",
     SETTINGS_UTF8_MARK},
};

TEST(SettingsSnapshot, EachEncodingReadsTheSameSettings) {
    for (const FileCase& c : kFileCases) {
        SCOPED_TRACE(c.name);
        CSettingsSnapshot s(&kLatin1);
        s.TakeFile(c.bytes.data(), c.bytes.size());
        EXPECT_TRUE(s.HasFile());
        EXPECT_EQ(s.Encoding(), c.encoding);
        // The bytes are kept whole, including the three of a UTF-8 mark.
        EXPECT_EQ(s.FileBytes(), c.bytes);
        EXPECT_EQ(s.Int(SETTING_COM_NO), 3u);
        EXPECT_EQ(s.Int(SETTING_BAUD_RATE), 115200u); // missing: the default
        // In the UTF-8 files C3 AA becomes U+00EA, then the single byte EA.
        EXPECT_EQ(WordsOf(s, SETTING_WORD_STOP), (Words{"arr\xEAt", "halt"}));
        std::string call;
        EXPECT_TRUE(s.AnsiText(SETTING_VOICE_CALL, &call));
        EXPECT_EQ(call, "h\xE9");
        EXPECT_EQ(s.Text(SETTING_VOICE_CALL), u"h\u00E9");
        EXPECT_EQ(s.Angle(SETTING_ANGLE_STOP), 0);
    }
}

TEST(SettingsSnapshot, UtfValueWithoutAnAnsiFormIsRefused) {
    const std::string bytes =
        "[VOICE]\r\nCALL=\xE9\x9B\xBB\xE8\xBB\x8A\r\n[WORD]\r\nSTOP=a,\xE6\xAD\xA2\r\n";
    CSettingsSnapshot s(&kLatin1);
    s.TakeFile(bytes.data(), bytes.size());
    // Starts non-empty to show that a refusal empties the string.
    std::string call = "x";
    EXPECT_FALSE(s.AnsiText(SETTING_VOICE_CALL, &call));
    EXPECT_EQ(call, "");
    EXPECT_EQ(s.Text(SETTING_VOICE_CALL), u"電車");
    std::u16string text;
    // Only the word without a Latin-1 form is dropped; the text still holds the whole value.
    EXPECT_EQ(TakeWords(s.Words(SETTING_WORD_STOP, &text)), Words{"a"});
    EXPECT_EQ(text, u"a,止");
}

TEST(SettingsSnapshot, AnsiNamesAndValuesEndAtNul) {
    // The length is given because a plain pointer would end the string at the first NUL, after
    // "[COM". The literal is split because "\0" joined to "00" would be one octal escape.
    const std::string bytes("[COM\0x]\r\nCOM_NO=5\r\nBAUD_RATE=96\0"
                            "00\r\n",
                            34);
    CSettingsSnapshot s(&kLatin1);
    s.TakeFile(bytes.data(), bytes.size());
    EXPECT_EQ(s.Int(SETTING_COM_NO), 5u);
    // The digits after the NUL don't count: 96, not 9600.
    EXPECT_EQ(s.Int(SETTING_BAUD_RATE), 96u);
}

TEST(SettingsSnapshot, SignedAnglesAndClearGoesBackToDefaults) {
    const std::string bytes = "[CONTROL]\r\nSTOP=-45\r\nFORWARD=0x10\r\n";
    CSettingsSnapshot s(&kLatin1);
    s.TakeFile(bytes.data(), bytes.size());
    EXPECT_EQ(s.Angle(SETTING_ANGLE_STOP), -45);
    // A 0x prefix is read as hexadecimal.
    EXPECT_EQ(s.Angle(SETTING_ANGLE_FORWARD), 16);
    s.Clear();
    EXPECT_FALSE(s.HasFile());
    EXPECT_EQ(s.Angle(SETTING_ANGLE_STOP), 0);
}

} // namespace
