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
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/testbed/Fixtures.h"
#include "tests/testbed/SettingsReads.h"

namespace {

const char kBefore[] = "; mine\r\n[COM]\r\nCOM_NO=1\r\n";
const char kAfter[] = "; mine\r\n[COM]\r\nCOM_NO=7\r\n";

using Names = std::vector<std::string>;

// A file name of ASCII, as the tests' own names are.
std::string FromWide(const std::wstring& name) {
    return std::string(name.begin(), name.end());
}

// The current folder's dired.ini, resolved as start-up resolves it once
// for the rescue and the clean-up.
std::wstring SettingsPath() {
    std::wstring path;
    EXPECT_TRUE(ResolveSettingsPath(".\\dired.ini", &path));
    return path;
}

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

// Another program's hold that ends while the save waits it out: an editor
// or a scanner has the file for a moment.  The test lets go of the file
// once the writer has been refused it, as seen through the file calls, so
// the save succeeds only if the writer tries again.
enum HoldKind {
    HOLD_READ,    // opened with no sharing: the writer cannot even read it
    HOLD_REPLACE, // opened without delete sharing: read, but not replaced
};

HANDLE g_hBriefHold = INVALID_HANDLE_VALUE;
DWORD g_dwRefusedWith = NO_ERROR; // the error of the writer's first refused call

// Lets go of the hold after the writer's first refused call, keeping that
// call's error for the writer to see.
void ReleaseBriefHold() {
    const DWORD dwError = GetLastError();
    if (g_hBriefHold != INVALID_HANDLE_VALUE) {
        g_dwRefusedWith = dwError;
        CloseHandle(g_hBriefHold);
        g_hBriefHold = INVALID_HANDLE_VALUE;
    }
    SetLastError(dwError);
}

HANDLE WINAPI BriefHoldCreateFileW(LPCWSTR path, DWORD access, DWORD share,
                                   LPSECURITY_ATTRIBUTES sa, DWORD disposition, DWORD flags,
                                   HANDLE hTemplate) {
    HANDLE h = CreateFileW(path, access, share, sa, disposition, flags, hTemplate);
    if (h == INVALID_HANDLE_VALUE)
        ReleaseBriefHold();
    return h;
}

BOOL WINAPI BriefHoldReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup,
                                  DWORD flags, LPVOID exclude, LPVOID reserved) {
    const BOOL bReplaced = ReplaceFileW(replaced, replacement, backup, flags, exclude, reserved);
    if (!bReplaced)
        ReleaseBriefHold();
    return bReplaced;
}

TEST(SettingsFile, BriefHoldIsWaitedOut) {
    const struct {
        const char* name;
        HoldKind kind;
    } kCases[] = {{"HeldFromReading", HOLD_READ}, {"HeldFromReplacing", HOLD_REPLACE}};
    CTempCurrentDir dir;
    const SettingsFileCalls saved = g_settingsFileCalls;
    g_settingsFileCalls.pCreateFileW = BriefHoldCreateFileW;
    g_settingsFileCalls.pReplaceFileW = BriefHoldReplaceFileW;
    for (const auto& c : kCases) {
        for (BOOL (*store)() : {StoreSeven, StoreSix}) {
            dir.WriteFile("dired.ini", kBefore);
            const DWORD dwShare = c.kind == HOLD_READ ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
            g_hBriefHold =
                CreateFileA("dired.ini", GENERIC_READ, dwShare, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(g_hBriefHold, INVALID_HANDLE_VALUE) << c.name;
            g_dwRefusedWith = NO_ERROR;
            const BOOL bStored = store();
            const DWORD dwError = GetLastError();
            const bool bStillHeld = g_hBriefHold != INVALID_HANDLE_VALUE;
            if (bStillHeld)
                CloseHandle(g_hBriefHold);
            g_hBriefHold = INVALID_HANDLE_VALUE;
            ASSERT_FALSE(bStillHeld) << c.name << ": the hold never refused the writer";
            EXPECT_TRUE(IsTransientHold(g_dwRefusedWith)) << c.name << " " << g_dwRefusedWith;
            EXPECT_TRUE(bStored) << c.name << " error " << dwError;
            const std::string after = dir.ReadFile("dired.ini");
            EXPECT_EQ(after.substr(0, sizeof kAfter - 1), kAfter) << c.name;
            EXPECT_EQ(NamesIn(dir.Path()), Names{"dired.ini"}) << c.name;
        }
    }
    g_settingsFileCalls = saved;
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
    // A number no process has at all, as after a restart: the system
    // cannot open it, rather than finding it ended.
    const DWORD dwNone = 4294967290u;
    ASSERT_EQ(OpenProcess(SYNCHRONIZE, FALSE, dwNone), nullptr);
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    const std::string none = std::to_string(dwNone);
    const Names removed = {"dired.ini." + gone + "-1.ngauge-tmp",
                           "DIRED.INI." + gone + "-12.ngauge-tmp",
                           "dired.ini." + none + "-3.ngauge-tmp"};
    for (const std::string& name : kept)
        if (name != "dired.ini")
            dir.WriteFile(name.c_str(), "x");
    for (const std::string& name : removed)
        dir.WriteFile(name.c_str(), "[COM]\r\nCOM_NO=3\r\n");
    // A folder under such a name is nobody's temporary file.
    const std::string folder = "dired.ini." + gone + "-2.ngauge-tmp";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));

    EXPECT_EQ(RemoveStaleTempFiles(".\\dired.ini", SettingsPath()), 3);
    Names expected = kept;
    expected.push_back(folder);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NamesIn(dir.Path()), expected);
    EXPECT_EQ(dir.ReadFile("dired.ini"), kBefore);

    TerminateProcess(hLive, 0);
    WaitForSingleObject(hLive, INFINITE);
    CloseHandle(hLive);
    // Once that copy has gone, its file goes too.
    EXPECT_EQ(RemoveStaleTempFiles(".\\dired.ini", SettingsPath()), 1);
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

// One save after another, each from a thread of its own, while the thread
// of the first lives on: the second is never left waiting on the first
// one's lock, whether the first stored or failed (a read-only file).  The
// test keeps a handle of the lock open all along, as a copy of the
// program about to save does: the lock then lives on between the saves,
// and one the first save never gave back would still be that thread's.
struct SaveInThread {
    const char* pszKey;
    const char* pszValue;
    HANDLE hDone;   // set once the save has returned
    HANDLE hMayEnd; // the thread ends only once this is set
    BOOL bStored = FALSE;
    DWORD dwError = NO_ERROR;
};

DWORD WINAPI SaveThenWait(LPVOID pv) {
    SaveInThread* p = static_cast<SaveInThread*>(pv);
    p->bStored = WriteProfileValueInPlace("COM", p->pszKey, p->pszValue, ".\\dired.ini");
    p->dwError = GetLastError();
    SetEvent(p->hDone);
    if (p->hMayEnd)
        WaitForSingleObject(p->hMayEnd, INFINITE);
    return 0;
}

TEST(SettingsFile, ASecondThreadsSaveIsNotKeptWaitingByTheFirst) {
    // Far beyond what two saves take on a loaded machine, and short of
    // hanging the run when a lock is never given back.
    const DWORD kBoundMs = 120000;
    for (bool bFirstFails : {false, true}) {
        CTempCurrentDir dir;
        dir.WriteFile("dired.ini", "[COM]\r\nCOM_NO=1\r\n");
        if (bFirstFails) {
            ASSERT_TRUE(SetFileAttributesA("dired.ini", FILE_ATTRIBUTE_READONLY));
        }
        std::wstring path;
        ASSERT_TRUE(ResolveSettingsPath(".\\dired.ini", &path));
        HANDLE hLock = CreateMutexW(nullptr, FALSE, SaveLockName(path).c_str());
        ASSERT_NE(hLock, nullptr);
        HANDLE hMayEnd = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        SaveInThread first = {"COM_NO", "7", CreateEventW(nullptr, TRUE, FALSE, nullptr), hMayEnd};
        SaveInThread second = {"SPEED", "3", CreateEventW(nullptr, TRUE, FALSE, nullptr), nullptr};
        HANDLE hFirst = CreateThread(nullptr, 0, SaveThenWait, &first, 0, nullptr);
        ASSERT_NE(hFirst, nullptr);
        EXPECT_EQ(WaitForSingleObject(first.hDone, kBoundMs), WAIT_OBJECT_0);
        if (bFirstFails) {
            EXPECT_TRUE(SetFileAttributesA("dired.ini", FILE_ATTRIBUTE_NORMAL));
        }
        HANDLE hSecond = CreateThread(nullptr, 0, SaveThenWait, &second, 0, nullptr);
        ASSERT_NE(hSecond, nullptr);
        EXPECT_EQ(WaitForSingleObject(hSecond, kBoundMs), WAIT_OBJECT_0);
        SetEvent(hMayEnd);
        EXPECT_EQ(WaitForSingleObject(hFirst, kBoundMs), WAIT_OBJECT_0);

        EXPECT_EQ(first.bStored, !bFirstFails) << "error " << first.dwError;
        if (bFirstFails) {
            EXPECT_EQ(first.dwError, static_cast<DWORD>(ERROR_FILE_READ_ONLY));
        }
        EXPECT_TRUE(second.bStored)
            << "first fails " << bFirstFails << ", error " << second.dwError;
        EXPECT_EQ(dir.ReadFile("dired.ini"), bFirstFails ? "[COM]\r\nCOM_NO=1\r\nSPEED=3\r\n"
                                                         : "[COM]\r\nCOM_NO=7\r\nSPEED=3\r\n");
        for (HANDLE h : {hFirst, hSecond, hMayEnd, first.hDone, second.hDone, hLock})
            CloseHandle(h);
    }
}

// --- the replacement's failures, each leaving the files as Windows does ------------------

// How the stand-in for ReplaceFileW fails, each as Microsoft documents the
// files after it (no backup name given).
enum ReplaceFault {
    REPLACE_1176,          // the old file gone, the new one under its temporary name
    REPLACE_1177,          // the same, the old one under another name of the system's
    REPLACE_SHARING,       // both as they were: a scanner holds the new file
    REPLACE_ACCESS_DENIED, // the same, as Windows says it
    REPLACE_RF_LEFTOVER,   // Wine's: the old file moved aside and left as rf<hex>.tmp
};

struct ReplaceCase {
    const char* name;
    ReplaceFault fault;
    int cFailures;  // how many calls fail before the real one runs
    bool bMoveHeld; // every rename of the new file fails too (held)
    BOOL bStored;
    DWORD dwError; // when not stored
    Names names;   // in the folder afterwards, "<temp>" for the new file
};

ReplaceFault g_replaceFault;
int g_cReplaceFailuresLeft = 0;
int g_cReplaceCalls = 0;
bool g_bMoveHeld = false;

// The name the stand-in gives the old file for 1177.
const char kSystemsName[] = "dired.ini~replaced";

BOOL WINAPI FaultyReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags,
                               LPVOID exclude, LPVOID reserved) {
    g_cReplaceCalls++;
    if (g_cReplaceFailuresLeft == 0)
        return ReplaceFileW(replaced, replacement, backup, flags, exclude, reserved);
    g_cReplaceFailuresLeft--;
    DWORD dwError = ERROR_SUCCESS;
    switch (g_replaceFault) {
    case REPLACE_1176:
        EXPECT_TRUE(DeleteFileW(replaced));
        dwError = ERROR_UNABLE_TO_MOVE_REPLACEMENT;
        break;
    case REPLACE_1177: {
        std::wstring aside = replaced;
        aside.resize(aside.rfind(L'\\') + 1);
        aside += AnsiToWide(kSystemsName);
        EXPECT_TRUE(MoveFileW(replaced, aside.c_str()));
        dwError = ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
        break;
    }
    case REPLACE_SHARING:
        dwError = ERROR_SHARING_VIOLATION;
        break;
    case REPLACE_ACCESS_DENIED:
        dwError = ERROR_ACCESS_DENIED;
        break;
    case REPLACE_RF_LEFTOVER: {
        // An empty one, as GetTempFileNameW makes it before the move
        // that then fails.
        std::wstring rf = replaced;
        rf.resize(rf.rfind(L'\\') + 1);
        rf += L"rf" + std::to_wstring(g_cReplaceCalls) + L"A.tmp";
        HANDLE h = CreateFileW(rf.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        CloseHandle(h);
        dwError = ERROR_SHARING_VIOLATION;
        break;
    }
    }
    SetLastError(dwError);
    return FALSE;
}

BOOL WINAPI MaybeHeldMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
    if (g_bMoveHeld) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    return MoveFileExW(from, to, flags);
}

const ReplaceCase kReplaceCases[] = {
    {"Error1176MovesTheNewFileIn", REPLACE_1176, 1, false, TRUE, 0, {"dired.ini"}},
    {"Error1177MovesTheNewFileIn", REPLACE_1177, 1, false, TRUE, 0, {"dired.ini", kSystemsName}},
    {"SharingViolationIsWaitedOut", REPLACE_SHARING, 3, false, TRUE, 0, {"dired.ini"}},
    {"AccessDeniedIsWaitedOut", REPLACE_ACCESS_DENIED, 3, false, TRUE, 0, {"dired.ini"}},
    {"WinesBackupsAreRemoved", REPLACE_RF_LEFTOVER, 3, false, TRUE, 0, {"dired.ini", "rf0B.tmp"}},
    // Held for good: tried again for a while, then the old file stays.
    {"SharingViolationForGood",
     REPLACE_SHARING,
     1000000,
     false,
     FALSE,
     ERROR_SHARING_VIOLATION,
     {"dired.ini", "rf0B.tmp"}},
    // The old file gone and the new one held the whole time: that one is
    // all there is, and stays, whole.
    {"Error1176WithTheNewFileHeld",
     REPLACE_1176,
     1,
     true,
     FALSE,
     ERROR_UNABLE_TO_MOVE_REPLACEMENT,
     {"<temp>"}},
    {"Error1177WithTheNewFileHeld",
     REPLACE_1177,
     1,
     true,
     FALSE,
     ERROR_UNABLE_TO_MOVE_REPLACEMENT,
     {"<temp>", kSystemsName}},
};

void PrintTo(const ReplaceCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsReplaceFault : public ::testing::TestWithParam<ReplaceCase> {
  protected:
    void SetUp() override {
        m_saved = g_settingsFileCalls;
        g_settingsFileCalls.pReplaceFileW = FaultyReplaceFileW;
        g_settingsFileCalls.pMoveFileExW = MaybeHeldMoveFileExW;
        g_settingsFileCalls.pCreateFileW = RecordingCreateFileW;
    }
    void TearDown() override { g_settingsFileCalls = m_saved; }
    SettingsFileCalls m_saved;
    CTempCurrentDir m_dir;
};

TEST_P(SettingsReplaceFault, LeavesAWholeCopyUnderANameTheStartKnows) {
    const ReplaceCase& c = GetParam();
    for (BOOL (*store)() : {StoreSeven, StoreSix}) {
        m_dir.WriteFile("dired.ini", kBefore);
        // Another program's file of that pattern, there before: not ours.
        m_dir.WriteFile("rf0B.tmp", "theirs");
        g_replaceFault = c.fault;
        g_cReplaceFailuresLeft = c.cFailures;
        g_cReplaceCalls = 0;
        g_bMoveHeld = c.bMoveHeld;
        g_tempPath.clear();
        SetLastError(NO_ERROR);
        const BOOL bStored = store();
        const DWORD dwError = GetLastError();
        g_bMoveHeld = false;
        EXPECT_EQ(bStored, c.bStored);
        if (!c.bStored) {
            EXPECT_EQ(dwError, c.dwError);
        }
        // Tried again where it was worth it, and no more than once after 1176/1177.
        if (c.cFailures > 1)
            EXPECT_GT(g_cReplaceCalls, c.bStored ? c.cFailures : 1);
        else
            EXPECT_EQ(g_cReplaceCalls, 1);

        const std::string temp = FromWide(g_tempPath.substr(g_tempPath.rfind(L'\\') + 1));
        Names expected;
        for (const std::string& name : c.names)
            expected.push_back(name == "<temp>" ? temp : name);
        if (std::find(expected.begin(), expected.end(), "rf0B.tmp") == expected.end())
            expected.push_back("rf0B.tmp");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(NamesIn(m_dir.Path()), expected);
        EXPECT_EQ(m_dir.ReadFile("rf0B.tmp"), "theirs");

        const std::string after =
            store == StoreSeven ? kAfter : std::string(kAfter) + "[CONTROL]\r\nSTOP=5\r\n";
        if (c.bStored) {
            EXPECT_EQ(m_dir.ReadFile("dired.ini"), after);
        } else if (c.dwError == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
            // The new settings, whole under the temporary name, which the
            // next start puts in place.
            EXPECT_EQ(m_dir.ReadFile(temp.c_str()), after);
            std::wstring leftover;
            EXPECT_EQ(RecoverSettingsFile(".\\dired.ini", SettingsPath(), &leftover),
                      RECOVERY_RESTORED);
            EXPECT_EQ(FromWide(leftover), temp);
            EXPECT_EQ(m_dir.ReadFile("dired.ini"), after);
        } else {
            EXPECT_EQ(m_dir.ReadFile("dired.ini"), kBefore);
        }
        for (const std::string& name : NamesIn(m_dir.Path()))
            DeleteFileA(name.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, SettingsReplaceFault, ::testing::ValuesIn(kReplaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- a missing file and what a save left ----------------------------------------------

// A temporary file's name for `bytes`, as a process long gone made it.
std::string SealedName(DWORD dwPid, int nCounter, const std::string& bytes) {
    char szSeal[32];
    std::snprintf(szSeal, sizeof szSeal, "-%u-%08x", static_cast<unsigned>(bytes.size()),
                  static_cast<unsigned>(SealHash(bytes.data(), bytes.size())));
    return "dired.ini." + std::to_string(dwPid) + "-" + std::to_string(nCounter) + szSeal +
           ".ngauge-tmp";
}

void SetWriteTime(const std::string& name, int nMinutesAgo) {
    HANDLE h = CreateFileA(name.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SYSTEMTIME st;
    GetSystemTime(&st);
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    ULARGE_INTEGER t = {{ft.dwLowDateTime, ft.dwHighDateTime}};
    t.QuadPart -= static_cast<ULONGLONG>(nMinutesAgo) * 60 * 10000000;
    ft.dwLowDateTime = t.LowPart;
    ft.dwHighDateTime = t.HighPart;
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
    CloseHandle(h);
}

TEST(SettingsFile, TheSealSaysWhatWholeMeans) {
    // FNV-1a: the hash of "" and of "a", as the algorithm defines them.
    EXPECT_EQ(SealHash("", 0), 0x811C9DC5u);
    EXPECT_EQ(SealHash("a", 1), 0xE40C292Cu);
    const struct {
        const wchar_t* name;
        bool bOurs, bSealed;
        DWORD cbSize;
        uint32_t nHash;
    } kCases[] = {
        {L"dired.ini.12-3-17-e40c292c.ngauge-tmp", true, true, 17, 0xE40C292Cu},
        {L"DIRED.INI.12-3-0-811C9DC5.NGAUGE-TMP", true, true, 0, 0x811C9DC5u},
        {L"dired.ini.12-3.ngauge-tmp", true, false, 0, 0},
        {L"dired.ini.12-3-17.ngauge-tmp", false, false, 0, 0},
        {L"dired.ini.12-3-17-e40c292.ngauge-tmp", false, false, 0, 0},
        {L"dired.ini.12-3-17-e40c292g.ngauge-tmp", false, false, 0, 0},
        {L"dired.ini.12-3--e40c292c.ngauge-tmp", false, false, 0, 0},
        {L"dired.ini.12-3-17-e40c292c-1.ngauge-tmp", false, false, 0, 0},
    };
    for (const auto& c : kCases) {
        TempName parsed;
        const std::string name = FromWide(c.name);
        EXPECT_EQ(ParseTempName(c.name, L"dired.ini", &parsed), c.bOurs) << name;
        if (!c.bOurs)
            continue;
        EXPECT_EQ(parsed.dwPid, 12u) << name;
        EXPECT_EQ(parsed.dwCounter, 3u) << name;
        EXPECT_EQ(parsed.bSealed, c.bSealed) << name;
        EXPECT_EQ(parsed.cbSize, c.cbSize) << name;
        EXPECT_EQ(parsed.nHash, c.nHash) << name;
    }
}

// What the start makes of a folder: the files there, each with its age in
// minutes (-1: dired.ini is missing), and what must come of them.
struct LeftoverCase {
    const char* name;
    bool bFilePresent;
    int nNewestAge, nOlderAge; // whole leftovers, -1 for none
    bool bHalfWritten;         // a sealed leftover cut short
    bool bUnsealed;            // an earlier version's name
    bool bMoveHeld;            // the rename fails the whole time
    SettingsRecovery recovery;
    const char* pszLeftover; // "newest", "older", "half", "unsealed" or ""
    const char* pszAfter;    // dired.ini afterwards: "before", "newest", "older", "" (none)
    Names kept;              // of the leftovers, after RemoveStaleTempFiles
};

void PrintTo(const LeftoverCase& c, std::ostream* os) {
    *os << c.name;
}

const LeftoverCase kLeftoverCases[] = {
    {"FilePresentKeepsIt", true, 1, -1, false, false, false, RECOVERY_NONE, "", "before", {}},
    {"WholeOneRestored",
     false,
     1,
     -1,
     false,
     false,
     false,
     RECOVERY_RESTORED,
     "newest",
     "newest",
     {}},
    {"NewestOfTwoRestored",
     false,
     1,
     5,
     false,
     false,
     false,
     RECOVERY_RESTORED,
     "newest",
     "newest",
     {}},
    {"NewestEvenIfNamedFirst",
     false,
     5,
     1,
     false,
     false,
     false,
     RECOVERY_RESTORED,
     "older",
     "older",
     {}},
    {"WholeOneBesideAHalfWrittenOne",
     false,
     5,
     -1,
     true,
     false,
     false,
     RECOVERY_RESTORED,
     "newest",
     "newest",
     {}},
    {"HalfWrittenNotUsed", false, -1, -1, true, false, false, RECOVERY_ONLY_BROKEN, "half", "", {}},
    {"UnsealedNotUsed",
     false,
     -1,
     -1,
     false,
     true,
     false,
     RECOVERY_ONLY_BROKEN,
     "unsealed",
     "",
     {}},
    {"NothingLeft", false, -1, -1, false, false, false, RECOVERY_NONE, "", "", {}},
    {"HeldOneIsKept",
     false,
     1,
     -1,
     false,
     false,
     true,
     RECOVERY_MOVE_FAILED,
     "newest",
     "",
     {"newest"}},
};

class SettingsLeftovers : public ::testing::TestWithParam<LeftoverCase> {
  protected:
    void SetUp() override {
        m_saved = g_settingsFileCalls;
        g_settingsFileCalls.pMoveFileExW = MaybeHeldMoveFileExW;
    }
    void TearDown() override {
        g_bMoveHeld = false;
        g_settingsFileCalls = m_saved;
    }
    SettingsFileCalls m_saved;
    CTempCurrentDir m_dir;
};

TEST_P(SettingsLeftovers, MissingFileIsRestoredFromTheNewestWholeOne) {
    const LeftoverCase& c = GetParam();
    HANDLE hGone = nullptr;
    const DWORD dwGone = StartProcess(true, &hGone);
    ASSERT_NE(dwGone, 0u);
    const std::string newest = "[COM]\r\nCOM_NO=5\r\n", older = "[COM]\r\nCOM_NO=6\r\n";
    const std::string half = "[COM]\r\nCOM_NO=7\r\n[WORD]\r\nSTOP=x\r\n";
    std::map<std::string, std::string> names; // role to file name
    if (c.bFilePresent)
        m_dir.WriteFile("dired.ini", kBefore);
    if (c.nNewestAge >= 0) {
        names["newest"] = SealedName(dwGone, 2, newest);
        m_dir.WriteFile(names["newest"].c_str(), newest);
        SetWriteTime(names["newest"], c.nNewestAge);
    }
    if (c.nOlderAge >= 0) {
        names["older"] = SealedName(dwGone, 1, older);
        m_dir.WriteFile(names["older"].c_str(), older);
        SetWriteTime(names["older"], c.nOlderAge);
    }
    if (c.bHalfWritten) {
        // Sealed for the whole text, cut after its first line; written
        // last of all.
        names["half"] = SealedName(dwGone, 3, half);
        m_dir.WriteFile(names["half"].c_str(), half.substr(0, 7));
    }
    if (c.bUnsealed) {
        names["unsealed"] = "dired.ini." + std::to_string(dwGone) + "-4.ngauge-tmp";
        m_dir.WriteFile(names["unsealed"].c_str(), newest);
    }
    g_bMoveHeld = c.bMoveHeld;

    std::wstring leftover;
    EXPECT_EQ(RecoverSettingsFile(".\\dired.ini", SettingsPath(), &leftover), c.recovery);
    EXPECT_EQ(FromWide(leftover), names[c.pszLeftover]);
    const std::map<std::string, std::string> contents = {
        {"before", kBefore}, {"newest", newest}, {"older", older}};
    bool bExists = false;
    const std::string after = m_dir.ReadFile("dired.ini", &bExists);
    EXPECT_EQ(bExists, *c.pszAfter != '\0');
    if (*c.pszAfter) {
        EXPECT_EQ(after, contents.at(c.pszAfter));
    }

    // And the start's clean-up after it: only a whole copy that could not
    // be put in place stays.
    RemoveStaleTempFiles(".\\dired.ini", SettingsPath());
    Names expected;
    for (const std::string& role : c.kept)
        expected.push_back(names[role]);
    if (bExists)
        expected.push_back("dired.ini");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NamesIn(m_dir.Path()), expected);
    for (const std::string& name : NamesIn(m_dir.Path()))
        DeleteFileA(name.c_str());
}

INSTANTIATE_TEST_SUITE_P(Folders, SettingsLeftovers, ::testing::ValuesIn(kLeftoverCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A save that finds the file missing, with the new content of a save that
// could not finish beside it, builds on that content, not on nothing.
TEST(SettingsFile, ASaveAfterAnUnfinishedOneBuildsOnItsContent) {
    CTempCurrentDir dir;
    dir.WriteFile("dired.ini", kBefore);
    const SettingsFileCalls saved = g_settingsFileCalls;
    g_settingsFileCalls.pReplaceFileW = FaultyReplaceFileW;
    g_settingsFileCalls.pMoveFileExW = MaybeHeldMoveFileExW;
    g_replaceFault = REPLACE_1176;
    g_cReplaceFailuresLeft = 1;
    g_bMoveHeld = true;
    EXPECT_FALSE(StoreSeven());
    g_bMoveHeld = false;
    EXPECT_TRUE(WriteProfileValueInPlace("CONTROL", "STOP", "5", ".\\dired.ini"));
    g_settingsFileCalls = saved;
    EXPECT_EQ(dir.ReadFile("dired.ini"), std::string(kAfter) + "[CONTROL]\r\nSTOP=5\r\n");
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

// Two claims on one file, by any of its names, in the Windows trees: the
// second is refused and names the owner; a file in another folder is free;
// once the owner lets go (as when it ends), the file can be claimed again.
TEST(SettingsFile, OneClaimPerFileUntilItsOwnerLetsGo) {
    CTempCurrentDir dir;
    dir.WriteFile("dired.ini", kBefore);
    ASSERT_TRUE(CreateDirectoryA("other", nullptr));
    dir.WriteFile("other\\dired.ini", kBefore);
    {
        CSettingsOwner first;
        ASSERT_TRUE(first.Claim(".\\dired.ini"));
        EXPECT_EQ(first.OwnerProcessId(), GetCurrentProcessId());
        for (const char* pszName : {".\\dired.ini", "DIRED.INI", "other\\..\\Dired.ini"}) {
            CSettingsOwner second;
            EXPECT_FALSE(second.Claim(pszName)) << pszName;
            EXPECT_EQ(second.OwnerProcessId(), GetCurrentProcessId()) << pszName;
        }
        CSettingsOwner elsewhere;
        EXPECT_TRUE(elsewhere.Claim("other\\dired.ini"));
    }
    CSettingsOwner again;
    EXPECT_TRUE(again.Claim("dired.ini"));
    EXPECT_EQ(again.OwnerProcessId(), GetCurrentProcessId());
    DeleteFileA("other\\dired.ini");
    RemoveDirectoryA("other");
}

} // namespace
