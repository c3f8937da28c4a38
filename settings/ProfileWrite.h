// Writing one value of the settings file so that every other byte of the
// file stays as the user left it, and so that at no moment is the file
// anything but the old one or the new one.
#pragma once

#include <windows.h>

#include <string>

#include "settings/SettingsFile.h" // the file calls a test may make fail, kMaxSettingsFileSize
#include "settings/SettingsSnapshot.h"

// Stands in for WritePrivateProfileStringA(pszSection, pszKey, pszValue,
// pszFile) with a non-null key and value.  The value is set in the file's
// bytes (settings/ProfileEdit.h), in the file's own encoding and line ends;
// the new content is read back the way the program reads that file (a
// snapshot of it, settings/SettingsSnapshot.h), goes to a fresh temporary
// file beside the file (settings/SettingsFile.h), and only then takes the
// old file's place in one step, with ReplaceFileW, which keeps its attributes, owner and
// permissions.  Where `pszFile` is a symbolic link, its target is what is
// read and replaced: the link stays.  Where an ANSI file's reader would
// not see the value so (it parses some odd file otherwise than the edit
// does), the platform's writer does the job instead, on the temporary
// copy; a UTF file is never handed to the platform's writer, which does
// not keep its text.  With no file yet, one is made the same way, through
// a temporary file renamed to the file's name.
//
// The value goes in as text: ANSI bytes become UTF-8 or UTF-16 in a UTF
// file.  A store whose new bytes would read in another encoding than the
// file's (settings/TextEncoding.h) is refused, so that no file ever holds
// one encoding's bytes among another's.  While the file or the fresh
// temporary file is held for a moment by another program (a virus
// scanner, an indexer), each step waits up to two seconds.
//
// Returns TRUE when the value was stored.  On FALSE the file is as it was,
// no temporary file is left, and GetLastError() tells why (but for
// ERROR_UNABLE_TO_MOVE_REPLACEMENT):
//   kErrorSettingsInWindowsFolder  the file lies in the Windows folder
//                             (settings/SettingsFolder.h): nothing is
//                             stored there, nor opened
//   ERROR_FILE_READ_ONLY      the file has the read-only attribute; seen
//                             before anything is written, and never
//                             overridden
//   ERROR_SHARING_VIOLATION,  another program holds the file (after
//   ERROR_LOCK_VIOLATION      trying again for a second)
//   ERROR_FILE_TOO_LARGE      larger than kMaxSettingsFileSize: never
//                             rewritten
//   ERROR_INVALID_DATA        the value would not read back as written,
//                             or the file would read in another encoding
//   ERROR_UNABLE_TO_MOVE_REPLACEMENT  the old file had gone when the new
//                             one could not take its name (held the whole
//                             time): the new content waits, whole, under
//                             its sealed temporary name, and the next save
//                             or start puts it in place
//   ERROR_NO_UNICODE_TRANSLATION  (several values) a value the file's
//                             encoding has no form of
//   anything else             as the system gave it: ERROR_DISK_FULL,
//                             ERROR_ACCESS_DENIED (a folder under the name,
//                             no permission), ERROR_ALREADY_EXISTS (a file
//                             made under the name while a new one was
//                             being written), ...
//
// When `pVerified` is given, a store that succeeded leaves there the
// snapshot of the new file it was checked with, which the caller uses
// rather than reading the file again.
BOOL WriteProfileValueInPlace(const char* pszSection, const char* pszKey, const char* pszValue,
                              const char* pszFile, CSettingsSnapshot* pVerified = nullptr);

// One value of several stored together: section and key in ASCII, the
// value as text (UTF-16), without line ends.
struct ProfileSetting {
    const char* pszSection;
    const char* pszKey;
    std::wstring value;
};

// Stores all `cSettings` values in one replacement of the file, in the way
// WriteProfileValueInPlace stores one: each value in the file's own
// encoding (the ANSI code page for a file in it, UTF-8 or UTF-16 for a UTF
// file), every other byte kept, everything read back as the program reads
// that file before the new file takes the old one's place.  With no file
// yet, one is made in the ANSI code page, in the same way (through a
// temporary file): a failure leaves no file behind.  A value the ANSI code
// page has no form of cannot go into an ANSI file: FALSE then.  Returns
// TRUE when every value was stored; on FALSE the file is as it was, with
// the reasons of WriteProfileValueInPlace in GetLastError().
BOOL WriteProfileValuesInPlace(const ProfileSetting* pSettings, size_t cSettings,
                               const char* pszFile, CSettingsSnapshot* pVerified = nullptr);

// The name of the lock that lets the saves of the file at full path `path`
// go one at a time, in every thread and copy of the program.
std::wstring SaveLockName(const std::wstring& path);

// Start-up's rescue of a settings file a save left missing: under the
// lock of the saves (so that no save of any copy is half-way), the newest
// whole temporary file takes the file's name (settings/SettingsFile.h,
// RestoreFromLeftover, which says what is returned).  To be called before
// RemoveStaleTempFiles, which then keeps whatever whole copy could not be
// put in place.  `target` is the file's path as ResolveSettingsPath gave
// it for `pszFile`: start-up resolves the name once for the rescue and the
// clean-up both.
SettingsRecovery RecoverSettingsFile(const char* pszFile, const std::wstring& target,
                                     std::wstring* pLeftover);
