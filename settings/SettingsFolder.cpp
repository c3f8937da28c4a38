// Whether the settings file lies in the Windows folder, where the program
// neither reads nor writes settings (the question for any path is
// IsInWindowsFolder, beside the other questions of where a file really is).
#include "settings/SettingsFolder.h"

#include "settings/Settings.h"
#include "settings/SettingsFile.h"

BOOL SettingsFileInWindowsFolder(std::wstring* pFolder) {
    return IsInWindowsFolder(kSettingsFile, pFolder);
}
