// The settings dialog's decisions (control/SettingsForm.h) on the
// platform's text, and its fields' road to and from dired.ini.
//
// Each field of the dialog stands for one key of the file.  The dialog
// shows what the file says when it opens, read by the rules the program
// reads by, and stores only the keys whose field the user changed, each in
// place: every other byte of the file stays, keywords the dialog cannot
// show and lines it would not write included.
#pragma once

#include <windows.h>

#include <string>

#include "control/SettingsForm.h"
// AnsiToWide, for the dialog's fields.
#include "settings/Settings.h"

// Each field edits one key of the table (settings/SettingKeys.h): the
// three commands' keywords and angles, [VOICE] MATCH and CALL.
// The values of the MATCH field.
extern const wchar_t kMatchWhole[];
extern const wchar_t kMatchAny[];

// The value of `key` as its field shows it, as `settings` holds it (or the
// file now).  For a keyword list, `pbShortened` (when given) says whether
// the list the program builds from it lost keywords to the 511-byte cut.
std::wstring ReadSettingText(const CSettingsSnapshot& settings, const SettingKey& key,
                             bool* pbShortened = nullptr);
std::wstring ReadSettingText(const SettingKey& key, bool* pbShortened = nullptr);

// Stores `cKeys` values (texts as the file should hold them) in one
// replacement of the file (settings/ProfileWrite.h): every other byte
// stays.  TRUE when all were stored, with the snapshot the writer checked
// the new file with in `*pStored` (when given); on FALSE the file is as it
// was and `*pdwError` holds the writer's reason (ERROR_FILE_READ_ONLY when
// the file is read-only).
BOOL WriteSettingTexts(const SettingKey* const* ppKeys, const std::wstring* pTexts, size_t cKeys,
                       DWORD* pdwError, CSettingsSnapshot* pStored = nullptr);

// The message for a failed save: that nothing was saved, then why
// (StoreFailureText, control/StoreFailure.h).
std::wstring WriteFailureMessage(DWORD dwError);

// For a dired.ini read as UTF-8 that holds bytes that are not UTF-8 (a
// stray byte; settings/TextEncoding.h), the sentence that names their
// lines; empty for any other file.  Of the file as `settings` holds it,
// or as it is now.  What those bytes spoil is left out
// of what the program reads: a keyword they are in, for one.
std::wstring NonUtf8Notice(const CSettingsSnapshot& settings);
std::wstring NonUtf8Notice();

// CheckKeywordValue with the ANSI code page the program reads keywords in.
KeywordReport CheckKeywords(const std::wstring& value);

// What `phrase` would select with the three keyword values as typed, under
// the [VOICE] rules as they stand in the dialog: whole phrases only when
// `bWhole`, and `callWord` (as typed; empty for none).  The phrase goes
// into the ANSI code page as a recognised phrase does.  A call word with
// no form in the ANSI code page calls no phrase (kUnmatchableCallWord), as
// in the program: no moving phrase acts, and STOP's keywords still do.
PhraseVerdict JudgeTypedPhrase(const std::wstring values[3], const std::wstring& phrase,
                               bool bWhole, const std::wstring& callWord);
