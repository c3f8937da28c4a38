// The Windows folder as the settings file's folder: which paths lie in it,
// and that the settings functions read nothing from a dired.ini there and
// store nothing there, in the Windows folder itself and in System32.
#include "settings/SettingsFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/ProfileWrite.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"
#include "tests/testbed/Fixtures.h"
#include "tests/testbed/SettingsReads.h"

namespace {

struct FolderCase {
    const wchar_t* path;
    const wchar_t* folder;
    bool bInside;
};

TEST(SettingsFolder, PathsInsideAFolderAreThoseBelowItsNameWhateverTheirCase) {
    const FolderCase kCases[] = {
        {L"C:\\windows", L"C:\\windows", true},
        {L"C:\\Windows\\System32", L"C:\\windows", true},
        {L"C:\\WINDOWS\\system32\\", L"C:\\windows\\", true},
        {L"C:\\windows\\SysWOW64\\drivers", L"C:\\Windows", true},
        {L"c:\\windows", L"C:\\WINDOWS", true},
        // Only at a boundary between names.
        {L"C:\\windows2", L"C:\\windows", false},
        {L"C:\\windowsX\\y", L"C:\\windows", false},
        {L"C:\\win", L"C:\\windows", false},
        {L"D:\\windows", L"C:\\windows", false},
        {L"C:\\NGauge", L"C:\\windows", false},
        {L"C:\\", L"C:\\windows", false},
        {L"C:\\windows", L"", false},
    };
    for (const FolderCase& c : kCases)
        EXPECT_EQ(IsPathInFolder(c.path, c.folder), c.bInside)
            << testing::PrintToString(std::wstring(c.path)) << " in "
            << testing::PrintToString(std::wstring(c.folder));
}

std::string WindowsFolder() {
    char sz[MAX_PATH] = {};
    GetWindowsDirectoryA(sz, MAX_PATH);
    return sz;
}

std::string SystemFolder() {
    char sz[MAX_PATH] = {};
    GetSystemDirectoryA(sz, MAX_PATH);
    return sz;
}

std::string Upper(std::string s) {
    CharUpperBuffA(&s[0], static_cast<DWORD>(s.size()));
    return s;
}

TEST(SettingsFolder, FilesInTheWindowsFolderAndItsFoldersAreFoundThere) {
    CTempCurrentDir dir;
    struct Case {
        std::string file;
        bool bInside;
        std::string folder; // as reported
    };
    const std::vector<Case> kCases = {
        {".\\dired.ini", false, ""},
        {dir.Path() + "\\dired.ini", false, ""},
        {WindowsFolder() + "\\dired.ini", true, WindowsFolder()},
        {SystemFolder() + "\\dired.ini", true, SystemFolder()},
        {Upper(SystemFolder()) + "\\dired.ini", true, Upper(SystemFolder())},
        {WindowsFolder() + "\\Temp\\none\\dired.ini", true, WindowsFolder() + "\\Temp\\none"},
        // Written inside, but not there once resolved.
        {WindowsFolder() + "\\..\\NGauge\\dired.ini", false, ""},
        {WindowsFolder() + "2\\dired.ini", false, ""},
    };
    for (const Case& c : kCases) {
        std::wstring folder = L"untouched";
        EXPECT_EQ(IsInWindowsFolder(c.file.c_str(), &folder), c.bInside) << c.file;
        EXPECT_EQ(folder, c.bInside ? FromUtf8(c.folder) : L"untouched") << c.file;
    }
    EXPECT_FALSE(SettingsFileInWindowsFolder());
}

// The current folder made the Windows folder or System32 for one test, and
// the dired.ini it plants there removed again, whatever the test did.
class CWindowsFolderScope {
  public:
    explicit CWindowsFolderScope(const std::string& folder) : m_folder(folder) {
        char sz[MAX_PATH] = {};
        GetCurrentDirectoryA(MAX_PATH, sz);
        m_old = sz;
        EXPECT_TRUE(SetCurrentDirectoryA(folder.c_str())) << folder;
    }
    ~CWindowsFolderScope() {
        SetCurrentDirectoryA(m_old.c_str());
        if (m_bPlanted)
            DeleteFileA(File().c_str());
    }
    std::string File() const { return m_folder + "\\dired.ini"; }
    void Plant(const std::string& bytes) {
        m_bPlanted = true;
        HANDLE h = CreateFileA(File().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << File();
        DWORD cb = 0;
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &cb, nullptr);
        CloseHandle(h);
    }
    // The bytes of the folder's dired.ini; `pbExists` whether there is one.
    std::string Bytes(bool* pbExists) const {
        std::string bytes;
        *pbExists = ReadProfileFile(File().c_str(), &bytes) != FALSE;
        return bytes;
    }
    // The names in the folder that start with "dired.ini" (the file and
    // any temporary file beside it).
    std::vector<std::string> OurNames() const {
        std::vector<std::string> ours;
        for (const std::string& name : NamesIn(m_folder))
            if (Upper(name).rfind("DIRED.INI", 0) == 0)
                ours.push_back(name);
        return ours;
    }

  private:
    std::string m_folder;
    std::string m_old;
    bool m_bPlanted = false;
};

const char kPlanted[] = "[COM]\r\nCOM_NO=7\r\n[CONTROL]\r\nSTOP=15\r\n[WORD]\r\nSTOP=halt\r\n";

TEST(SettingsFolder, NothingIsReadFromTheWindowsFolderNorStoredThere) {
    CTempCurrentDir dir; // the start and end of the test are somewhere else
    struct Case {
        std::string folder;
        bool bPlant; // a dired.ini there before the program looks
    };
    for (const Case& c :
         {Case{WindowsFolder(), true}, Case{SystemFolder(), false}, Case{SystemFolder(), true}}) {
        SCOPED_TRACE(c.folder + (c.bPlant ? " with a dired.ini" : " without one"));
        CWindowsFolderScope scope(c.folder);
        if (c.bPlant)
            scope.Plant(kPlanted);
        const std::vector<std::string> before = scope.OurNames();
        std::wstring folder;
        ASSERT_TRUE(SettingsFileInWindowsFolder(&folder));
        EXPECT_EQ(folder, FromUtf8(c.folder));
        if (c.bPlant) { // the file is there to be read, for any reader but ours
            ASSERT_EQ(GetPrivateProfileIntA("COM", "COM_NO", 1, kSettingsFile), 7u);
        }

        // Start-up's look finds it refused, and every read its default.
        ASSERT_EQ(BeginSettingsRead(), SETTINGS_FILE_IN_WINDOWS_FOLDER);
        EXPECT_EQ(ReadSettingsInt("COM", "COM_NO", 1), 1u);
        EXPECT_EQ(ReadControlAngle("STOP"), 0);
        std::string text;
        EXPECT_TRUE(ReadSettingsText("WORD", "STOP", "stop", &text));
        EXPECT_EQ(text, "stop");
        char** ppWords = ReadWordSetting("STOP", "stop", nullptr);
        ASSERT_NE(ppWords, nullptr);
        ASSERT_NE(ppWords[0], nullptr);
        EXPECT_STREQ(ppWords[0], "stop");
        EXPECT_EQ(ppWords[1], nullptr);
        FreeWordList(ppWords);
        EndSettingsRead();

        // Every write refused, with the reason; the file as it was, or none.
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(WriteProfileValueInPlace("COM", "COM_NO", "3", kSettingsFile));
        EXPECT_EQ(GetLastError(), kErrorSettingsInWindowsFolder);
        const ProfileSetting setting = {"CONTROL", "STOP", L"20"};
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(WriteProfileValuesInPlace(&setting, 1, kSettingsFile));
        EXPECT_EQ(GetLastError(), kErrorSettingsInWindowsFolder);
        std::wstring path;
        ASSERT_TRUE(ResolveSettingsPath(kSettingsFile, &path));
        EXPECT_EQ(RemoveStaleTempFiles(kSettingsFile, path), 0);
        bool bExists = false;
        const std::string bytes = scope.Bytes(&bExists);
        EXPECT_EQ(bExists, c.bPlant);
        if (c.bPlant) {
            EXPECT_EQ(bytes, kPlanted);
        }
        EXPECT_EQ(scope.OurNames(), before);
    }
    // Back in a folder of its own, the same calls read and store again.
    EXPECT_FALSE(SettingsFileInWindowsFolder());
    EXPECT_TRUE(WriteProfileValueInPlace("COM", "COM_NO", "3", kSettingsFile));
    EXPECT_EQ(ReadSettingsInt("COM", "COM_NO", 1), 3u);
}

} // namespace
