// dired.ini through the platform's private-profile functions.
#include "settings/Settings.h"

#include <windows.h>

// Relative on purpose: the file of the current directory, not the one
// beside the executable.
const char kSettingsFile[] = ".\\dired.ini";

// The profile functions cut a value to the buffer less its terminator, so
// a keyword value is at most 511 bytes.
static const DWORD kWordValueSize = 512;

void LoadWordList(char*** pppWords, const char* pszKey, const char* pszDefault) {
    // Cleared first: when the cut falls inside a double-byte character,
    // Wine stores one character less but puts the terminator at the very
    // end, leaving a byte it never wrote in the middle of the value.
    char szValue[kWordValueSize] = {};
    GetPrivateProfileStringA("WORD", pszKey, pszDefault, szValue, kWordValueSize, kSettingsFile);
    szValue[kWordValueSize - 1] = '\0';
    *pppWords = SplitWordList(szValue);
}

int ReadControlAngle(const char* pszKey) {
    // Taken as signed: angles below zero turn the servo the other way.
    return (int)GetPrivateProfileIntA("CONTROL", pszKey, 0, kSettingsFile);
}
