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
