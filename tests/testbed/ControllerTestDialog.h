// The test window standing in for the main dialog, as the CWnd the
// controller is started with: the one set-up of the controller tests.  It
// owns the controller while one runs and routes what the dialog's handlers
// route: radio-button clicks to SendCommand, the listening switch to
// SetListening, and the recogniser's WM_APP to
// ProcessSpeechEvents, with a zeroed event record cleared once more
// afterwards.
//
// A controller comes either through its start-up (Start, as OnInitDialog
// does) or bare (Create), for tests that give it its fields themselves;
// SetDefaults gives a bare one the default keywords (止, 前, 後) and the
// angles 0, 90 and -90.
#pragma once

#include <memory>

#include "control/TrainController.h"
#include "framework/Wnd.h"
#include "res/resource.h"
#include "settings/WordList.h"
#include "tests/testbed/Fixtures.h"
#include "tests/testbed/TestText.h"

class CControllerTestDialog : public CWnd {
  public:
    CControllerTestDialog() {
        m_hWnd = m_window.Hwnd();
        m_window.OnClick(
            [](void* p, int id) {
                auto* self = static_cast<CControllerTestDialog*>(p);
                if (!self->m_pController)
                    return;
                if (id == IDC_LISTEN)
                    self->m_pController->SetListening(SendMessageW(self->m_window.Item(IDC_LISTEN),
                                                                   BM_GETCHECK, 0,
                                                                   0) == BST_CHECKED);
                else
                    self->m_pController->SendCommand(id - IDC_STOP);
            },
            this);
        m_window.OnApp(
            [](void* p) {
                auto* self = static_cast<CControllerTestDialog*>(p);
                self->m_cNotifications++;
                if (self->m_pController && self->m_bDrain) {
                    CSpEvent event;
                    self->m_hrLastDrain = self->m_pController->ProcessSpeechEvents(event);
                    event.Clear();
                }
            },
            this);
    }
    ~CControllerTestDialog() { Stop(); }

    // Creates the controller and runs its start-up, as OnInitDialog does,
    // with the settings file's path where the program's claim resolved it.
    BOOL Start(const std::wstring* pSettingsPath = nullptr) {
        m_pController = std::make_unique<CTrainController>();
        return m_pController->Init(this, pSettingsPath);
    }
    // Creates the controller without its start-up, on this window.
    CTrainController* Create() {
        m_pController = std::make_unique<CTrainController>();
        m_pController->m_hWndDlg = m_window.Hwnd();
        return m_pController.get();
    }
    // The default keyword lists and the angles 0, 90 and -90, as a bare
    // controller's start-up would have read them from a settings file.
    void SetDefaults() { SetDefaults(m_pController.get()); }
    static void SetDefaults(CTrainController* p) {
        p->m_ppStopWords = SplitWordList(kStopWord);
        p->m_ppForwardWords = SplitWordList(kForwardWord);
        p->m_ppBackwardWords = SplitWordList(kBackwardWord);
        BuildPositionPacket(p->m_StopPacket, 0);
        BuildPositionPacket(p->m_ForwardPacket, 90);
        BuildPositionPacket(p->m_BackwardPacket, -90);
    }
    // Destroys the controller, as the dialog's DestroyWindow does.
    void Stop() { m_pController.reset(); }

    CControllerTestWindow m_window;
    std::unique_ptr<CTrainController> m_pController;
    // WM_APP messages the window received, and what the last drain returned.
    int m_cNotifications = 0;
    HRESULT m_hrLastDrain = E_UNEXPECTED;
    // Cleared, the window still counts WM_APP but leaves the queue alone.
    bool m_bDrain = true;
};
