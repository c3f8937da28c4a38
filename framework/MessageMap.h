// Message maps: a class's table of the messages it handles and the member
// function that handles each.
//
// An entry names the message, and for WM_COMMAND also the notification code
// and the control (or command) ID; the handler's own signature says how the
// message's parameters reach it.  A class with a map writes
//
//     const CMsgMapEntry<CMyDlg> CMyDlg::kMessageMap[] = {
//         {WM_PAINT, 0, 0, &CMyDlg::OnPaint},
//         {WM_COMMAND, BN_CLICKED, IDC_GO, &CMyDlg::OnGo},
//     };
//
//     BOOL CMyDlg::OnWndMsg(UINT msg, WPARAM wp, LPARAM lp, LRESULT* pResult) {
//         return DispatchMessageMap(this, kMessageMap, msg, wp, lp, pResult) ||
//                CDialog::OnWndMsg(msg, wp, lp, pResult);
//     }
//
// so a message its table does not name goes on to the base class's table
// and, in the end, to the platform's default handling.
#pragma once

#include <windows.h>

#include <cstddef>
#include <variant>

// The handler shapes our maps use.
template <class T>
using CMsgHandler = std::variant<void (T::*)(),                   // no parameters, result 0
                                 void (T::*)(UINT, LPARAM),       // WM_SYSCOMMAND: ID, position
                                 void (T::*)(BOOL),               // WM_ENDSESSION: ending or not
                                 HCURSOR (T::*)(),                // WM_QUERYDRAGICON
                                 LRESULT (T::*)(WPARAM, LPARAM)>; // a user message

template <class T> struct CMsgMapEntry {
    UINT nMessage;
    UINT nCode; // WM_COMMAND only: the notification code (BN_CLICKED, ...)
    UINT nID;   // WM_COMMAND only: the control or command ID
    CMsgHandler<T> pfn;
};

// Finds the message in the table and runs its handler on pThis.  TRUE when
// a handler ran; its result is stored in *pResult.
template <class T, size_t N>
BOOL DispatchMessageMap(T* pThis, const CMsgMapEntry<T> (&map)[N], UINT message, WPARAM wParam,
                        LPARAM lParam, LRESULT* pResult) {
    for (const CMsgMapEntry<T>& entry : map) {
        if (entry.nMessage != message)
            continue;
        if (message == WM_COMMAND && (entry.nCode != HIWORD(wParam) || entry.nID != LOWORD(wParam)))
            continue;

        LRESULT lResult = 0;
        if (auto pfn = std::get_if<void (T::*)()>(&entry.pfn))
            (pThis->**pfn)();
        else if (auto pfn = std::get_if<void (T::*)(UINT, LPARAM)>(&entry.pfn))
            (pThis->**pfn)(static_cast<UINT>(wParam), lParam);
        else if (auto pfn = std::get_if<void (T::*)(BOOL)>(&entry.pfn))
            (pThis->**pfn)(static_cast<BOOL>(wParam));
        else if (auto pfn = std::get_if<HCURSOR (T::*)()>(&entry.pfn))
            lResult = reinterpret_cast<LRESULT>((pThis->**pfn)());
        else if (auto pfn = std::get_if<LRESULT (T::*)(WPARAM, LPARAM)>(&entry.pfn))
            lResult = (pThis->**pfn)(wParam, lParam);
        *pResult = lResult;
        return TRUE;
    }
    return FALSE;
}
