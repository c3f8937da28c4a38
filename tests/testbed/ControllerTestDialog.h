// The test window standing in for the main dialog, as the CWnd the
// controller is started with.  It owns the controller while one runs and
// routes radio-button clicks to SendCommand, as the dialog's handlers do.
#pragma once

#include <memory>

#include "control/TrainController.h"
#include "framework/Wnd.h"
#include "tests/testbed/Fixtures.h"

class CControllerTestDialog : public CWnd {
  public:
    CControllerTestDialog() {
        m_hWnd = m_window.Hwnd();
        m_window.OnClick(
            [](void* p, int id) {
                auto* self = static_cast<CControllerTestDialog*>(p);
                if (self->m_pController)
                    self->m_pController->SendCommand(id - IDC_STOP);
            },
            this);
    }
    ~CControllerTestDialog() { Stop(); }

    // Creates the controller and runs its start-up, as OnInitDialog does.
    BOOL Start() {
        m_pController = std::make_unique<CTrainController>();
        return m_pController->Init(this);
    }
    // Destroys the controller, as the dialog's DestroyWindow does.
    void Stop() { m_pController.reset(); }

    CControllerTestWindow m_window;
    std::unique_ptr<CTrainController> m_pController;
};
