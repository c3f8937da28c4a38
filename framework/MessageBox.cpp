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
    const std::wstring strFormat = AfxLoadString(nID);
    // The argument array FormatMessage takes is of pointer-sized values.
    DWORD_PTR aArgs[2] = {reinterpret_cast<DWORD_PTR>(psz1 ? psz1 : L""),
                          reinterpret_cast<DWORD_PTR>(psz2 ? psz2 : L"")};
    WCHAR* pszOut = nullptr;
    DWORD c = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                 FORMAT_MESSAGE_ARGUMENT_ARRAY,
                             strFormat.c_str(), 0, 0, reinterpret_cast<LPWSTR>(&pszOut), 0,
                             reinterpret_cast<va_list*>(aArgs));
    std::wstring out = c && pszOut ? std::wstring(pszOut, c) : strFormat;
    LocalFree(pszOut);
    return out;
}

std::wstring AfxSystemErrorText(DWORD dwError) {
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
