// The settings dialog, "設定": the three commands' keywords and angles, a
// 試す button per angle that moves the servo there at once, and a phrase
// tester that shows what a phrase (typed, or heard by the recogniser while
// the dialog is up) would do with the keywords as they stand.  保存 checks
// every field, stores them in dired.ini and has the controller use them
// at once.  What is decided here lives in control/SettingsForm.h; this
// class only moves text between it and the controls.
#pragma once

#include <windows.h>

#include <string>

#include "framework/Dialog.h"

class CTrainController;

class CSettingsDlg : public CDialog {
  public:
    CSettingsDlg(CTrainController* pController, CWnd* pParent);

    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;
    void OnOK() override;
    void OnCancel() override;

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

  protected:
    void OnChangeText();
    void OnTryStop();
    void OnTryForward();
    void OnTryBackward();

  private:
    CTrainController* m_pController;
    // The angle the servo was last sent while the dialog is up: the one of
    // the command in force until a 試す moves it.
    int m_nServoAngle = 0;

    std::wstring ItemText(int nID) const;
    void TryRow(int nRow);
    // The angle of `nRow` (0 STOP, 1 FORWARD, 2 BACKWARD); on a refusal
    // says why beside the field and returns FALSE.
    BOOL ReadAngle(int nRow, int* pnAngle);
    BOOL CheckRowKeywords(int nRow);
    void Refuse(int nFieldID, const std::wstring& text);
    // Back to the angle of the command in force, if the servo is elsewhere.
    void ReturnServo();

    static const CMsgMapEntry<CSettingsDlg> kMessageMap[];
};
