// The Windows folder is nobody's settings folder.
//
// Task Scheduler and some launchers start a program in System32; under
// Wine, a folder that cannot be entered sends it to the Windows folder.
// A dired.ini there would belong to every program started that way: a port
// chosen for one layout would turn up at the next start from somewhere
// else.  So while the settings file lies in the Windows folder or in one of
// its folders, the settings functions read nothing from it (every read
// gives its default) and store nothing there (every write fails with
// kErrorSettingsInWindowsFolder).  The program says so at start-up.
#pragma once

#include <windows.h>

#include <string>

// What a refused write leaves in GetLastError: a code of the program's own
// (bit 29 marks a code no system function gives).
constexpr DWORD kErrorSettingsInWindowsFolder = 0x20000000u | 0x0F01u;

// Whether the full path `path` is the folder `folder` or lies inside it, as
// the file system compares names: whatever their case, and only at a
// boundary between names (C:\windows2 is not inside C:\windows).  Both are
// full paths in the same form; a trailing backslash on either is allowed.
bool IsPathInFolder(const std::wstring& path, const std::wstring& folder);

// Whether the file `pszFile` names (relative names from the current
// folder) lies in the Windows folder (GetWindowsDirectoryW, and the
// system's own one, GetSystemWindowsDirectoryW) or in a folder of either,
// each compared as the system resolves it (links followed, short names
// made long).  If so, the folder the file is in, as the user would type it,
// in `*pFolder`.
BOOL IsInWindowsFolder(const char* pszFile, std::wstring* pFolder);

// The same for the settings file (kSettingsFile): whether its reads and
// writes are refused now.
BOOL SettingsFileInWindowsFolder(std::wstring* pFolder = nullptr);
