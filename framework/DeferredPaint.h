// Holds back the painting of some of a dialog's controls for one scope.
//
// A control changed inside the scope (its text set, its check state set)
// keeps its new state but draws nothing; when the scope ends it is let
// paint again and marked for repainting, so that it is drawn at the next
// WM_PAINT, once the thread is back in its message loop.  Used where a
// user's command should reach the wire before the screen catches up.
//
// WM_SETREDRAW works by clearing WS_VISIBLE and setting it again, so a
// control that was hidden is left alone: letting it redraw would show it.
#pragma once

#include <windows.h>

#include <cassert>
#include <initializer_list>

class CDeferredPaint {
  public:
    CDeferredPaint(HWND hDlg, std::initializer_list<int> ids) {
        assert(ids.size() <= kMaxControls);
        for (int nID : ids) {
            HWND hWnd = GetDlgItem(hDlg, nID);
            if (!hWnd || !(GetWindowLongA(hWnd, GWL_STYLE) & WS_VISIBLE))
                continue;
            SendMessageA(hWnd, WM_SETREDRAW, FALSE, 0);
            m_ahWnd[m_cWnd++] = hWnd;
        }
    }
    ~CDeferredPaint() {
        for (int i = 0; i < m_cWnd; i++) {
            if (!IsWindow(m_ahWnd[i]))
                continue;
            SendMessageA(m_ahWnd[i], WM_SETREDRAW, TRUE, 0);
            InvalidateRect(m_ahWnd[i], nullptr, TRUE);
        }
    }
    CDeferredPaint(const CDeferredPaint&) = delete;
    CDeferredPaint& operator=(const CDeferredPaint&) = delete;

  private:
    static constexpr size_t kMaxControls = 4;
    HWND m_ahWnd[kMaxControls] = {};
    int m_cWnd = 0;
};
