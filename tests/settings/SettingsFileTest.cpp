// What a save does to the settings file as a file: a read-only or held one
// is not written and the caller is told which; a replacement keeps the
// file's attributes and a symbolic link; the temporary file is a fresh name
// that a planted link cannot divert; what a crashed run left is removed at
// the next start, and only that; two savers at once both finish and leave
// one whole file.
#include "settings/ProfileWrite.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsOwner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "tests/testbed/Fixtures.h"

namespace {

const char kBefore[] = "; mine\r\n[COM]\r\nCOM_NO=1\r\n";
const char kAfter[] = "; mine\r\n[COM]\r\nCOM_NO=7\r\n";

using Names = std::vector<std::string>;

BOOL StoreSeven() {
    return WriteProfileValueInPlace("COM", "COM_NO", "7", ".\\dired.ini");
}

BOOL StoreSix() {
    const ProfileSetting settings[] = {{"COM", "COM_NO", L"7"}, {"CONTROL", "STOP", L"5"}};
    return WriteProfileValuesInPlace(settings, 2, ".\\dired.ini");
}

// --- read-only and held: not written, and the reason tells which ----------------------

TEST(SettingsFile, ReadOnlyIsNeverWritten) {
    CTempCurrentDir dir;
    for (BOOL (*store)() : {StoreSeven, StoreSix}) {
        dir.WriteFile("dired.ini", kBefore);
        ASSERT_TRUE(SetFileAttributesA("dired.ini", FILE_ATTRIBUTE_READONLY));
        SetLastError(NO_ERROR);
        EXPECT_FALSE(store());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_READ_ONLY));
        EXPECT_EQ(dir.ReadFile("dired.ini"), kBefore);
        EXPECT_TRUE(GetFileAttributesA("dired.ini") & FILE_ATTRIBUTE_READONLY);
        EXPECT_EQ(NamesIn(dir.Path()), Names{"dired.ini"});
        ASSERT_TRUE(SetFileAttributesA("dired.ini", FILE_ATTRIBUTE_NORMAL));
    }
}

TEST(SettingsFile, HeldFileIsNotWrittenAndSaysSharingViolation) {
    CTempCurrentDir dir;
    for (BOOL (*store)() : {StoreSeven, StoreSix}) {
        dir.WriteFile("dired.ini", kBefore);
        HANDLE hHold =
            CreateFileA("dired.ini", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(hHold, INVALID_HANDLE_VALUE);
        EXPECT_FALSE(store());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        CloseHandle(hHold);
        EXPECT_EQ(dir.ReadFile("dired.ini"), kBefore);
        EXPECT_EQ(NamesIn(dir.Path()), Names{"dired.ini"});
    }
}

// A folder under the file's name: the system's reason, nothing made.
TEST(SettingsFile, FolderInTheWayIsTold) {
    CTempCurrentDir dir;
    ASSERT_TRUE(CreateDirectoryA("dired.ini", nullptr));
    EXPECT_FALSE(StoreSeven());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(NamesIn(dir.Path()), Names{"dired.ini"});
    EXPECT_EQ(NamesIn(dir.Path() + "\\dired.ini"), Names{});
    RemoveDirectoryA("dired.ini");
}

// The last temporary file the writer made, watched.
std::wstring g_tempPath;

HANDLE WINAPI RecordingCreateFileW(LPCWSTR path, DWORD access, DWORD share,
                                   LPSECURITY_ATTRIBUTES sa, DWORD disposition, DWORD flags,
                                   HANDLE hTemplate) {
    if (disposition == CREATE_NEW)
        g_tempPath = path;
    return CreateFileW(path, access, share, sa, disposition, flags, hTemplate);
}

// --- what the file is, kept -------------------------------------------------------------

TEST(SettingsFile, HiddenAndArchiveAttributesAreKept) {
    CTempCurrentDir dir;
    dir.WriteFile("dired.ini", kBefore);
    const DWORD dwAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(SetFileAttributesA("dired.ini", dwAttributes));
    ASSERT_TRUE(StoreSeven());
    EXPECT_EQ(dir.ReadFile("dired.ini"), kAfter);
    EXPECT_EQ(GetFileAttributesA("dired.ini") & (dwAttributes | FILE_ATTRIBUTE_READONLY),
              dwAttributes);
    SetFileAttributesA("dired.ini", FILE_ATTRIBUTE_NORMAL);
}

// dired.ini a symbolic link into another folder: the link stays, the target
// gets the new content, and the temporary file was made beside the target.
TEST(SettingsFile, LinkStaysALinkAndItsTargetIsReplaced) {
    CTempCurrentDir dir;
    ASSERT_TRUE(CreateDirectoryA("real", nullptr));
    dir.WriteFile("real\\settings.ini", kBefore);
    const std::string target = dir.Path() + "\\real\\settings.ini";
    if (!CreateSymbolicLinkA("dired.ini", target.c_str(), 0) ||
        dir.ReadFile("dired.ini") != kBefore)
        GTEST_SKIP() << "no symbolic links to be made here (the system test makes them)";

    std::wstring resolved;
    ASSERT_TRUE(ResolveSettingsPath(".\\dired.ini", &resolved));
    EXPECT_EQ(SettingsPathKey(resolved), SettingsPathKey(AnsiToWide(target)));

    // Watch where the temporary file is made.
    g_tempPath.clear();
    const SettingsFileCalls saved = g_settingsFileCalls;
    g_settingsFileCalls.pCreateFileW = RecordingCreateFileW;
    BOOL bStored = StoreSeven();
    g_settingsFileCalls = saved;
    ASSERT_TRUE(bStored);

    EXPECT_EQ(dir.ReadFile("real\\settings.ini"), kAfter);
    EXPECT_EQ(dir.ReadFile("dired.ini"), kAfter);
    EXPECT_TRUE(GetFileAttributesA("dired.ini") != INVALID_FILE_ATTRIBUTES);
    // Still a link: deleting it leaves the target.
    EXPECT_EQ(SettingsPathKey(g_tempPath.substr(0, g_tempPath.rfind(L'\\'))),
              SettingsPathKey(AnsiToWide(dir.Path() + "\\real")));
    EXPECT_EQ(NamesIn(dir.Path() + "\\real"), Names{"settings.ini"});
    ASSERT_TRUE(DeleteFileA("dired.ini"));
    EXPECT_EQ(dir.ReadFile("real\\settings.ini"), kAfter);
    DeleteFileA("real\\settings.ini");
    RemoveDirectoryA("real");
}

// --- the temporary file -----------------------------------------------------------------

// Every name the next saves would take planted in advance: the save goes
// round them and leaves them as they were.  (Planted as links to another
// file, which under Wine only the Linux side can make, in the system test
// of the settings file.)
TEST(SettingsFile, PlantedTemporaryNamesAreNeverOpened) {
    CTempCurrentDir dir;
    dir.WriteFile("dired.ini", kBefore);

    // The name of one save, to learn the counter the next ones take.
    g_tempPath.clear();
    const SettingsFileCalls saved = g_settingsFileCalls;
    g_settingsFileCalls.pCreateFileW = RecordingCreateFileW;
    ASSERT_TRUE(StoreSeven());
    g_settingsFileCalls = saved;
    const std::wstring name = g_tempPath.substr(g_tempPath.rfind(L'\\') + 1);
    DWORD dwPid = 0;
    ASSERT_TRUE(IsTempNameOf(name, L"dired.ini", &dwPid)) << name.size();
    EXPECT_EQ(dwPid, GetCurrentProcessId());
    const size_t dash = name.find(L'-');
    const int next = std::stoi(name.substr(dash + 1)) + 1;

    dir.WriteFile("dired.ini", kBefore);
    const std::string stem = "dired.ini." + std::to_string(GetCurrentProcessId()) + "-";
    for (int n = next; n < next + 20; n++)
        dir.WriteFile((stem + std::to_string(n) + ".ngauge-tmp").c_str(), "planted");
    ASSERT_TRUE(StoreSeven());
    EXPECT_EQ(dir.ReadFile("dired.ini"), kAfter);
    EXPECT_EQ(NamesIn(dir.Path()).size(), 1u + 20u);
    for (int n = next; n < next + 20; n++) {
        const std::string planted = stem + std::to_string(n) + ".ngauge-tmp";
        EXPECT_EQ(dir.ReadFile(planted.c_str()), "planted") << planted;
        DeleteFileA(planted.c_str());
    }
}

TEST(SettingsFile, TemporaryNamesAreRecognisedExactly) {
    struct {
        const wchar_t* name;
        bool bOurs;
        DWORD dwPid;
    } const kCases[] = {
        {L"dired.ini.1234-1.ngauge-tmp", true, 1234},
        {L"DIRED.INI.1234-77.NGAUGE-TMP", true, 1234},
        {L"dired.ini.1234.tmp", false, 0}, // the names of earlier versions: anybody's
        {L"dired.ini.1234-.ngauge-tmp", false, 0},
        {L"dired.ini.-1.ngauge-tmp", false, 0},
        {L"dired.ini.12a4-1.ngauge-tmp", false, 0},
        {L"dired.ini.99999999999-1.ngauge-tmp", false, 0},
        {L"other.ini.1234-1.ngauge-tmp", false, 0},
        {L"dired.ini.1234-1.ngauge-tmp.bak", false, 0},
        {L"xdired.ini.1234-1.ngauge-tmp", false, 0},
    };
    for (const auto& c : kCases) {
        DWORD dwPid = 0;
        EXPECT_EQ(IsTempNameOf(c.name, L"dired.ini", &dwPid), c.bOurs)
            << std::string(c.name, c.name + wcslen(c.name));
        if (c.bOurs) {
            EXPECT_EQ(dwPid, c.dwPid);
        }
    }
}

// A process of the test's own: suspended, so that it stays alive until
// ended; `bEnd` ends it at once, leaving an ID no process has.
DWORD StartProcess(bool bEnd, HANDLE* phProcess) {
    char szExe[MAX_PATH];
    GetModuleFileNameA(nullptr, szExe, sizeof szExe);
    std::string cmd = std::string("\"") + szExe + "\" --gtest_list_tests";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(szExe, &cmd[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                        &si, &pi))
        return 0;
    CloseHandle(pi.hThread);
    if (bEnd) {
        TerminateProcess(pi.hProcess, 0);
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hProcess);
        *phProcess = nullptr;
    } else {
        *phProcess = pi.hProcess;
    }
    return pi.dwProcessId;
}

TEST(SettingsFile, LeftoversOfEndedRunsAreRemovedAndNothingElse) {
    CTempCurrentDir dir;
    dir.WriteFile("dired.ini", kBefore);
    HANDLE hLive = nullptr, hGone = nullptr;
    const DWORD dwLive = StartProcess(false, &hLive);
    const DWORD dwGone = StartProcess(true, &hGone);
    ASSERT_NE(dwLive, 0u);
    ASSERT_NE(dwGone, 0u);
    const std::string live = std::to_string(dwLive), gone = std::to_string(dwGone);
    const std::string own = std::to_string(GetCurrentProcessId());

    const Names kept = {
        "dired.ini",
        "dired.ini." + gone + ".tmp",          // not a name of ours
        "dired.ini." + gone + "-x.ngauge-tmp", // nor this
        "dired.ini." + live + "-1.ngauge-tmp", // a copy still writing
        "dired.ini." + own + "-1.ngauge-tmp",  // this very process
        "notes.txt." + gone + "-1.ngauge-tmp", // another file's
    };
    const Names removed = {"dired.ini." + gone + "-1.ngauge-tmp",
                           "DIRED.INI." + gone + "-12.ngauge-tmp"};
    for (const std::string& name : kept)
        if (name != "dired.ini")
            dir.WriteFile(name.c_str(), "x");
    for (const std::string& name : removed)
        dir.WriteFile(name.c_str(), "[COM]\r\nCOM_NO=3\r\n");
    // A folder under such a name is nobody's temporary file.
    const std::string folder = "dired.ini." + gone + "-2.ngauge-tmp";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));

    EXPECT_EQ(RemoveStaleTempFiles(".\\dired.ini"), 2);
    Names expected = kept;
    expected.push_back(folder);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NamesIn(dir.Path()), expected);
    EXPECT_EQ(dir.ReadFile("dired.ini"), kBefore);

    TerminateProcess(hLive, 0);
    WaitForSingleObject(hLive, INFINITE);
    CloseHandle(hLive);
    // Once that copy has gone, its file goes too.
    EXPECT_EQ(RemoveStaleTempFiles(".\\dired.ini"), 1);
    for (const std::string& name : NamesIn(dir.Path())) {
        if (name == folder)
            RemoveDirectoryA(name.c_str());
        else
            DeleteFileA(name.c_str());
    }
}

// Two savers storing into one file at the same moment, many times over:
// every save finishes, the file is whole, neither undid the other, and no
// temporary file is left.
TEST(SettingsFile, TwoSaversAtOnceBothFinishAndLeaveOneWholeFile) {
    CTempCurrentDir dir;
    dir.WriteFile("dired.ini", "[COM]\r\nCOM_NO=0\r\n[CONTROL]\r\nSTOP=0\r\n");
    const int kSaves = 150;
    int aFailed[2] = {0, 0};
    DWORD aLastError[2] = {0, 0};
    auto saver = [&](int who) {
        for (int i = 1; i <= kSaves; i++) {
            const std::string value = std::to_string(i);
            BOOL bOk =
                who == 0
                    ? WriteProfileValueInPlace("COM", "COM_NO", value.c_str(), ".\\dired.ini")
                    : WriteProfileValueInPlace("CONTROL", "STOP", value.c_str(), ".\\dired.ini");
            if (!bOk) {
                aFailed[who]++;
                aLastError[who] = GetLastError();
            }
        }
    };
    std::thread first(saver, 0), second(saver, 1);
    first.join();
    second.join();
    EXPECT_EQ(aFailed[0], 0) << "error " << aLastError[0];
    EXPECT_EQ(aFailed[1], 0) << "error " << aLastError[1];

    const std::string after = dir.ReadFile("dired.ini");
    // Whole: both sections, each value one a saver wrote.
    const size_t com = after.find("[COM]\r\nCOM_NO=");
    const size_t control = after.find("\r\n[CONTROL]\r\nSTOP=");
    ASSERT_EQ(com, 0u) << after;
    ASSERT_NE(control, std::string::npos) << after;
    EXPECT_EQ(after.substr(after.size() - 2), "\r\n");
    // No save undid the other's: each saver's last value is there.
    EXPECT_EQ(ReadSettingsInt("COM", "COM_NO", -1), static_cast<unsigned>(kSaves)) << after;
    EXPECT_EQ(ReadSettingsInt("CONTROL", "STOP", -1), static_cast<unsigned>(kSaves)) << after;
    EXPECT_EQ(NamesIn(dir.Path()), Names{"dired.ini"});
}

// --- one program per file: the claim's name -------------------------------------------

TEST(SettingsFile, ClaimNamesAgreeForOneFileWhateverItsCase) {
    const std::wstring a = CSettingsOwner::ClaimName(L"C:\\Trains\\dired.ini");
    EXPECT_EQ(a, CSettingsOwner::ClaimName(L"c:\\TRAINS\\Dired.INI"));
    EXPECT_NE(a, CSettingsOwner::ClaimName(L"C:\\Trains2\\dired.ini"));
    EXPECT_EQ(a.rfind(L"Local\\NGauge.settings.", 0), 0u);
    EXPECT_EQ(a.find(L'\\', 6), std::wstring::npos);
}

} // namespace
