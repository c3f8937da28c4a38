// ngauge-probe-hook.dll: the part of ngauge-probe that runs inside
// NGauge.exe.  Test code only; it never ships.
//
// A menu belongs to the process that made it: another process cannot read
// the main dialog's system menu, under Wine not even its item count.  The
// probe therefore sets a window-procedure hook from this DLL on the
// dialog's thread, which loads the DLL into NGauge.exe, and sends the
// dialog the message kProbeMenuMessage with a reply window as WPARAM.  The
// hook, now in the dialog's own process, reads the system menu and hands
// it back with WM_COPYDATA; the message itself goes on to the dialog,
// which does not know it and ignores it.
//
// The reply is UTF-16 text, one line per item: the command ID, the type
// flags (MFT_*), the state flags (MFS_*), the text, separated by tabs; or
// the single line "none" when the window has no system menu.
//
// The same way, kProbeEndSessionMessage has the hook end the session for
// the dialog from inside its own process: WM_QUERYENDSESSION, then
// WM_ENDSESSION (ending, a log-off), each sent on the dialog's own thread
// as the system sends them.  Unlike `wineboot --end-session`, nothing ends
// the process afterwards: it must end by itself.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

const wchar_t kProbeMenuMessage[] = L"NGaugeProbeSystemMenu";
const wchar_t kProbeEndSessionMessage[] = L"NGaugeProbeEndSession";

std::wstring MenuText(HWND hWnd) {
    HMENU hMenu = GetSystemMenu(hWnd, FALSE);
    int count = hMenu ? GetMenuItemCount(hMenu) : -1;
    if (count < 0)
        return L"none\n";
    std::wstring text;
    for (int i = 0; i < count; i++) {
        wchar_t szItem[256] = {};
        MENUITEMINFOW mii = {};
        mii.cbSize = sizeof mii;
        mii.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_STATE;
        mii.dwTypeData = szItem;
        mii.cch = 256;
        if (!GetMenuItemInfoW(hMenu, i, TRUE, &mii))
            mii.wID = mii.fType = mii.fState = 0;
        wchar_t szLine[320];
        std::swprintf(szLine, 320, L"%u\t%u\t%u\t%ls\n", mii.wID, mii.fType, mii.fState, szItem);
        text += szLine;
    }
    return text;
}

} // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    ProbeHookProc(int nCode, WPARAM wParam, LPARAM lParam) {
    static const UINT s_nMessage = RegisterWindowMessageW(kProbeMenuMessage);
    static const UINT s_nEndSession = RegisterWindowMessageW(kProbeEndSessionMessage);
    const CWPSTRUCT* pMsg = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (nCode == HC_ACTION && pMsg && pMsg->message == s_nEndSession) {
        if (SendMessageW(pMsg->hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF))
            SendMessageW(pMsg->hwnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    }
    if (nCode == HC_ACTION && pMsg && pMsg->message == s_nMessage && pMsg->wParam) {
        std::wstring text = MenuText(pMsg->hwnd);
        COPYDATASTRUCT cds = {};
        cds.dwData = s_nMessage;
        cds.cbData = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
        cds.lpData = const_cast<wchar_t*>(text.c_str());
        DWORD_PTR result = 0;
        SendMessageTimeoutW(reinterpret_cast<HWND>(pMsg->wParam), WM_COPYDATA,
                            reinterpret_cast<WPARAM>(pMsg->hwnd), reinterpret_cast<LPARAM>(&cds),
                            SMTO_ABORTIFHUNG, 2000, &result);
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}
