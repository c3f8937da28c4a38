// Whether the settings file lies in the Windows folder, where the program
// neither reads nor writes settings.
#include "settings/SettingsFolder.h"

#include <initializer_list>
#include <string>

#include "settings/AnsiText.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"

bool IsPathInFolder(const std::wstring& path, const std::wstring& folder) {
    std::wstring p = SettingsPathKey(path);
    std::wstring f = SettingsPathKey(folder);
    while (!p.empty() && p.back() == L'\\')
        p.pop_back();
    while (!f.empty() && f.back() == L'\\')
        f.pop_back();
    if (f.empty())
        return false;
    return p.compare(0, f.size(), f) == 0 && (p.size() == f.size() || p[f.size()] == L'\\');
}

// The folder `dir` names, as the system resolves it: links followed, short
// names long, the case of the names on disk.  Opened directly rather than
// through the writer's file calls, so that a test's double of those sees
// only the writer's own.  The full path as given where it cannot be
// opened: it is then compared as written.
static std::wstring ResolvedFolder(const std::wstring& dir) {
    HANDLE hDir = CreateFileW(dir.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (hDir == INVALID_HANDLE_VALUE)
        return dir;
    std::wstring resolved;
    BOOL bOk = GetFinalPath(hDir, &resolved);
    CloseHandle(hDir);
    return bOk ? resolved : dir;
}

// A folder the system names through `pfn` (GetWindowsDirectoryW or
// GetSystemWindowsDirectoryW); empty when it gives none.
static std::wstring SystemFolder(UINT(WINAPI* pfn)(LPWSTR, UINT)) {
    WCHAR szDir[MAX_PATH + 1] = {};
    UINT c = pfn(szDir, MAX_PATH + 1);
    if (c == 0 || c > MAX_PATH)
        return std::wstring();
    return ResolvedFolder(szDir);
}

BOOL IsInWindowsFolder(const char* pszFile, std::wstring* pFolder) {
    // The file's folder, in full: what the name means from the current
    // folder, the file itself need not exist.
    std::wstring folder, leaf;
    if (!SplitFullPath(AnsiToWide(pszFile), &folder, &leaf))
        return FALSE;
    if (folder.size() > 3 && folder.back() == L'\\')
        folder.pop_back(); // C:\windows\, but C:\ stays
    const std::wstring resolved = ResolvedFolder(folder);
    for (auto pfn : {GetWindowsDirectoryW, GetSystemWindowsDirectoryW}) {
        const std::wstring windows = SystemFolder(pfn);
        if (!windows.empty() &&
            (IsPathInFolder(resolved, windows) || IsPathInFolder(folder, windows))) {
            if (pFolder)
                *pFolder = folder;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL SettingsFileInWindowsFolder(std::wstring* pFolder) {
    return IsInWindowsFolder(kSettingsFile, pFolder);
}
