// The settings dialog's road to and from dired.ini, under Wine: each field
// read by the rules the program reads by, only the given keys stored with
// every other byte kept, and a failed store told with its reason.
#include "control/SettingsEditor.h"

#include <gtest/gtest.h>

#include <string>

#include "control/StoreFailure.h"
#include "framework/MessageBox.h"
#include "framework/WinApp.h"
#include "settings/SettingsFolder.h"
#include "res/resource.h"
#include "settings/ProfileWrite.h"
#include "tests/testbed/Fixtures.h"

namespace {

using namespace std::string_literals;

std::string Utf8(const std::wstring& text) {
    int c = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(c), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], c, nullptr, nullptr);
    out.resize(static_cast<size_t>(c - 1));
    return out;
}

struct ReadCase {
    const char* name;
    std::string file;      // raw bytes
    std::wstring texts[6]; // STOP, FORWARD, BACKWARD keywords, then angles
    bool shortened[3];
};

const std::string k300(300, 'k');

const ReadCase kReadCases[] = {
    {"NoFile", "", {L"止", L"前", L"後", L"0", L"0", L"0"}, {false, false, false}},
    // Shift_JIS: 止,とまれ; the angle as the program reads it.
    {"ShiftJis",
     "[WORD]\r\nSTOP=\x8E\x7E,\x82\xC6\x82\xDC\x82\xEA\r\nBACKWARD=" + k300 + "," + k300 +
         "\r\n[CONTROL]\r\nFORWARD=-45abc\r\n",
     {L"止,とまれ", L"前",
      std::wstring(k300.begin(), k300.end()) + L"," + std::wstring(k300.begin(), k300.end()), L"0",
      L"-45", L"0"},
     {false, false, true}},
    // UTF-8: keywords the code page cannot hold are shown all the same.
    {"Utf8",
     "[WORD]\nSTOP=止,☃\nFORWARD=前,café\n[CONTROL]\nSTOP=5\n",
     {L"止,☃", L"前,café", L"後", L"5", L"0", L"0"},
     {false, false, false}},
};

TEST(SettingsEditor, FieldsShowWhatTheFileSaysNow) {
    for (const ReadCase& c : kReadCases) {
        CTempCurrentDir dir;
        if (!c.file.empty())
            dir.WriteFile("dired.ini", c.file);
        for (int i = 0; i < 3; i++) {
            bool bShortened = !c.shortened[i];
            EXPECT_EQ(ReadSettingText(KeywordSettingOf(i), &bShortened), c.texts[i])
                << c.name << " " << i;
            EXPECT_EQ(bShortened, c.shortened[i]) << c.name << " " << i;
            EXPECT_EQ(ReadSettingText(AngleSettingOf(i)), c.texts[3 + i]) << c.name << " " << i;
        }
    }
}

// The 語全体で一致 box shows the rule the program reads from MATCH: ANY
// (or nothing) unchecked, anything else checked, a comment after the value
// and full-width letters included.
TEST(SettingsEditor, MatchShowsTheRuleInForce) {
    const struct {
        std::string file;
        const wchar_t* pszShown;
    } kCases[] = {
        {"", kMatchAny},
        {"[VOICE]\r\nMATCH=\r\n", kMatchAny},
        {"[VOICE]\r\nMATCH=any\r\n", kMatchAny},
        {"[VOICE]\r\nMATCH=WHOLE ; comment\r\n", kMatchWhole},
        {"[VOICE]\r\nMATCH=\x82\x76\x82\x67\x82\x6E\x82\x6B\x82\x64\r\n",
         kMatchWhole}, // ＷＨＯＬＥ
        {"\xEF\xBB\xBF[VOICE]\r\nMATCH=ＡＮＹ ; ☃\r\n", kMatchAny},
        {"[VOICE]\r\nMATCH=WHOLE.\r\n", kMatchWhole},
        {"[VOICE]\r\nMATCH=foo\r\n", kMatchWhole},
    };
    for (const auto& c : kCases) {
        CTempCurrentDir dir;
        if (!c.file.empty())
            dir.WriteFile("dired.ini", c.file);
        EXPECT_EQ(ReadSettingText(SettingKeyOf(SETTING_VOICE_MATCH)), c.pszShown) << c.file;
    }
}

// What is not given stays byte for byte: a list a NUL ends, a garbled row,
// a keyword the code page cannot hold.
TEST(SettingsEditor, StoresOnlyTheGivenKeys) {
    const std::string before = "[WORD]\r\nSTOP=\x8E\x7E,a\0b\r\nFORWARD=\x91\x4F\x81\r\n"
                               "[CONTROL]\r\nSTOP = 5x\r\nFORWARD=30\r\n"s;
    CTempCurrentDir dir;
    dir.WriteFile("dired.ini", before);
    const SettingKey* keys[] = {&AngleSettingOf(1), &KeywordSettingOf(2)};
    const std::wstring texts[] = {L"-60", L"後、バック"};
    DWORD dwError = 12345;
    ASSERT_TRUE(WriteSettingTexts(keys, texts, 2, &dwError));
    std::string after = before;
    after.replace(after.find("FORWARD=30"), 10, "FORWARD=-60");
    after.replace(after.find("[CONTROL]"), 0,
                  "BACKWARD=\x8C\xE3\x81\x41\x83\x6F\x83\x62\x83\x4E\r\n");
    EXPECT_EQ(dir.ReadFile("dired.ini"), after);
    EXPECT_EQ(dwError, 12345u) << "touched on success";

    // A UTF-8 file keeps ☃ and café where no field was stored.
    const std::string utf8 = "[WORD]\nSTOP=止,☃\nFORWARD=前,café\n[CONTROL]\nSTOP=5\n";
    dir.WriteFile("dired.ini", utf8);
    const SettingKey* angle[] = {&AngleSettingOf(0)};
    const std::wstring ten[] = {L"10"};
    ASSERT_TRUE(WriteSettingTexts(angle, ten, 1, &dwError));
    std::string expected = utf8;
    expected.replace(expected.find("STOP=5"), 6, "STOP=10");
    EXPECT_EQ(dir.ReadFile("dired.ini"), expected);
}

// The writer's reason reaches the message: read-only has a message of its
// own; any other reason keeps the failure message, with the system's words.
DWORD g_dwPlantedError = 0;

HANDLE WINAPI FailingCreateFileW(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                 HANDLE) {
    SetLastError(g_dwPlantedError);
    return INVALID_HANDLE_VALUE;
}

TEST(SettingsEditor, AFailedStoreSaysWhy) {
    CTempCurrentDir dir;
    const std::string before = "[CONTROL]\r\nSTOP=5\r\n";
    dir.WriteFile("dired.ini", before);
    const SettingKey* keys[] = {&AngleSettingOf(0)};
    const std::wstring texts[] = {L"20"};
    const SettingsFileCalls saved = g_settingsFileCalls;
    g_settingsFileCalls.pCreateFileW = FailingCreateFileW;
    for (DWORD dwPlanted : {DWORD(ERROR_FILE_READ_ONLY), DWORD(ERROR_DISK_FULL)}) {
        g_dwPlantedError = dwPlanted;
        DWORD dwError = 0;
        EXPECT_FALSE(WriteSettingTexts(keys, texts, 1, &dwError));
        EXPECT_EQ(dwError, dwPlanted);
        EXPECT_EQ(dir.ReadFile("dired.ini"), before);
    }
    g_settingsFileCalls = saved;

    // The dialog's own sentence, then the one text of why.
    const std::wstring failed = AfxLoadString(IDS_SETTINGS_WRITE_FAILED);
    ASSERT_FALSE(failed.empty());
    for (DWORD dwError : {DWORD(ERROR_FILE_READ_ONLY), DWORD(ERROR_DISK_FULL)})
        EXPECT_EQ(WriteFailureMessage(dwError), failed + L"\n\n" + StoreFailureText(dwError));
    EXPECT_NE(Utf8(WriteFailureMessage(ERROR_FILE_READ_ONLY)).find("読み取り専用"),
              std::string::npos);
    EXPECT_EQ(WriteFailureMessage(ERROR_SUCCESS), failed);
}

// The reason every box of a failed store gives, for each kind of failure.
TEST(StoreFailure, EachCodeGivesItsReason) {
    const std::wstring held = AfxLoadString(IDS_STORE_HELD);
    const std::wstring full = AfxLoadString(IDS_STORE_DISK_FULL);
    // Not in the Windows folder here: the folder named is empty.
    const std::wstring folder = AfxFormatString2(IDS_WINDOWS_FOLDER_NOT_SAVED, L"", nullptr);
    // A code the system has no words for (bit 29: the program's own kind).
    const DWORD kUnknown = 0x2000ABCD;
    struct Case {
        DWORD dwError;
        std::wstring expected;
    } cases[] = {
        {ERROR_SUCCESS, L""},
        {ERROR_FILE_READ_ONLY, AfxLoadString(IDS_STORE_READ_ONLY)},
        {ERROR_SHARING_VIOLATION, held},
        {ERROR_LOCK_VIOLATION, held},
        {ERROR_DISK_FULL, full},
        {ERROR_HANDLE_DISK_FULL, full},
        {kErrorSettingsInWindowsFolder, folder},
        {ERROR_ACCESS_DENIED,
         AfxFormatString2(IDS_STORE_FAILED, AfxSystemErrorText(ERROR_ACCESS_DENIED).c_str(), L"5")},
        {ERROR_PATH_NOT_FOUND,
         AfxFormatString2(IDS_STORE_FAILED, AfxSystemErrorText(ERROR_PATH_NOT_FOUND).c_str(),
                          L"3")},
        {kUnknown, AfxFormatString2(IDS_STORE_FAILED_NO_REASON, L"536914893", nullptr)},
    };
    for (const Case& c : cases) {
        const std::wstring text = StoreFailureText(c.dwError);
        EXPECT_EQ(text, c.expected) << c.dwError;
        EXPECT_EQ(text.find(L"%"), std::wstring::npos) << c.dwError;
        if (c.dwError != ERROR_SUCCESS) {
            EXPECT_FALSE(text.empty()) << c.dwError;
        }
        EXPECT_EQ(StoreFailureMessage(IDS_COM_NO_NOT_STORED, c.dwError),
                  AfxLoadString(IDS_COM_NO_NOT_STORED) + (text.empty() ? L"" : L"\n\n" + text))
            << c.dwError;
    }
    // The system's words, where it has them, are in the text with the number.
    ASSERT_FALSE(AfxSystemErrorText(ERROR_ACCESS_DENIED).empty());
    EXPECT_NE(StoreFailureText(ERROR_ACCESS_DENIED).find(L"\xFF08\x30A8\x30E9\x30FC 5\xFF09"),
              std::wstring::npos); // （エラー 5）
}

// A call word the code page has no form of (🚃) calls no phrase, as the
// program reads it from the file: the tester never lets a moving phrase
// act behind it, and STOP's keywords act without it as they always do.
TEST(SettingsEditor, TesterCallWordWithNoAnsiFormCallsNoPhrase) {
    const std::wstring values[3] = {L"止まれ,停止", L"前進", L"後進"};
    const std::wstring tram = L"\xD83D\xDE83";
    const struct {
        std::wstring phrase;
        bool bWhole; // 語全体で一致
        bool bMatched;
        VoiceHold nHold;
        TrainCommand nCommand;
    } kCases[] = {
        {L"前進", false, false, VOICE_HELD_BY_CALL_WORD, CMD_FORWARD},
        {L"前進", true, false, VOICE_HELD_BY_CALL_WORD, CMD_FORWARD},
        // The call word itself as typed: it has no form, so the phrase
        // does not begin with it either.
        {tram + L"前進", false, false, VOICE_HELD_BY_CALL_WORD, CMD_FORWARD},
        {tram + L"、後進", false, false, VOICE_HELD_BY_CALL_WORD, CMD_BACKWARD},
        {L"止まれ", false, true, VOICE_NOT_HELD, CMD_STOP},
        {L"停止。", true, true, VOICE_NOT_HELD, CMD_STOP},
        {tram + L"停止", false, true, VOICE_NOT_HELD, CMD_STOP},
    };
    for (const auto& c : kCases) {
        const PhraseVerdict verdict = JudgeTypedPhrase(values, c.phrase, c.bWhole, tram);
        EXPECT_EQ(verdict.bMatched, c.bMatched) << Utf8(c.phrase) << " whole " << c.bWhole;
        EXPECT_EQ(verdict.nHold, c.nHold) << Utf8(c.phrase) << " whole " << c.bWhole;
        EXPECT_EQ(verdict.nCommand, c.nCommand) << Utf8(c.phrase) << " whole " << c.bWhole;
    }
    // The same phrases with a call word the code page holds: a called one acts.
    const PhraseVerdict called = JudgeTypedPhrase(values, L"電車前進", false, L"電車");
    EXPECT_TRUE(called.bMatched);
    EXPECT_EQ(called.nCommand, CMD_FORWARD);
}

} // namespace

namespace {

// The notice of a UTF-8 file's lines that are not UTF-8: which lines, and
// nothing for a file read otherwise.
TEST(SettingsEditor, TheNoticeNamesTheLinesThatAreNotUtf8) {
    // 配線メモ：北側 and 止まれ: ten characters, enough to outnumber two
    // stray bytes.
    const std::string utf8 = "; \xE9\x85\x8D\xE7\xB7\x9A\xE3\x83\xA1\xE3\x83\xA2\xEF\xBC\x9A"
                             "\xE5\x8C\x97\xE5\x81\xB4\r\n[WORD]\r\nSTOP=\xE6\xAD\xA2\xE3\x81\xBE"
                             "\xE3\x82\x8C\r\n";
    const struct {
        const char* name;
        std::string file;
        const char* lines; // as the notice names them; nullptr for no notice
    } kCases[] = {
        {"CleanUtf8", utf8, nullptr},
        {"StrayByteInAComment", utf8 + "; \xFF\r\n", "4"},
        {"TwoLines", "\xFF\r\n" + utf8 + utf8 + "X=\xFE\r\n", "1、8"},
        {"Marked",
         "\xEF\xBB\xBF"
         "\x8E\x7E\r\n[WORD]\r\nSTOP=a\r\n",
         "1"},
        // Six stray bytes take fifty characters to outnumber.
        {"SixLinesNamedFive",
         utf8 + utf8 + utf8 + utf8 + utf8 + "\xFF\n\xFF\n\xFF\n\xFF\n\xFF\n\xFF\n",
         "16、17、18、19、20…"},
        // Shift_JIS is not UTF-8 at all: no line is singled out.
        {"ShiftJis", "[WORD]\r\nSTOP=\x8E\x7E\r\n", nullptr},
        {"NoFile", "", nullptr},
    };
    for (const auto& c : kCases) {
        CTempCurrentDir dir;
        if (!c.file.empty())
            dir.WriteFile("dired.ini", c.file);
        const std::string notice = Utf8(NonUtf8Notice());
        if (!c.lines) {
            EXPECT_EQ(notice, "") << c.name;
            continue;
        }
        EXPECT_EQ(notice,
                  std::string("dired.ini の ") + c.lines + " 行目に UTF-8 でないバイトがあります。")
            << c.name;
    }
}

} // namespace
