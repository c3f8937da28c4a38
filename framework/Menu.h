// A menu handle with the calls our dialogs make on it.  It does not own
// the menu: the system menu belongs to its window.
#pragma once

#include <windows.h>

class CMenu {
  public:
    explicit CMenu(HMENU hMenu = nullptr) : m_hMenu(hMenu) {}

    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, const WCHAR* pszNewItem = nullptr) {
        return ::AppendMenuW(m_hMenu, nFlags, nIDNewItem, pszNewItem);
    }

    // Inserts before the item at position `nPosition` (MF_BYPOSITION is
    // added).
    BOOL InsertMenuByPosition(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem,
                              const WCHAR* pszNewItem) {
        return ::InsertMenuW(m_hMenu, nPosition, nFlags | MF_BYPOSITION, nIDNewItem, pszNewItem);
    }
    int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }

    HMENU m_hMenu;
};
