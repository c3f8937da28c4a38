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
//
// And kProbeHoldSavesMessage stops the settings writer's next save for
// good at one moment of its replacement of the file, WPARAM saying which
// (HoldMoment), so that a test can kill the program there: the system's
// ReplaceFileW is made to jump to a stand-in of this DLL, which brings the
// files to that moment, sets the named event kProbeSaveHeldEvent and
// never returns.  The program itself is not changed.
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>

namespace {

const wchar_t kProbeMenuMessage[] = L"NGaugeProbeSystemMenu";
const wchar_t kProbeEndSessionMessage[] = L"NGaugeProbeEndSession";
const wchar_t kProbeHoldSavesMessage[] = L"NGaugeProbeHoldSaves";
const wchar_t kProbeSaveHeldEvent[] = L"NGaugeProbeSaveHeld";

// Where the save is held (the probe's "hold-saves" numbers).
enum HoldMoment {
    HOLD_BEFORE_REPLACE = 1, // the sealed temporary file whole and closed,
                             // the old file untouched
    HOLD_MOVED_ASIDE = 2,    // the old file moved aside under a name of the
                             // system's, as the replacement's first step
                             // does, the new one not yet in its place
    HOLD_AFTER_REPLACE = 3,  // the system's replacement done, the save not
                             // yet finished
};

LONG g_nHoldMoment = 0;

// ReplaceFileW's first bytes, as they were before the jump went over them.
BYTE* g_pReplaceFileW = nullptr;
BYTE g_original[16];
size_t g_cPatched = 0;

void Overwrite(BYTE* pCode, const BYTE* pBytes, size_t cBytes) {
    DWORD dwOld = 0;
    VirtualProtect(pCode, cBytes, PAGE_EXECUTE_READWRITE, &dwOld);
    std::memcpy(pCode, pBytes, cBytes);
    VirtualProtect(pCode, cBytes, dwOld, &dwOld);
    FlushInstructionCache(GetCurrentProcess(), pCode, cBytes);
}

// The moment reached: the test is told, and this thread (the save's) goes
// no further; the process ends only from outside.
[[noreturn]] void Held() {
    HANDLE hEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, kProbeSaveHeldEvent);
    if (hEvent)
        SetEvent(hEvent);
    for (;;)
        Sleep(INFINITE);
}

BOOL WINAPI HeldReplaceFileW(LPCWSTR pszReplaced, LPCWSTR pszReplacement, LPCWSTR pszBackup,
                             DWORD dwFlags, LPVOID pExclude, LPVOID pReserved) {
    if (g_nHoldMoment == HOLD_MOVED_ASIDE) {
        // As a replacement without a backup name begins: the old file moved
        // to a fresh name of GetTempFileNameW's beside it.
        std::wstring dir = pszReplaced;
        dir.erase(dir.find_last_of(L'\\') + 1);
        wchar_t szAside[MAX_PATH];
        if (GetTempFileNameW(dir.c_str(), L"rf", 0, szAside))
            MoveFileExW(pszReplaced, szAside, MOVEFILE_REPLACE_EXISTING);
    } else if (g_nHoldMoment == HOLD_AFTER_REPLACE) {
        // The system's own, put back for the one call that follows.
        Overwrite(g_pReplaceFileW, g_original, g_cPatched);
        ReplaceFileW(pszReplaced, pszReplacement, pszBackup, dwFlags, pExclude, pReserved);
    }
    Held();
}

// Makes ReplaceFileW jump to HeldReplaceFileW; false if it cannot be found.
bool HoldSaves(LONG nMoment) {
    if (g_cPatched)
        return false; // once per process: the first hold never returns
    HMODULE hKernel = GetModuleHandleW(L"kernel32.dll");
    // Through any forwarding, to the function the program's import calls.
    g_pReplaceFileW = hKernel ? reinterpret_cast<BYTE*>(reinterpret_cast<void*>(
                                    GetProcAddress(hKernel, "ReplaceFileW")))
                              : nullptr;
    if (!g_pReplaceFileW)
        return false;
    // This DLL stays loaded once the probe's hook has gone: the jump leads
    // into it.
    HMODULE hSelf = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&HeldReplaceFileW), &hSelf);
    g_nHoldMoment = nMoment;
    const UINT_PTR target = reinterpret_cast<UINT_PTR>(&HeldReplaceFileW);
#if defined(_WIN64)
    // mov rax, target; jmp rax
    BYTE jump[12] = {0x48, 0xB8};
    std::memcpy(jump + 2, &target, 8);
    jump[10] = 0xFF;
    jump[11] = 0xE0;
#else
    // jmp rel32, from the end of the jump
    BYTE jump[5] = {0xE9};
    const UINT_PTR rel = target - (reinterpret_cast<UINT_PTR>(g_pReplaceFileW) + 5);
    std::memcpy(jump + 1, &rel, 4);
#endif
    g_cPatched = sizeof jump;
    std::memcpy(g_original, g_pReplaceFileW, g_cPatched);
    Overwrite(g_pReplaceFileW, jump, g_cPatched);
    return true;
}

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
    static const UINT s_nHoldSaves = RegisterWindowMessageW(kProbeHoldSavesMessage);
    const CWPSTRUCT* pMsg = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (nCode == HC_ACTION && pMsg && pMsg->message == s_nHoldSaves)
        HoldSaves(static_cast<LONG>(pMsg->wParam));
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
