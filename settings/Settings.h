// The settings file, dired.ini in the current directory, read and written
// through the platform's private-profile functions.
//
//   [COM]      COM_NO (default 1), BAUD_RATE (default 115200)
//   [WORD]     STOP, FORWARD, BACKWARD: comma-separated keywords
//   [CONTROL]  STOP, FORWARD, BACKWARD: servo angles in whole degrees
#pragma once

#include "settings/WordList.h"

// The file every profile call names: the current directory's dired.ini.
extern const char kSettingsFile[];

// Builds the keyword list of `pszKey` in section WORD (or of `pszDefault`
// when the key is missing) and stores it through `pppWords`.
void LoadWordList(char*** pppWords, const char* pszKey, const char* pszDefault);

// The angle of `pszKey` in section CONTROL; 0 when missing.
int ReadControlAngle(const char* pszKey);
