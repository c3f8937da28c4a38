// A menu handle with the one call our dialogs make on it.  It does not own
// the menu: the system menu belongs to its window.
#pragma once

#include <windows.h>

class CMenu {
  public:
    explicit CMenu(HMENU hMenu = nullptr) : m_hMenu(hMenu) {}

    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, const WCHAR* pszNewItem = nullptr) {
        return ::AppendMenuW(m_hMenu, nFlags, nIDNewItem, pszNewItem);
    }

    HMENU m_hMenu;
};
