// How often the program opens dired.ini: at start-up, at the settings
// dialog's opening and at one 保存, counted through the settings file calls
// (settings/SettingsFile.h, g_settingsFileCalls) that every opening of the
// file goes through, as the lifecycle test counts them.
//
// Start-up is the program's own: the claim on the file (as NGaugeApp does
// it), then the real main dialog with the real controller, modally on this
// thread, counted up to the first message posted after OnInitDialog.  The
// settings dialog's two steps are the calls it makes itself: one snapshot
// for every field at its opening; at 保存, one to compare with, the store
// of one changed angle, and the controller given what the store checked.
//
// Usage: bench_settings_opens.exe, in a folder with a dired.ini whose COM
// port is there.  Output on stdout, one line each:
//   startup N T     N openings of dired.ini, T of its temporary files
//   dialog N T
//   save N T
//   done            every step ran
//
// Not part of the program; scripts/bench builds and runs it.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "control/SettingsEditor.h"
#include "control/TrainController.h"
#include "framework/WinApp.h"
#include "servo/SerialPort.h"
#include "servo/ServoPackets.h"
#include "settings/SettingKeys.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsOwner.h"
#include "ui/NGaugeDlg.h"

namespace {

// Posted from OnInitDialog: handled once start-up's own messages are.
constexpr UINT kMeasureMessage = WM_APP + 1;

// The openings since the last Reset, by what was opened.  Only this
// thread opens the file while they are counted.
struct OpenCounts {
    int cFile = 0; // dired.ini itself
    int cTemp = 0; // dired.ini.<...>.ngauge-tmp
};
OpenCounts g_counts;
decltype(SettingsFileCalls::pCreateFileW) g_pRealCreateFileW = nullptr;

bool EndsWith(const std::wstring& text, const wchar_t* pszEnd) {
    const size_t c = wcslen(pszEnd);
    return text.size() >= c && _wcsicmp(text.c_str() + text.size() - c, pszEnd) == 0;
}

HANDLE WINAPI CountingCreateFileW(LPCWSTR pszName, DWORD dwAccess, DWORD dwShare,
                                  LPSECURITY_ATTRIBUTES pSecurity, DWORD dwDisposition,
                                  DWORD dwFlags, HANDLE hTemplate) {
    const std::wstring name = pszName;
    const std::wstring leaf = name.substr(name.find_last_of(L"\\/") + 1);
    if (_wcsicmp(leaf.c_str(), L"dired.ini") == 0)
        g_counts.cFile++;
    else if (_wcsnicmp(leaf.c_str(), L"dired.ini.", 10) == 0 && EndsWith(leaf, L".ngauge-tmp"))
        g_counts.cTemp++;
    return g_pRealCreateFileW(pszName, dwAccess, dwShare, pSecurity, dwDisposition, dwFlags,
                              hTemplate);
}

void Print(const char* pszStep, const OpenCounts& counts) {
    std::printf("%s %d %d\n", pszStep, counts.cFile, counts.cTemp);
}

class CCountingDlg : public CNGaugeDlg {
  public:
    explicit CCountingDlg(const std::wstring* pSettingsPath) : CNGaugeDlg(pSettingsPath) {}

    BOOL OnInitDialog() override {
        BOOL bFocus = CNGaugeDlg::OnInitDialog();
        if (g_hComm == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "bench_settings_opens: the port did not open\n");
            EndDialog(IDABORT);
            return bFocus;
        }
        PostMessageW(m_hWnd, kMeasureMessage, 0, 0);
        return bFocus;
    }

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        if (message != kMeasureMessage)
            return CNGaugeDlg::OnWndMsg(message, wParam, lParam, pResult);
        *pResult = 0;
        Print("startup", g_counts);
        m_bDone = OpenDialog() && Save();
        EndDialog(IDOK);
        return TRUE;
    }

    bool m_bDone = false;

  private:
    // The settings dialog's opening: one snapshot, which every field (and
    // here every key) is read from.
    bool OpenDialog() {
        g_counts = OpenCounts();
        const CSettingsSnapshot settings = TakeSettingsSnapshot();
        for (const SettingKey& key : kSettingKeys)
            ReadSettingText(settings, key);
        Print("dialog", g_counts);
        return true;
    }

    // 保存 with FORWARD's angle changed.
    bool Save() {
        g_counts = OpenCounts();
        CSettingsSnapshot settings = TakeSettingsSnapshot();
        const SettingKey* keys[] = {&AngleSettingOf(CMD_FORWARD)};
        const std::wstring texts[] = {L"45"};
        DWORD dwError = ERROR_SUCCESS;
        if (!WriteSettingTexts(keys, texts, 1, &dwError, &settings)) {
            std::fprintf(stderr, "bench_settings_opens: the save failed (%lu)\n", dwError);
            return false;
        }
        m_pController->ReloadSettings(settings);
        Print("save", g_counts);
        // The controller took the stored angle: its packet is 45 degrees'.
        unsigned char expected[kPositionPacketSize];
        BuildPositionPacket(expected, 45);
        return std::memcmp(m_pController->m_ForwardPacket, expected, sizeof expected) == 0;
    }
};

} // namespace

int main() {
    CWinApp app(L"NGauge");
    g_pRealCreateFileW = g_settingsFileCalls.pCreateFileW;
    g_settingsFileCalls.pCreateFileW = CountingCreateFileW;

    // As NGaugeApp starts: the claim first, its path for the rest.
    CSettingsOwner owner;
    if (!owner.Claim(kSettingsFile)) {
        std::fprintf(stderr, "bench_settings_opens: another copy owns dired.ini\n");
        return 1;
    }
    CCountingDlg dlg(owner.ResolvedPath());
    app.m_pMainWnd = &dlg;
    const INT_PTR nResult = dlg.DoModal();
    app.m_pMainWnd = nullptr;
    if (dlg.m_bDone)
        std::printf("done\n");
    std::fflush(stdout);
    return nResult == IDOK && dlg.m_bDone ? 0 : 1;
}
