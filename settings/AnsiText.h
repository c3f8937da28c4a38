// Text in the ANSI code page and back: the one place the program calls
// WideCharToMultiByte and MultiByteToWideChar.  The keyword lists, the
// names of files and a recognised phrase are ANSI text, as the program's
// interfaces have always had them; what comes in as UTF-16 (a UTF settings
// file, the settings dialog's fields, the recogniser) goes through here.
// Only the platform knows the code page; everything about UTF-8 and UTF-16
// themselves is settings/TextEncoding.h.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

// One character (its UTF-16 units) into the ANSI code page, appended to
// `pOut`; false when the code page has no exact form of it (best-fit
// look-alikes and the default '?' do not count).  What a UTF file's
// keywords go through, and what a keyword typed in the settings dialog
// must pass.  An AnsiCharConverter (settings/WordList.h).
bool CharToAnsi(const char16_t* pUnits, size_t cUnits, std::string* pOut, void* pContext);

// The same for any text: appended to `pOut`, or false (and `pOut` as it
// was) when a character has no exact form.  What a value is stored as in
// a file of the ANSI code page.
bool TextToAnsi(const char16_t* pUnits, size_t cUnits, std::string* pOut);

// Whether `byte` starts a double-byte character of the ANSI code page
// (IsDBCSLeadByte): the LeadByteTest of the voice rules.
bool IsAnsiLeadByte(unsigned char byte);

// ANSI text (a keyword list, a file name) in UTF-16.
std::wstring AnsiToWide(const std::string& text);

// The `cb` bytes at `p` in the ANSI code page as UTF-16, NULs and all: a
// file in the code page turned whole, as the platform's profile reader
// turns it before it parses.
void AnsiBytesToUtf16(const char* p, size_t cb, std::u16string* pOut);

// UTF-16 into the code page as that reader's narrow form hands a value
// out: a character without a form becomes the default character (never a
// best-fit look-alike).
void Utf16ToAnsiBytes(const std::u16string& text, std::string* pOut);

// Converts pszWide (null counts as empty) to the ANSI code page into the
// cbAnsi bytes at pszAnsi, always NUL-terminated.  Text whose ANSI form does
// not fit is cut after the last whole character that does: a double-byte
// character (or a surrogate pair) is never split, and nothing is written
// beyond the buffer.  Returns the length written, terminator excluded.
// Unlike TextToAnsi, a character without an exact form is not refused: it
// becomes the code page's default character (never a best-fit look-alike,
// which could make a keyword of it), since a phrase is matched and shown,
// never stored.
int ConvertToAnsi(const WCHAR* pszWide, char* pszAnsi, int cbAnsi);
