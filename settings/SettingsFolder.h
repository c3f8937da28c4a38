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

// Whether the settings file (kSettingsFile) lies in the Windows folder
// (IsInWindowsFolder, settings/SettingsFile.h): whether its reads and
// writes are refused now.
BOOL SettingsFileInWindowsFolder(std::wstring* pFolder = nullptr);
