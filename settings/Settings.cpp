// dired.ini read once into a snapshot, start-up's hold on it, and the
// platform's code page as the snapshot's reader needs it.
#include "settings/Settings.h"

#include <windows.h>

#include <cassert>
#include <cstring>
#include <string>

#include "settings/AnsiText.h"
#include "settings/ProfileEdit.h"
#include "settings/SettingsFile.h"
#include "settings/TextEncoding.h"

// Relative on purpose: the file of the current directory, not the one
// beside the executable.
const char kSettingsFile[] = ".\\dired.ini";

// Between BeginSettingsRead and EndSettingsRead: the program's own handle
// on the file, or the word that the file stayed held and every read gives
// its default.
static HANDLE g_hStartupHold = INVALID_HANDLE_VALUE;
static BOOL g_bStartupDefaults = FALSE;

static const DWORD kHeldPollMs = 50;

// Every read gives its default: start-up found the file held, or the file
// lies in the Windows folder (settings/SettingsFolder.h), which is looked
// at anew each time, as the file itself is.
static bool ReadsGiveDefaults() {
    return g_bStartupDefaults || IsInWindowsFolder(kSettingsFile, nullptr);
}

SettingsAvailability BeginSettingsRead() {
    assert(g_hStartupHold == INVALID_HANDLE_VALUE && !g_bStartupDefaults);
    // Not even opened there: a file in the Windows folder is nobody's.
    if (IsInWindowsFolder(kSettingsFile, nullptr))
        return SETTINGS_FILE_IN_WINDOWS_FOLDER;
    const std::wstring name = AnsiToWide(kSettingsFile);
    const DWORD dwStart = GetTickCount();
    for (;;) {
        // Read access and every sharing: the profile functions, editors
        // and the program's own writer go on as ever, but nobody can open
        // the file for himself alone while the handle is open.
        HANDLE hFile = g_settingsFileCalls.pCreateFileW(
            name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, 0, nullptr);
        if (hFile != INVALID_HANDLE_VALUE) {
            g_hStartupHold = hFile;
            return SETTINGS_FILE_READY;
        }
        const DWORD dwError = GetLastError();
        if (dwError != ERROR_SHARING_VIOLATION && dwError != ERROR_LOCK_VIOLATION)
            return SETTINGS_FILE_MISSING;
        if (GetTickCount() - dwStart >= kSettingsHeldWaitMs) {
            g_bStartupDefaults = TRUE;
            return SETTINGS_FILE_HELD;
        }
        Sleep(kHeldPollMs);
    }
}

void EndSettingsRead() {
    if (g_hStartupHold != INVALID_HANDLE_VALUE)
        g_settingsFileCalls.pCloseHandle(g_hStartupHold);
    g_hStartupHold = INVALID_HANDLE_VALUE;
    g_bStartupDefaults = FALSE;
}

// The separators of keywords as the ANSI code page spells them, asked of
// the platform once: 、 and ， are 81 41 and 81 43 in Shift_JIS, other
// bytes in another code page, and absent from a code page without them.
static const WordSyntax* AnsiWordSyntax() {
    static std::string s_separators[2];
    static WordSyntax s_syntax = {IsAnsiLeadByte, {nullptr, nullptr}};
    static bool s_bMade = false;
    if (!s_bMade) {
        static const char16_t kWide[2] = {u'\u3001', u'\uFF0C'};
        for (int i = 0; i < 2; i++) {
            if (TextToAnsi(&kWide[i], 1, &s_separators[i]))
                s_syntax.apszWideSeparators[i] = s_separators[i].c_str();
        }
        s_bMade = true;
    }
    return &s_syntax;
}

const SettingsCodePage* AnsiSettingsCode() {
    static SettingsCodePage s_code = {AnsiBytesToUtf16, Utf16ToAnsiBytes, CharToAnsi, nullptr};
    if (!s_code.pSyntax)
        s_code.pSyntax = AnsiWordSyntax();
    return &s_code;
}

CSettingsSnapshot TakeSettingsSnapshot() {
    CSettingsSnapshot snapshot(AnsiSettingsCode());
    if (ReadsGiveDefaults())
        return snapshot;
    std::string bytes;
    // Through start-up's own handle when it holds one: the file it checked
    // is the file read, and nobody's lock can come between.
    const BOOL bRead = g_hStartupHold != INVALID_HANDLE_VALUE
                           ? ReadOpenProfileFile(g_hStartupHold, &bytes)
                           : ReadProfileFile(kSettingsFile, &bytes);
    if (bRead)
        snapshot.TakeFile(bytes.data(), bytes.size());
    return snapshot;
}
