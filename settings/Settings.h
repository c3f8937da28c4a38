// The settings file, dired.ini in the current directory.
//
//   [COM]      COM_NO (default 1), BAUD_RATE (default 115200)
//   [WORD]     STOP, FORWARD, BACKWARD: comma-separated keywords
//   [CONTROL]  STOP, FORWARD, BACKWARD: servo angles in whole degrees
//
// A file in the ANSI code page goes through the platform's private-profile
// functions, as it always did.  A UTF-8 or UTF-16 file (as today's editors
// save it; settings/TextEncoding.h tells which) is read with the program's
// own parser under the same rules, its keywords converted to the ANSI code
// page; the platform's reader is not relied on for those, since whether it
// understands a UTF-8 mark differs between platforms.
#pragma once

#include <cstddef>
#include <string>

#include "settings/AnsiText.h" // the ANSI text every value here is in
#include "settings/WordList.h"

// The file every profile call names: the current directory's dired.ini.
extern const char kSettingsFile[];

// The default keywords of STOP, FORWARD and BACKWARD: 止, 前 and 後 in
// Shift_JIS.
extern const char kDefaultStopWord[];
extern const char kDefaultForwardWord[];
extern const char kDefaultBackwardWord[];

// Builds the keyword list of `pszKey` in section WORD (or of `pszDefault`
// when the key is missing) and stores it through `pppWords`, by the rules
// of settings/WordList.h: separators 、 and ， as well as ',', whole
// keywords within 511 bytes.  In a UTF file, a keyword that was not valid
// in the file's encoding or has no form in the ANSI code page is left out
// of the list.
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

// An integer of the file as GetPrivateProfileIntA gives it, and for a file
// in the ANSI code page by that very call.
unsigned int ReadSettingsInt(const char* pszSection, const char* pszKey, int nDefault);

// Start-up's first look at the file, before any of its reads.  Another
// program may hold dired.ini for a moment (an editor or a sync tool saving
// it, a virus scanner): this tries again for up to kSettingsHeldWaitMs.
// Until EndSettingsRead, every read gives the same answer: the file's,
// held open by this program so that nobody can lock it half-way through,
// or, when it stayed held, the defaults, for every key alike.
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
