// Why a value could not be stored in dired.ini, said the same way by every
// box that tells of it: the port change, the settings dialog's 保存 and
// the listening switch.  Each box opens with what was not stored (its
// own), then gives this one reason.
#pragma once

#include <windows.h>

#include <string>

// The reason for the writer's code `dwError` (settings/ProfileWrite.h):
//   ERROR_FILE_READ_ONLY                          the file is read-only
//   ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION another program holds it
//   ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL       its disk is full
//   kErrorSettingsInWindowsFolder                 started in the Windows
//                                                 folder, which it names
//   anything else                                 the system's own words
//                                                 and the code's number
// Empty for ERROR_SUCCESS: a writer that gave no code gives no reason.
std::wstring StoreFailureText(DWORD dwError);

// The box's text: the string `nIDWhat` (what was not stored, and what
// that means for the user), then the reason after a blank line.
std::wstring StoreFailureMessage(UINT nIDWhat, DWORD dwError);
