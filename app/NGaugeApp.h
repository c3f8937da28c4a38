// The application object: runs the main dialog and ends when it closes.
#pragma once

#include "framework/WinApp.h"

class CNGaugeApp : public CWinApp {
  public:
    BOOL InitInstance() override;
};
