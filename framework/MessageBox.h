// The program's one user-facing message: a modal box with a string resource,
// captioned with the application's title.
#pragma once

#include <windows.h>

// Shows string resource `nIDPrompt` in a modal box (MB_ICONEXCLAMATION is
// added when `nType` names no icon) and returns the button pressed.
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK);
