// The About box: template 100, no fields, nothing to handle beyond OK and
// Escape, which the base dialog does.
#pragma once

#include "framework/Dialog.h"
#include "res/resource.h"

class CAboutDlg : public CDialog {
  public:
    CAboutDlg() : CDialog(IDD_ABOUTBOX) {}
    // Its message map is empty: no OnWndMsg of its own.
};
