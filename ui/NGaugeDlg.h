// The main dialog, "Nゲージコントロール": the port list, the three command
// buttons, the recognised text.  It owns the train controller from
// OnInitDialog to DestroyWindow and routes every user action and every
// recogniser notification to it.
#pragma once

#include <windows.h>

#include <string>

#include "framework/Dialog.h"

class CTrainController;
class CSettingsDlg;

class CNGaugeDlg : public CDialog {
  public:
    // `pSettingsPath`: the settings file's full path as start-up resolved
    // it, which the controller's start-up then uses (nullptr: it resolves
    // the path itself).  It must outlive the dialog.
    explicit CNGaugeDlg(const std::wstring* pSettingsPath = nullptr, CWnd* pParent = nullptr);

    BOOL DestroyWindow() override;
    BOOL OnInitDialog() override;

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    HICON m_hIcon;
    CTrainController* m_pController;

  protected:
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnSelchangeCom();
    void OnStop();
    void OnForward();
    void OnBackward();
    void OnListen();
    LRESULT OnApp(WPARAM wParam, LPARAM lParam);
    // Posted to itself at the end of OnInitDialog.  WM_APP is the
    // recogniser's; the few after it are left to the test and benchmark
    // programs built on this dialog.
    static const UINT kMsgShown = WM_APP + 32;
    LRESULT OnShown(WPARAM wParam, LPARAM lParam);
    void OnEndSession(BOOL bEnding);
    LRESULT OnPowerBroadcast(WPARAM wParam, LPARAM lParam);
    LRESULT OnDeviceChange(WPARAM wEvent, LPARAM lParam);

  private:
    const std::wstring* m_pSettingsPath;
    // The settings dialog while it runs, so that the end of the session
    // can end it too.
    CSettingsDlg* m_pSettingsDlg = nullptr;
    // The About box while it runs, for the same reason.
    CDialog* m_pAboutDlg = nullptr;
    static const CMsgMapEntry<CNGaugeDlg> kMessageMap[];
};
