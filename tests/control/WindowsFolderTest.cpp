// The controller started in the Windows folder or in System32, as Task
// Scheduler or a launcher may start the program: one box at start-up names
// the folder and says how to start in the right one; the defaults are used
// whatever dired.ini lies there; a port change moves the servo, stores
// nothing and says nothing more; the settings dialog's 保存 is told why it
// stored nothing.
#include "control/TrainController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/SettingsEditor.h"
#include "settings/SettingsFolder.h"
#include "tests/testbed/ControllerFixture.h"
#include "tests/testbed/ServoWire.h"

namespace {

std::string Upper(std::string s) {
    CharUpperBuffA(&s[0], static_cast<DWORD>(s.size()));
    return s;
}

// The names in `folder` that start with "dired.ini": the file itself, and
// any temporary file of ours beside it.
std::vector<std::string> OurNames(const std::string& folder) {
    std::vector<std::string> ours;
    for (const std::string& name : NamesIn(folder))
        if (Upper(name).rfind("DIRED.INI", 0) == 0)
            ours.push_back(name);
    return ours;
}

std::string ReadAll(const std::string& path, bool* pbExists) {
    std::string bytes;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    *pbExists = h != INVALID_HANDLE_VALUE;
    if (!*pbExists)
        return bytes;
    char buf[4096];
    DWORD cb = 0;
    while (ReadFile(h, buf, sizeof buf, &cb, nullptr) && cb > 0)
        bytes.append(buf, cb);
    CloseHandle(h);
    return bytes;
}

// A dired.ini that would move everything, were it read: COM2, STOP at 15.
const char kPlanted[] = "[COM]\r\nCOM_NO=2\r\n[CONTROL]\r\nSTOP=15\r\n";

enum WhichFolder { WINDOWS_FOLDER, SYSTEM_FOLDER };

std::string FolderOf(WhichFolder which) {
    char sz[MAX_PATH] = {};
    if (which == WINDOWS_FOLDER)
        GetWindowsDirectoryA(sz, MAX_PATH);
    else
        GetSystemDirectoryA(sz, MAX_PATH);
    return sz;
}

class WindowsFolderStart : public ControllerFixture,
                           public ::testing::WithParamInterface<WhichFolder> {
  protected:
    void SetUp() override {
        m_folder = FolderOf(GetParam());
        m_file = m_folder + "\\dired.ini";
        // One case with a file there to ignore, one without.
        m_bPlant = GetParam() == WINDOWS_FOLDER;
        if (m_bPlant) {
            HANDLE h = CreateFileA(m_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(h, INVALID_HANDLE_VALUE) << m_file;
            DWORD cb = 0;
            WriteFile(h, kPlanted, sizeof kPlanted - 1, &cb, nullptr);
            CloseHandle(h);
        }
        m_before = OurNames(m_folder);
        ASSERT_TRUE(SetCurrentDirectoryA(m_folder.c_str())) << m_folder;
    }
    void TearDown() override {
        ControllerFixture::TearDown();
        SetCurrentDirectoryA(m_dir.Path().c_str());
        if (m_bPlant)
            DeleteFileA(m_file.c_str());
    }
    std::string m_folder, m_file;
    bool m_bPlant = false;
    std::vector<std::string> m_before;
};

TEST_P(WindowsFolderStart, SaysSoOnceUsesTheDefaultsAndStoresNothing) {
    ASSERT_TRUE(m_hub.Map(1));
    ASSERT_TRUE(m_hub.Map(2));
    ASSERT_TRUE(m_hub.Map(3));
    CMessageBoxWatcher watcher;
    EXPECT_TRUE(Start());
    std::vector<std::wstring> texts = watcher.Texts();
    ASSERT_EQ(texts.size(), 1u);
    // It names the folder, and where the right one is set.
    EXPECT_NE(texts[0].find(L"\xFF08" + FromUtf8(m_folder) + L"\xFF09"), std::wstring::npos)
        << m_folder; // （folder）
    EXPECT_NE(texts[0].find(FromUtf8("「作業フォルダー」")), std::wstring::npos);
    EXPECT_NE(texts[0].find(FromUtf8("NGauge.exe のあるフォルダー")), std::wstring::npos);

    // The defaults: COM1, STOP at 0; the planted COM2 hears nothing.
    EXPECT_EQ(HexBytes(m_hub.Wait(1, 19)), JoinHex({TorqueOnHex(), PositionHex(0)}));
    EXPECT_EQ(HexOf(m_pController->m_StopPacket, kPositionPacketSize), PositionHex(0));

    // A port change moves the servo, with no further box.
    EXPECT_TRUE(m_pController->ChangePort(3));
    const std::string old = JoinHex({PositionHex(0), TorqueOffHex()});
    EXPECT_EQ(Got(m_hub, 1, old), old);
    EXPECT_EQ(HexBytes(m_hub.Wait(3, 19)), JoinHex({TorqueOnHex(), PositionHex(0)}));
    EXPECT_EQ(m_dialog.m_window.Selection(), 3);
    EXPECT_EQ(HexBytes(m_hub.Settle(2)), "");

    // The settings dialog's 保存 is told why nothing was stored.
    const std::wstring message = WriteFailureMessage(kErrorSettingsInWindowsFolder);
    EXPECT_NE(message.find(FromUtf8(m_folder)), std::wstring::npos);

    Stop();
    EXPECT_EQ(watcher.Texts().size(), 1u) << "one box, at start-up";
    bool bExists = false;
    const std::string bytes = ReadAll(m_file, &bExists);
    EXPECT_EQ(bExists, m_bPlant);
    if (m_bPlant) {
        EXPECT_EQ(bytes, kPlanted);
    }
    EXPECT_EQ(OurNames(m_folder), m_before);
}

INSTANTIATE_TEST_SUITE_P(Folders, WindowsFolderStart,
                         ::testing::Values(WINDOWS_FOLDER, SYSTEM_FOLDER), [](const auto& info) {
                             return info.param == WINDOWS_FOLDER ? "Windows" : "System32";
                         });

} // namespace
