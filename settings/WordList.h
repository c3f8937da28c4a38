// Keyword lists: the words of one command, split from a comma-separated
// settings value.
//
// A list is a `new`-allocated array of `new`-allocated NUL-terminated byte
// strings in the ANSI code page, ended by a null pointer.  Nothing here
// depends on the platform; settings/Settings.cpp feeds it from dired.ini.
#pragma once

// Splits `pszValue` at every comma byte (0x2C) into a new list of one word
// more than there are commas.  Words are kept exactly as they stand: no
// trimming, and empty words (from adjacent, leading or trailing commas, or
// an empty value) are kept too.  A comma byte never occurs inside a
// Shift_JIS double-byte character, so no character is ever cut.
char** SplitWordList(const char* pszValue);

// Frees every word of the list and then the list itself.  A null list is
// accepted and does nothing.
void FreeWordList(char** ppWords);
