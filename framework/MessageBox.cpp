// The program's message box.
#include "framework/MessageBox.h"

#include <string>

#include "framework/WinApp.h"

int AfxMessageBox(UINT nIDPrompt, UINT nType) {
    return AfxMessageBox(AfxLoadString(nIDPrompt).c_str(), nType);
}

int AfxMessageBox(const WCHAR* pszText, UINT nType) {
    std::wstring strTitle = AfxGetAppName();
    if ((nType & MB_ICONMASK) == 0)
        nType |= MB_ICONEXCLAMATION;
    // Owned by the main window, so that the box is modal to it (the window
    // may still be hidden, as when the box comes up during the dialog's
    // initialisation).
    return MessageBoxW(AfxGetMainHwnd(), pszText, strTitle.c_str(), nType);
}

std::wstring AfxFormatString2(UINT nID, const WCHAR* psz1, const WCHAR* psz2) {
    // Replaced by hand, not by FormatMessage: its other escapes (%n, %0,
    // %!...!) and its way with line ends have no place in these texts.
    const std::wstring strFormat = AfxLoadString(nID);
    const WCHAR* const apszArgs[2] = {psz1 ? psz1 : L"", psz2 ? psz2 : L""};
    std::wstring out;
    for (size_t i = 0; i < strFormat.size(); i++) {
        if (strFormat[i] == L'%' && i + 1 < strFormat.size() &&
            (strFormat[i + 1] == L'1' || strFormat[i + 1] == L'2')) {
            out += apszArgs[strFormat[i + 1] - L'1'];
            i++;
        } else {
            out += strFormat[i];
        }
    }
    return out;
}

std::wstring AfxSystemErrorText(DWORD dwError) {
    if (dwError == ERROR_SUCCESS)
        return std::wstring();
    WCHAR* pszOut = nullptr;
    DWORD c = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, dwError, 0, reinterpret_cast<LPWSTR>(&pszOut), 0, nullptr);
    std::wstring out = c && pszOut ? std::wstring(pszOut, c) : std::wstring();
    LocalFree(pszOut);
    // The system's texts end in a line end, some have one inside.
    for (WCHAR& ch : out) {
        if (ch == L'\r' || ch == L'\n')
            ch = L' ';
    }
    while (!out.empty() && out.back() == L' ')
        out.pop_back();
    return out;
}
