// The program's user-facing messages: modal boxes with a string resource,
// captioned with the application's title.
#pragma once

#include <windows.h>

#include <string>

// Shows string resource `nIDPrompt` in a modal box (MB_ICONEXCLAMATION is
// added when `nType` names no icon) and returns the button pressed.
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK);

// The same with a text of the caller's making.
int AfxMessageBox(const WCHAR* pszText, UINT nType = MB_OK);

// String resource `nID` with every %1 and %2 replaced by the texts given (a
// null stands for an empty text); nothing else in it is touched, and the
// texts are put in as they are.
std::wstring AfxFormatString2(UINT nID, const WCHAR* psz1, const WCHAR* psz2);

// The system's own text for error `dwError` in the user's language, on one
// line; empty when the system has none, and for ERROR_SUCCESS (no reason).
std::wstring AfxSystemErrorText(DWORD dwError);
