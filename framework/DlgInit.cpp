// Filling a dialog's combo box lists from its initialisation data.
#include "framework/DlgInit.h"

#include <cstring>
#include <string>

int ExecuteDlgInitData(HWND hDlg, const void* pData, size_t cbData) {
    const unsigned char* p = static_cast<const unsigned char*>(pData);
    const unsigned char* pEnd = p + cbData;
    int nSent = 0;
    // The data comes from the executable, but a damaged or hand-written
    // resource must not make us read past its end: every field is checked
    // against what is left.  The fields are not aligned.
    while (pEnd - p >= 2) {
        WORD nIDC;
        std::memcpy(&nIDC, p, 2);
        p += 2;
        if (nIDC == 0)
            break;
        if (pEnd - p < 6)
            break;
        WORD nMsg;
        DWORD cbText;
        std::memcpy(&nMsg, p, 2);
        std::memcpy(&cbText, p + 2, 4);
        p += 6;
        if (cbText > static_cast<size_t>(pEnd - p))
            break;
        const char* pszText = reinterpret_cast<const char*>(p);
        p += cbText;
        if (nMsg != kDlgInitAddString)
            continue;
        // The count includes the NUL; a text without one ends at the count.
        std::string text(pszText, strnlen(pszText, cbText));
        SendDlgItemMessageA(hDlg, nIDC, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        nSent++;
    }
    return nSent;
}

int ExecuteDlgInit(HWND hDlg, HINSTANCE hInstance, UINT nIDTemplate) {
    HRSRC hRes = FindResourceW(hInstance, MAKEINTRESOURCEW(nIDTemplate),
                               MAKEINTRESOURCEW(kDlgInitResourceType));
    if (!hRes)
        return 0;
    HGLOBAL hData = LoadResource(hInstance, hRes);
    const void* pData = hData ? LockResource(hData) : nullptr;
    if (!pData)
        return 0;
    return ExecuteDlgInitData(hDlg, pData, SizeofResource(hInstance, hRes));
}
