// The settings dialog, "設定": the three commands' keywords and angles, a
// 試す button per angle that moves the servo there at once, the voice
// rules (whole phrases only, a call word; おすすめ fills in the recommended
// keywords and rules), and a phrase
// tester that shows what a phrase (typed, or heard by the recogniser while
// the dialog is up) would do with the keywords as they stand.
//
// It shows what dired.ini says when it opens, and 保存 stores only the
// fields the user changed, asking first where the file changed under one
// of them meanwhile; the controller then uses what the file says.  What is
// decided here lives in control/SettingsForm.h and control/SettingsEditor.h;
// this class only moves text between them and the controls.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "control/TrainController.h"
#include "framework/Dialog.h"

struct SettingKey;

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
    void OnRecommended();

  private:
    // One field of the dialog and the key of dired.ini it edits; the rows
    // of kFields in the .cpp file, in the same order as the vectors below.
    struct Field {
        int nID;
        const SettingKey* pKey;
        int nRow; // the command the field belongs to; -1 for the voice rules
    };
    static const Field kFields[];

    CTrainController* m_pController;
    // Per field: the value the file held when the dialog opened, and the
    // text the control held then (what the user's edit is told by).
    std::vector<std::wstring> m_fileTexts;
    std::vector<std::wstring> m_shownTexts;
    // Where the servo was when the dialog opened, to go back to after tries.
    ServoMark m_servoMark;

    std::wstring ItemText(int nID) const;
    // Field `i` as the text its key holds (a check box as WHOLE or ANY).
    std::wstring FieldText(size_t i) const;
    void SetFieldText(size_t i, const std::wstring& text);
    // The field's name in the conflict question.
    static std::wstring FieldName(const Field& f);
    void TryRow(int nRow);
    // The angle of `nRow` (0 STOP, 1 FORWARD, 2 BACKWARD); on a refusal
    // says why beside the field and returns FALSE.
    BOOL ReadAngle(int nRow, int* pnAngle);
    BOOL CheckRowKeywords(int nRow);
    // The text field `i` is to be stored as; FALSE on a refusal.
    BOOL StoredText(size_t i, std::wstring* pText);
    // Whether the user agrees to overwrite the changed fields `changed` of
    // which the file changed meanwhile; TRUE when none did.
    BOOL AgreeToOverwrite(const std::vector<size_t>& changed, const CSettingsSnapshot& now);
    // The angle the servo goes back to after the save, when another program
    // changed it in the file and the user left its field: whether to use the
    // file's angle.  On いいえ the field is stored as shown (`pabChanged`,
    // `pStored`), so that no angle goes out that the dialog did not show.
    // Nothing asked, and TRUE, when the field shows what the file holds.
    BOOL AgreeToAngleFromFile(std::vector<bool>* pabChanged, std::vector<std::wstring>* pStored,
                              const CSettingsSnapshot& now);
    void Refuse(int nFieldID, const std::wstring& text);
    void ShowShortened(const bool abShortened[3], const CSettingsSnapshot& settings);

    static const CMsgMapEntry<CSettingsDlg> kMessageMap[];
};
