// The application object: one global instance of a class derived from
// CWinApp, whose InitInstance the program's entry point (WinMain.cpp) calls.
#pragma once

#include <windows.h>

#include <string>

class CWnd;

class CWinApp {
  public:
    // The title of message boxes.  Without a name the application takes its
    // executable's file name without the extension ("NGauge" for
    // NGauge.exe), as a framework application does when its resources give
    // no title.
    explicit CWinApp(const WCHAR* pszAppName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // The program's start-up hook.  FALSE ends the program at once: there is
    // no message pump of the application's own.
    virtual BOOL InitInstance() { return FALSE; }

    HICON LoadIcon(UINT nIDResource) const;

    const WCHAR* m_pszAppName;
    CWnd* m_pMainWnd = nullptr;

  private:
    std::wstring m_strAppName;
};

// The one application object (null before it is constructed).
CWinApp* AfxGetApp();
// The module whose resources the program uses: the executable's.
HINSTANCE AfxGetResourceHandle();
// String resource nID; empty when there is none.
std::wstring AfxLoadString(UINT nID);
// The application's main window when it has one, else null.
HWND AfxGetMainHwnd();
// The application's title; the default title when there is no application
// object.
std::wstring AfxGetAppName();
