// A dialog's initialisation data: the entries of its combo box lists, kept
// beside the template as a resource of type 240 under the template's ID.
//
// Each entry is a WORD control ID, a WORD message, a DWORD byte count and
// that many bytes of text (ANSI code page, with its NUL); a control ID of 0
// ends the data.  The message is the 16-bit CB_ADDSTRING, 0x0403.
#pragma once

#include <windows.h>

#include <cstddef>

// The resource type of the data.
constexpr WORD kDlgInitResourceType = 240;
// CB_ADDSTRING as the data writes it (WM_USER + 3 of 16-bit Windows).
constexpr WORD kDlgInitAddString = 0x0403;

// Sends one CB_ADDSTRING per entry of `pData` to the dialog's controls, in
// order.  Data that ends inside an entry ends the filling there; entries
// with other messages are skipped.  Returns the number of strings sent.
int ExecuteDlgInitData(HWND hDlg, const void* pData, size_t cbData);

// The same for the data of template nIDTemplate in hInstance, if it has
// any (0 when not).
int ExecuteDlgInit(HWND hDlg, HINSTANCE hInstance, UINT nIDTemplate);
