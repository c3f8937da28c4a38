// dired.ini saved as people save it today: the same text in Shift_JIS
// (the ANSI code page of the bed, 932), UTF-8 without and with a mark, and
// UTF-16 LE with a mark must give the same keywords, angles, port and line
// speed; storing the port keeps every other byte in the file's own
// encoding; and a store that fails part-way leaves the old file whole.
#include "settings/ProfileWrite.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/testbed/Fixtures.h"
#include "tests/testbed/SettingsReads.h"
#include "tests/testbed/TestText.h"

namespace {

enum Encoding { ANSI, UTF8, UTF8_MARK, UTF16LE };
const Encoding kAllEncodings[] = {ANSI, UTF8, UTF8_MARK, UTF16LE};
const Encoding kUtfEncodings[] = {UTF8, UTF8_MARK, UTF16LE};
const char* const kEncodingNames[] = {"ShiftJis", "Utf8", "Utf8Mark", "Utf16Le"};

// UTF-8 text in the ANSI code page; the text must have a form there.
std::string Ansi(const std::string& utf8) {
    std::wstring wide = FromUtf8(utf8);
    std::string out(wide.size() * 2 + 1, '\0');
    BOOL bUsedDefault = FALSE;
    int c = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                static_cast<int>(wide.size()), &out[0],
                                static_cast<int>(out.size()), nullptr, &bUsedDefault);
    EXPECT_FALSE(bUsedDefault) << utf8;
    out.resize(static_cast<size_t>(c));
    return out;
}

// The file of UTF-8 text `text` as saved in `encoding`.
std::string Saved(const std::string& text, Encoding encoding) {
    switch (encoding) {
    case ANSI:
        return Ansi(text);
    case UTF8:
        return text;
    case UTF8_MARK:
        return "\xEF\xBB\xBF" + text;
    case UTF16LE:
        break;
    }
    std::wstring wide = FromUtf8(text);
    std::string out = "\xFF\xFE";
    for (wchar_t u : wide) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

// The keywords as UTF-8, each turned into the ANSI code page.
Words AnsiWords(const std::vector<std::string>& utf8) {
    Words out;
    for (const std::string& w : utf8)
        out.push_back(Ansi(w));
    return out;
}

TEST(SettingsEncodings, TheBedIsShiftJis) {
    // Everything below builds on code page 932: 前進 is 91 4F 90 69.
    EXPECT_EQ(GetACP(), 932u);
    EXPECT_EQ(Ansi("前進"), "\x91\x4F\x90\x69");
}

// --- reading ------------------------------------------------------------------------

struct ReadCase {
    const char* name;
    std::string text; // UTF-8, saved in each encoding
    bool bUtfOnly;    // the text has characters Shift_JIS cannot hold
    std::vector<std::string> stop, forward, backward;
    int stopAngle, forwardAngle, backwardAngle;
    unsigned int comNo, baudRate;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

const ReadCase kReadCases[] = {
    {"Plain",
     "[COM]\r\nCOM_NO=5\r\nBAUD_RATE=9600\r\n\r\n[WORD]\r\nSTOP=止,とまれ\r\n"
     "FORWARD=前,すすめ\r\nBACKWARD=後,バック\r\n\r\n[CONTROL]\r\nSTOP=15\r\nFORWARD=90\r\n"
     "BACKWARD=-90\r\n",
     false,
     {"止", "とまれ"},
     {"前", "すすめ"},
     {"後", "バック"},
     15,
     90,
     -90,
     5,
     9600},
    // Blanks, case, quotes, LF line ends, a section given twice and a key
    // given twice: the first counts.
    {"AsTheReaderTakesIt",
     "[ word ]\n stop \t= \"止 \" \nForward=' 前,進'\nFORWARD=後\n[WORD]\nBACKWARD=前\n"
     "[control]\nstop = 12abc\nforward=0x10\nbackward=-7\n[Com]\nCom_No = 0x3\n",
     false,
     {"止 "},
     {" 前", "進"},
     {"後"},
     12,
     16,
     -7,
     3,
     115200},
    {"EverythingMissing", "[OTHER]\nSTOP=1\n", false, {"止"}, {"前"}, {"後"}, 0, 0, 0, 1, 115200},
    {"EmptyValues",
     "[COM]\nCOM_NO=\nBAUD_RATE=\n[WORD]\nSTOP=\nFORWARD=,\n[CONTROL]\nSTOP=\n",
     false,
     {""},
     {"", ""},
     {"後"},
     0,
     0,
     0,
     1,
     115200},
    {"Wrapping",
     "[COM]\nCOM_NO=65539\nBAUD_RATE=-1\n[CONTROL]\nSTOP=99999999999\n",
     false,
     {"止"},
     {"前"},
     {"後"},
     1215752191,
     0,
     0,
     65539,
     0xFFFFFFFFu},
    // No form in code page 932 (a snowman; é, which only a best fit would
    // make 'e'): those keywords go, never as '?', the others stay.
    {"NoAnsiForm",
     "[WORD]\r\nSTOP=止,☃\r\nFORWARD=café,すすめ,前\r\nBACKWARD=☃\r\n[COM]\r\nCOM_NO=4\r\n",
     true,
     {"止"},
     {"すすめ", "前"},
     {},
     0,
     0,
     0,
     4,
     115200},
    // A character outside the basic plane (a surrogate pair in UTF-16).
    {"OutsideTheBasicPlane",
     "[WORD]\nSTOP=🚂,止\n",
     true,
     {"止"},
     {"前"},
     {"後"},
     0,
     0,
     0,
     1,
     115200},
};

class SettingsEncodingsRead : public ::testing::TestWithParam<ReadCase> {
  protected:
    CTempCurrentDir m_dir;
};

TEST_P(SettingsEncodingsRead, SameSettingsInEveryEncoding) {
    const ReadCase& c = GetParam();
    for (Encoding encoding : kAllEncodings) {
        if (c.bUtfOnly && encoding == ANSI)
            continue;
        SCOPED_TRACE(kEncodingNames[encoding]);
        m_dir.WriteFile("dired.ini", Saved(c.text, encoding));
        EXPECT_EQ(LoadWords("STOP", kStopWord), AnsiWords(c.stop));
        EXPECT_EQ(LoadWords("FORWARD", kForwardWord), AnsiWords(c.forward));
        EXPECT_EQ(LoadWords("BACKWARD", kBackwardWord), AnsiWords(c.backward));
        EXPECT_EQ(ReadControlAngle("STOP"), c.stopAngle);
        EXPECT_EQ(ReadControlAngle("FORWARD"), c.forwardAngle);
        EXPECT_EQ(ReadControlAngle("BACKWARD"), c.backwardAngle);
        EXPECT_EQ(ReadSettingsInt("COM", "COM_NO", 1), c.comNo);
        EXPECT_EQ(ReadSettingsInt("COM", "BAUD_RATE", 115200), c.baudRate);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsEncodingsRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsEncodings, BytesNotValidInTheFilesEncodingDropTheKeyword) {
    CTempCurrentDir dir;
    // Shift_JIS 止 in a file marked UTF-8.
    dir.WriteFile("dired.ini", "\xEF\xBB\xBF[WORD]\r\nSTOP=\x8E\x7E,\xE5\x81\x9C\r\n");
    EXPECT_EQ(LoadWords("STOP", "x"), AnsiWords({"停"}));
    // A lone surrogate in UTF-16: STOP=<D800>,停
    std::string utf16 = "\xFF\xFE";
    for (char16_t u : std::u16string(u"[WORD]\nSTOP=\xD800,停\n")) {
        utf16 += static_cast<char>(u & 0xFF);
        utf16 += static_cast<char>(u >> 8);
    }
    dir.WriteFile("dired.ini", utf16);
    EXPECT_EQ(LoadWords("STOP", "x"), AnsiWords({"停"}));
}

TEST(SettingsEncodings, LongUtf8ValueIsCutAfterConversion) {
    // 100 of あ, a comma, 200 of い: 901 bytes of UTF-8, 601 in Shift_JIS.
    // The cut at 511 falls inside the second keyword, which goes whole.
    CTempCurrentDir dir;
    std::string first, second, expected;
    for (int i = 0; i < 100; i++) {
        first += "あ";
        expected += "\x82\xA0";
    }
    for (int i = 0; i < 200; i++)
        second += "い";
    for (const char* sep : {",", "、", "，"}) {
        dir.WriteFile("dired.ini", "[WORD]\nSTOP=" + first + sep + second + "\n");
        EXPECT_EQ(LoadWords("STOP", "x"), Words{expected}) << sep;
    }
    // 、 and ， separate keywords in a UTF file too.
    dir.WriteFile("dired.ini", "\xEF\xBB\xBF[WORD]\r\nSTOP=止、前，後\r\n");
    EXPECT_EQ(LoadWords("STOP", "x"), AnsiWords({"止", "前", "後"}));
}

// --- storing the port ------------------------------------------------------------------

struct StoreCase {
    const char* name;
    std::string before, after; // UTF-8, after storing 7
};

void PrintTo(const StoreCase& c, std::ostream* os) {
    *os << c.name;
}

const StoreCase kStoreCases[] = {
    {"Replaced",
     "; 配線メモ\r\n[COM]\r\n  COM_NO = 1  \r\nBAUD_RATE=115200\r\n\r\n[WORD]\r\nSTOP=止,☃\r\n",
     "; 配線メモ\r\n[COM]\r\n  COM_NO = 7  \r\nBAUD_RATE=115200\r\n\r\n[WORD]\r\nSTOP=止,☃\r\n"},
    {"LfLineEnds", "[WORD]\nSTOP=止\n[COM]\nCOM_NO=12\n", "[WORD]\nSTOP=止\n[COM]\nCOM_NO=7\n"},
    {"KeyAfterTheSectionsLastLine", "[COM]\r\nBAUD_RATE=9600\r\n\r\n[WORD]\r\nSTOP=止\r\n",
     "[COM]\r\nBAUD_RATE=9600\r\nCOM_NO=7\r\n\r\n[WORD]\r\nSTOP=止\r\n"},
    {"SectionAdded", "[WORD]\nSTOP=止", "[WORD]\nSTOP=止\n[COM]\nCOM_NO=7\n"},
};

class SettingsEncodingsStore : public ::testing::TestWithParam<StoreCase> {
  protected:
    CTempCurrentDir m_dir;
};

TEST_P(SettingsEncodingsStore, KeepsEveryOtherByteAndTheEncoding) {
    for (Encoding encoding : kUtfEncodings) {
        SCOPED_TRACE(kEncodingNames[encoding]);
        const std::string before = Saved(GetParam().before, encoding);
        m_dir.WriteFile("dired.ini", before);
        EXPECT_TRUE(WriteProfileValueInPlace("COM", "COM_NO", "7", ".\\dired.ini"));
        EXPECT_EQ(m_dir.ReadFile("dired.ini"), Saved(GetParam().after, encoding));
        EXPECT_EQ(ReadSettingsInt("COM", "COM_NO", 1), 7u);
        // The keywords read as before: the file is still taken in its
        // encoding.
        EXPECT_EQ(LoadWords("STOP", "x"), AnsiWords({"止"}));
    }
}

TEST_P(SettingsEncodingsStore, ShiftJisToo) {
    // The same without the characters Shift_JIS has no form of.
    std::string before = GetParam().before, after = GetParam().after;
    for (std::string* p : {&before, &after}) {
        size_t at = p->find(",☃");
        if (at != std::string::npos)
            p->erase(at, 4);
    }
    m_dir.WriteFile("dired.ini", Saved(before, ANSI));
    EXPECT_TRUE(WriteProfileValueInPlace("COM", "COM_NO", "7", ".\\dired.ini"));
    EXPECT_EQ(m_dir.ReadFile("dired.ini"), Saved(after, ANSI));
    EXPECT_EQ(ReadSettingsInt("COM", "COM_NO", 1), 7u);
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsEncodingsStore, ::testing::ValuesIn(kStoreCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- never one encoding's bytes in a file of another --------------------------------------

struct MixCase {
    const char* name;
    std::string before; // bytes
    std::wstring stop;  // the STOP keywords stored
    BOOL bStored;
    std::string after; // bytes, when stored
};

void PrintTo(const MixCase& c, std::ostream* os) {
    *os << c.name;
}

const MixCase kMixCases[] = {
    // 0xFF in a comment of a UTF-8 file: still UTF-8 (配線メモ：北側 and
    // 止まれ are ten characters), so 停止 goes in as UTF-8, never as
    // Shift_JIS.
    {"Utf8WithAStrayByteTakesUtf8",
     "; \xFF \xE9\x85\x8D\xE7\xB7\x9A\xE3\x83\xA1\xE3\x83\xA2\xEF\xBC\x9A\xE5\x8C\x97\xE5\x81\xB4"
     "\r\n[WORD]\r\nSTOP=\xE6\xAD\xA2\xE3\x81\xBE\xE3\x82\x8C\r\n",
     L"\x505C\x6B62", TRUE,
     "; \xFF \xE9\x85\x8D\xE7\xB7\x9A\xE3\x83\xA1\xE3\x83\xA2\xEF\xBC\x9A\xE5\x8C\x97\xE5\x81\xB4"
     "\r\n[WORD]\r\nSTOP=\xE5\x81\x9C\xE6\xAD\xA2\r\n"},
    // ﾃｽﾃｽﾃｽﾃｽ in Shift_JIS is C3 BD four times: in a file of plain ASCII
    // those bytes would make the whole file read as UTF-8.
    {"AnsiBytesThatWouldReadAsUtf8", "[WORD]\r\nSTOP=a\r\n",
     L"\xFF83\xFF7D\xFF83\xFF7D\xFF83\xFF7D\xFF83\xFF7D", FALSE, ""},
    // Without its keywords the UTF-8 file would no longer outnumber its two
    // stray bytes, and its call word ねえ電車 would read as Shift_JIS: a
    // byte-order mark keeps it UTF-8.
    {"Utf8ThatWouldReadAsShiftJisGetsAMark",
     "; \xFF\xFE\r\n[VOICE]\r\nCALL=\xE3\x81\xAD\xE3\x81\x88\xE9\x9B\xBB\xE8\xBB\x8A\r\n[WORD]\r\n"
     "STOP=\xE6\xAD\xA2\xE3\x81\xBE\xE3\x82\x8C,\xE5\x89\x8D\xE9\x80\xB2,\xE5\xBE\x8C\xE9\x80\x80,"
     "\xE6\xAD\xA2,\xE6\xAD\xA2\xE3\x81\xBE\xE3\x82\x8C,\xE6\xAD\xA2\r\n",
     L"stop", TRUE,
     "\xEF\xBB\xBF; \xFF\xFE\r\n[VOICE]\r\nCALL=\xE3\x81\xAD\xE3\x81\x88\xE9\x9B\xBB\xE8\xBB\x8A"
     "\r\n[WORD]\r\nSTOP=stop\r\n"},
};

class SettingsEncodingsMix : public ::testing::TestWithParam<MixCase> {
  protected:
    CTempCurrentDir m_dir;
};

TEST_P(SettingsEncodingsMix, ASaveNeverMixesEncodings) {
    const MixCase& c = GetParam();
    m_dir.WriteFile("dired.ini", c.before);
    const ProfileSetting stop[] = {{"WORD", "STOP", c.stop}};
    SetLastError(NO_ERROR);
    EXPECT_EQ(WriteProfileValuesInPlace(stop, 1, ".\\dired.ini"), c.bStored);
    if (c.bStored) {
        EXPECT_EQ(m_dir.ReadFile("dired.ini"), c.after);
    } else {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
        EXPECT_EQ(m_dir.ReadFile("dired.ini"), c.before);
    }
    EXPECT_EQ(NamesIn(m_dir.Path()), std::vector<std::string>{"dired.ini"});
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsEncodingsMix, ::testing::ValuesIn(kMixCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsEncodings, Utf8WithAStrayByteIsReadAsUtf8) {
    // The keywords of a UTF-8 file with 0xFF in a comment: as UTF-8, and so
    // the ones the user wrote (read as Shift_JIS they would match nothing).
    CTempCurrentDir dir;
    dir.WriteFile("dired.ini", "; \xFF\r\n[WORD]\r\nSTOP=\xE6\xAD\xA2\xE3\x81\xBE\xE3\x82\x8C,"
                               "\xE5\x81\x9C\xE6\xAD\xA2\r\nFORWARD=\xE5\x89\x8D\xE9\x80\xB2\r\n"
                               "BACKWARD=\xE5\xBE\x8C\r\n");
    EXPECT_EQ(LoadWords("STOP", "x"), AnsiWords({"止まれ", "停止"}));
    EXPECT_EQ(LoadWords("FORWARD", "x"), AnsiWords({"前進"}));
    EXPECT_EQ(LoadWords("BACKWARD", "x"), AnsiWords({"後"}));
}

// --- a store that fails part-way ---------------------------------------------------------

// Stand-ins for the writer's file calls, each failing at its own point the
// way a full disk or a pulled stick would; the others are the real ones.
enum FailAt { FAIL_CREATE, FAIL_HALF_WRITTEN, FAIL_FLUSH, FAIL_CLOSE, FAIL_REPLACE, FAIL_RESOLVE };
const char* const kFailNames[] = {"Create", "HalfWritten", "Flush", "Close", "Replace", "Resolve"};
// The reason each gives, which the writer must hand on to its caller.
const DWORD kFailErrors[] = {ERROR_DISK_FULL,
                             ERROR_DISK_FULL,
                             ERROR_DEVICE_NOT_CONNECTED,
                             ERROR_DEVICE_NOT_CONNECTED,
                             ERROR_DEVICE_NOT_CONNECTED,
                             ERROR_NOT_SUPPORTED};
FailAt g_failAt;

HANDLE WINAPI FailingCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                                 DWORD disposition, DWORD flags, HANDLE hTemplate) {
    // Only the new file fails: the settings file itself is still read.
    if (g_failAt == FAIL_CREATE && disposition == CREATE_NEW) {
        SetLastError(ERROR_DISK_FULL);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(path, access, share, sa, disposition, flags, hTemplate);
}

BOOL WINAPI FailingWriteFile(HANDLE hFile, LPCVOID pData, DWORD cb, LPDWORD pcbDone,
                             LPOVERLAPPED pOverlapped) {
    if (g_failAt != FAIL_HALF_WRITTEN)
        return WriteFile(hFile, pData, cb, pcbDone, pOverlapped);
    // Half of it reaches the disk, then the disk is full.
    WriteFile(hFile, pData, cb / 2, pcbDone, pOverlapped);
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

BOOL WINAPI FailingFlushFileBuffers(HANDLE hFile) {
    if (g_failAt == FAIL_FLUSH) {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return FALSE;
    }
    return FlushFileBuffers(hFile);
}

BOOL WINAPI FailingCloseHandle(HANDLE hFile) {
    BOOL bOk = CloseHandle(hFile);
    if (g_failAt == FAIL_CLOSE) {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return FALSE;
    }
    return bOk;
}

BOOL WINAPI FailingMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
    if (g_failAt == FAIL_REPLACE) {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return FALSE;
    }
    return MoveFileExW(from, to, flags);
}

// The new file cannot take the old one's place (a stick pulled): both
// ways, the rename of a new file and the replacement of an existing one,
// which then leaves both files as they were, as ReplaceFileW does for any
// error but the two that leave the old file gone (those are
// SettingsFile.ReplaceFailuresLeaveAWholeCopy's).
BOOL WINAPI FailingReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags,
                                LPVOID exclude, LPVOID reserved) {
    if (g_failAt == FAIL_REPLACE) {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return FALSE;
    }
    return ReplaceFileW(replaced, replacement, backup, flags, exclude, reserved);
}

// Where the file really is cannot be told: nothing may be written.
DWORD WINAPI FailingGetFinalPathNameByHandleW(HANDLE hFile, LPWSTR pszPath, DWORD cch,
                                              DWORD flags) {
    if (g_failAt == FAIL_RESOLVE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    return GetFinalPathNameByHandleW(hFile, pszPath, cch, flags);
}

class SettingsPartWayFailure : public ::testing::TestWithParam<FailAt> {
  protected:
    void SetUp() override {
        m_saved = g_settingsFileCalls;
        g_failAt = GetParam();
        g_settingsFileCalls = {FailingCreateFileW,      FailingWriteFile,
                               FailingFlushFileBuffers, FailingCloseHandle,
                               FailingMoveFileExW,      DeleteFileW,
                               FailingReplaceFileW,     FailingGetFinalPathNameByHandleW};
    }
    void TearDown() override { g_settingsFileCalls = m_saved; }

    SettingsFileCalls m_saved;
    CTempCurrentDir m_dir;
};

TEST_P(SettingsPartWayFailure, LeavesTheOriginalWhole) {
    // Each encoding, and an ANSI file the platform's writer has to store
    // (its reader takes "[COM\0x]" for [COM], the edit does not).
    std::vector<std::string> files;
    for (Encoding encoding : kAllEncodings)
        files.push_back(Saved("[COM]\r\nCOM_NO=1\r\n\r\n[WORD]\r\nSTOP=止,とまれ\r\n", encoding));
    files.push_back(std::string("[COM\0x]\r\nCOM_NO=1\r\n", 19));
    for (const std::string& before : files) {
        SCOPED_TRACE(testing::PrintToString(before));
        m_dir.WriteFile("dired.ini", before);
        ReadSettingsInt("COM", "COM_NO", 1);
        EXPECT_FALSE(WriteProfileValueInPlace("COM", "COM_NO", "7", ".\\dired.ini"));
        EXPECT_EQ(GetLastError(), kFailErrors[GetParam()]);
        EXPECT_EQ(m_dir.ReadFile("dired.ini"), before);
        EXPECT_EQ(NamesIn(m_dir.Path()), std::vector<std::string>{"dired.ini"});
        EXPECT_EQ(ReadSettingsInt("COM", "COM_NO", -7), 1u);
    }
    // No file yet: none is made, and nothing else is left.
    DeleteFileA("dired.ini");
    EXPECT_FALSE(WriteProfileValueInPlace("COM", "COM_NO", "7", ".\\dired.ini"));
    EXPECT_EQ(NamesIn(m_dir.Path()), std::vector<std::string>{});

    // With the disk back, the same store goes through.
    g_settingsFileCalls = m_saved;
    for (const std::string& before : files) {
        m_dir.WriteFile("dired.ini", before);
        ReadSettingsInt("COM", "COM_NO", 1);
        EXPECT_TRUE(WriteProfileValueInPlace("COM", "COM_NO", "7", ".\\dired.ini"));
        EXPECT_EQ(ReadSettingsInt("COM", "COM_NO", -7), 7u);
        EXPECT_EQ(NamesIn(m_dir.Path()), std::vector<std::string>{"dired.ini"});
    }
}

// The settings dialog's six values in one replacement: none of them is
// stored when the replacement fails, and no file is made where there was
// none.
const ProfileSetting kSixValues[] = {
    {"WORD", "STOP", L"\x30B9\x30C8\x30C3\x30D7,\x6B62"}, // ストップ,止
    {"WORD", "FORWARD", L"\x524D"},                       // 前
    {"WORD", "BACKWARD", L"\x5F8C"},                      // 後
    {"CONTROL", "STOP", L"10"},
    {"CONTROL", "FORWARD", L"60"},
    {"CONTROL", "BACKWARD", L"-45"},
};

TEST_P(SettingsPartWayFailure, SeveralValuesAllOrNone) {
    const std::string text = "[WORD]\r\nSTOP=止\r\n[CONTROL]\r\nSTOP=5\r\n";
    for (Encoding encoding : kAllEncodings) {
        SCOPED_TRACE(kEncodingNames[encoding]);
        const std::string before = Saved(text, encoding);
        m_dir.WriteFile("dired.ini", before);
        EXPECT_FALSE(WriteProfileValuesInPlace(kSixValues, 6, ".\\dired.ini"));
        EXPECT_EQ(m_dir.ReadFile("dired.ini"), before);
        EXPECT_EQ(NamesIn(m_dir.Path()), std::vector<std::string>{"dired.ini"});
    }
    DeleteFileA("dired.ini");
    EXPECT_FALSE(WriteProfileValuesInPlace(kSixValues, 6, ".\\dired.ini"));
    EXPECT_EQ(NamesIn(m_dir.Path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Points, SettingsPartWayFailure,
                         ::testing::Values(FAIL_CREATE, FAIL_HALF_WRITTEN, FAIL_FLUSH, FAIL_CLOSE,
                                           FAIL_REPLACE, FAIL_RESOLVE),
                         [](const auto& info) { return std::string(kFailNames[info.param]); });

// All six stored in each encoding: only those values change, Japanese
// keywords in the file's own encoding, new keys after their section's last
// line; then read back as the program reads them.
TEST(SettingsEncodings, SeveralValuesInEveryEncoding) {
    CTempCurrentDir dir;
    const std::string before =
        "; メモ\r\n[WORD]\r\nSTOP = "
        "止,とまれ\r\n\r\n[CONTROL]\r\nSTOP=5\r\nFORWARD=30\r\n[X]\r\nA=1\r\n";
    const std::string after =
        "; メモ\r\n[WORD]\r\nSTOP = ストップ,止\r\nFORWARD=前\r\nBACKWARD=後\r\n"
        "\r\n[CONTROL]\r\nSTOP=10\r\nFORWARD=60\r\nBACKWARD=-45\r\n[X]\r\nA=1\r\n";
    for (Encoding encoding : kAllEncodings) {
        SCOPED_TRACE(kEncodingNames[encoding]);
        dir.WriteFile("dired.ini", Saved(before, encoding));
        EXPECT_TRUE(WriteProfileValuesInPlace(kSixValues, 6, ".\\dired.ini"));
        EXPECT_EQ(dir.ReadFile("dired.ini"), Saved(after, encoding));
        EXPECT_EQ(LoadWords("STOP", "x"), (Words{Ansi("ストップ"), Ansi("止")}));
        EXPECT_EQ(ReadControlAngle("BACKWARD"), -45);
        // Stored again: nothing to change, the file stays.
        EXPECT_TRUE(WriteProfileValuesInPlace(kSixValues, 6, ".\\dired.ini"));
        EXPECT_EQ(dir.ReadFile("dired.ini"), Saved(after, encoding));
    }
    // No file: one is made, in the ANSI code page.
    DeleteFileA("dired.ini");
    EXPECT_TRUE(WriteProfileValuesInPlace(kSixValues, 6, ".\\dired.ini"));
    EXPECT_EQ(dir.ReadFile("dired.ini"),
              Ansi("[WORD]\r\nSTOP=ストップ,止\r\nFORWARD=前\r\nBACKWARD=後\r\n"
                   "[CONTROL]\r\nSTOP=10\r\nFORWARD=60\r\nBACKWARD=-45\r\n"));
    // A value with no form in an ANSI file is not stored, nor anything else.
    const std::string ansi = dir.ReadFile("dired.ini");
    const ProfileSetting snowman[] = {{"CONTROL", "STOP", L"1"}, {"WORD", "STOP", L"\x2603"}};
    EXPECT_FALSE(WriteProfileValuesInPlace(snowman, 2, ".\\dired.ini"));
    EXPECT_EQ(dir.ReadFile("dired.ini"), ansi);
}

} // namespace
