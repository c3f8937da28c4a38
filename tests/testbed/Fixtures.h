// Small fixtures shared by the Windows-side tests.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// A fresh temporary folder made the current directory for the test's life,
// so that ".\dired.ini" names a file of the test's own.
class CTempCurrentDir {
  public:
    CTempCurrentDir();
    ~CTempCurrentDir();

    const std::string& Path() const { return m_strPath; }
    // Writes (or replaces) a file in the folder with exactly these bytes.
    void WriteFile(const char* pszName, const std::string& bytes) const;
    // The file's bytes; `pbExists` tells whether it was there at all.
    std::string ReadFile(const char* pszName, bool* pbExists = nullptr) const;

  private:
    std::string m_strPath;
    std::string m_strOldDir;
};

// The names in a folder, files and folders alike (not "." and ".."), in
// order: what a save left behind, for one.
std::vector<std::string> NamesIn(const std::string& dir);

// UTF-8 text (as this source's literals are) in UTF-16, to compare with
// what a box or a control shows.
std::wstring FromUtf8(const std::string& utf8);

// A top-level window holding the controls of the main dialog that the
// controller drives: result box 1000 (disabled), port list 1002 (COM0 to
// COM20 and a blank entry), radio buttons 1003 to 1005, status text 1007
// (hidden), the listening switch 1008 (disabled) and the port status 1009
// (hidden).  Clicks on the radio buttons and the switch are handed to the
// click handler with the control ID, and WM_APP (the recogniser's
// notification) to the notification handler.
class CControllerTestWindow {
  public:
    using ClickHandler = void (*)(void* pContext, int nID);
    using AppHandler = void (*)(void* pContext);

    CControllerTestWindow();
    ~CControllerTestWindow();

    HWND Hwnd() const { return m_hWnd; }
    HWND Item(int nID) const { return GetDlgItem(m_hWnd, nID); }
    void OnClick(ClickHandler handler, void* pContext) {
        m_handler = handler;
        m_pContext = pContext;
    }
    void OnApp(AppHandler handler, void* pContext) {
        m_appHandler = handler;
        m_pAppContext = pContext;
    }

    // The three radio buttons' check states, e.g. "100" when only STOP is set.
    std::string Checks() const;
    // The combo box's current selection (CB_ERR when none).
    int Selection() const;
    // The result box's text as the A functions see it (ANSI code page).
    std::string ResultText() const;
    // The voice status text (1007).
    std::wstring StatusText() const;
    // The port status (1009): its text while it is shown, else empty.
    std::wstring PortStatus() const;

    // Clicks a radio button or the listening switch as a user would
    // (BM_CLICK).
    void Click(int nID) const;
    // Dispatches whatever messages are waiting on this thread.
    static void Pump();
    // Dispatches messages until `done` holds; false when `ms` ran out first.
    static bool PumpUntil(const std::function<bool()>& done, int ms);

  private:
    static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);
    HWND m_hWnd = nullptr;
    ClickHandler m_handler = nullptr;
    void* m_pContext = nullptr;
    AppHandler m_appHandler = nullptr;
    void* m_pAppContext = nullptr;
};

// Watches this process for message boxes from another thread, records the
// text of each and presses its OK button: a modal box blocks the thread that
// shows it, so the test cannot answer it itself.
// A message box of this process that is showing, or null.
HWND FindMessageBox();

class CMessageBoxWatcher {
  public:
    CMessageBoxWatcher();
    ~CMessageBoxWatcher();

    // Texts (UTF-16) and captions of the boxes answered so far.
    std::vector<std::wstring> Texts();
    std::vector<std::wstring> Captions();

  private:
    void Run();
    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
    CRITICAL_SECTION m_lock;
    std::vector<std::wstring> m_texts;
    std::vector<std::wstring> m_captions;
};
