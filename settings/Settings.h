// The settings file, dired.ini in the current directory, as the program
// reads it: one snapshot (settings/SettingsSnapshot.h) of its bytes, read
// once and answered by the program's own reader for every key of the table
// (settings/SettingKeys.h), whatever the file's encoding.  A file in the
// ANSI code page is turned into UTF-16 whole by the platform's conversion,
// as the platform's own profile reader turns it, and read under the same
// rules; a UTF-8 or UTF-16 file (settings/TextEncoding.h) is read from its
// bytes, its keywords converted to the ANSI code page.
#pragma once

#include <cstddef>
#include <string>

#include "settings/AnsiText.h" // the ANSI text every value here is in
#include "settings/SettingsSnapshot.h"
#include "settings/WordList.h"

// The file every profile call names: the current directory's dired.ini.
extern const char kSettingsFile[];

// The platform's ANSI code page, as a snapshot needs it.
const SettingsCodePage* AnsiSettingsCode();

// The file as it is now, read once: its bytes through the handle start-up
// holds (BeginSettingsRead), else through one opening of the file.  No
// file (or none that can be read) gives the defaults, and so does a file
// start-up found held, or one in the Windows folder, for every key alike.
CSettingsSnapshot TakeSettingsSnapshot();

// Single keys, each from a snapshot of its own (a reading of the file per
// call): for a caller that wants one value once.  The program itself
// takes one snapshot and asks it; the defaults here are ANSI text.

// The keyword list of `pszKey` in section WORD, or of `pszDefault` when
// the key is missing (CSettingsSnapshot::Words).
void LoadWordList(char*** pppWords, const char* pszKey, const char* pszDefault);

// A keyword value as the settings dialog shows it.
struct WordSetting {
    // The whole value as the file holds it (the default when the key is
    // missing), before any cut and with every keyword, also those the
    // program cannot use.
    std::wstring text;
    // The list built from it lost keywords to the 511-byte cut.
    bool bShortened = false;
};

// The list LoadWordList builds, and, when `pSetting` is given, the value
// it was built from.  The caller frees the list.
char** ReadWordSetting(const char* pszKey, const char* pszDefault, WordSetting* pSetting);

// The angle of `pszKey` in section CONTROL; 0 when missing.
int ReadControlAngle(const char* pszKey);

// The text of `pszKey` in `pszSection` in the ANSI code page, or
// `pszDefault` when the key is missing.  False, with `pOut` empty, when a
// UTF file's value has a character the ANSI code page has no form of.
bool ReadSettingsText(const char* pszSection, const char* pszKey, const char* pszDefault,
                      std::string* pOut);

// The text of `pszKey` in `pszSection` as UTF-16, or `pszDefault` (ANSI)
// when the key is missing: for a value read for its meaning rather than
// used as ANSI bytes, so that nothing of it is lost to the code page.
std::u16string ReadSettingsUnicodeText(const char* pszSection, const char* pszKey,
                                       const char* pszDefault);

// An integer of the file as GetPrivateProfileIntA gives it.
unsigned int ReadSettingsInt(const char* pszSection, const char* pszKey, int nDefault);

// Start-up's first look at the file, before any of its reads.  Another
// program may hold dired.ini for a moment (an editor or a sync tool saving
// it, a virus scanner): this tries again for up to kSettingsHeldWaitMs.
// Until EndSettingsRead, every snapshot gives the same answer: the file's,
// read through the handle this program holds so that nobody can lock it
// half-way through, or, when it stayed held, the defaults, for every key
// alike.
enum SettingsAvailability {
    SETTINGS_FILE_READY,   // there and readable
    SETTINGS_FILE_MISSING, // not there (or not a file one can open): the defaults, as always
    SETTINGS_FILE_HELD,    // held by another program the whole time: the defaults
    // in the Windows folder (settings/SettingsFolder.h): never opened, the
    // defaults, and nothing stored for as long as that holds
    SETTINGS_FILE_IN_WINDOWS_FOLDER,
};
constexpr unsigned kSettingsHeldWaitMs = 2000;
SettingsAvailability BeginSettingsRead();
void EndSettingsRead();
