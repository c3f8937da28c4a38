// The application object: runs the main dialog and ends when it closes.
#pragma once

#include "framework/MessageMap.h"
#include "framework/WinApp.h"

// The framework's help command (57670).
constexpr UINT ID_HELP = 0xE146;

class CNGaugeApp : public CWinApp {
  public:
    BOOL InitInstance() override;
    BOOL OnCmdMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

  private:
    static const CMsgMapEntry<CNGaugeApp> kMessageMap[];
};
