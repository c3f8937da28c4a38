// The settings dialog's decisions (control/SettingsForm.h) on the
// platform's text, and the saving of its fields into dired.ini.
#pragma once

#include <windows.h>

#include <string>

#include "control/SettingsForm.h"
// AnsiToWide, for the dialog's fields: the keyword lists the controller
// holds are ANSI text.
#include "settings/Settings.h"

// CheckKeywordValue with the ANSI code page the program reads keywords in.
KeywordReport CheckKeywords(const std::wstring& value);

// What `phrase` would select with the three keyword values as typed.  The
// phrase goes into the ANSI code page as a recognised phrase does.
PhraseVerdict JudgeTypedPhrase(const std::wstring values[3], const std::wstring& phrase);

// Writes [WORD] STOP, FORWARD, BACKWARD and [CONTROL] STOP, FORWARD,
// BACKWARD into the settings file in one replacement (settings/
// ProfileWrite.h).  TRUE when all six were stored; on FALSE the file is as
// it was.
BOOL WriteSettings(const std::wstring keywords[3], const int angles[3]);
