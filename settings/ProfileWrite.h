// Writing one value of the settings file so that every other byte of the
// file stays as the user left it.
#pragma once

#include <windows.h>

// The largest settings file that is edited: real ones are a few kilobytes.
// A larger one is treated as unreadable and never rewritten.
constexpr DWORD kMaxSettingsFileSize = 8u << 20;

// Stands in for WritePrivateProfileStringA(pszSection, pszKey, pszValue,
// pszFile) with a non-null key and value: the value is set in place
// (settings/ProfileEdit.h) and read back through the platform's reader.
// Where that reader would not see it so (it parses some odd file otherwise
// than the edit does), or the edit does not take the file, the file is put
// back as it was and the platform's writer does the job instead; so it does
// when there is no file yet.  A file larger than kMaxSettingsFileSize is
// left untouched.
// Returns TRUE when the value was stored.
BOOL WriteProfileValueInPlace(const char* pszSection, const char* pszKey, const char* pszValue,
                              const char* pszFile);
