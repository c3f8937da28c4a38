// Resource IDs shared by NGauge.rc and the code: the one home of every ID
// the templates and the code both name, the main dialog's controls
// included.  Plain #defines, so that the resource compiler reads them too.
#pragma once

#define IDR_MAINFRAME 128       // application icon
#define IDD_ABOUTBOX 100        // About box template
#define IDS_ABOUTBOX 101        // system-menu entry for the About box
#define IDD_MAIN 102            // main dialog template (and its port list data)
#define IDS_COM_INIT_FAILED 103 // the port failure message

#define IDM_ABOUTBOX 0x0010 // system-menu command of the About entry

// Controls of the main dialog (template IDD_MAIN) that the code drives.
#define IDC_RESULT 1000  // recognised text
#define IDC_COMPORT 1002 // port list: COM0 to COM20, then a blank entry (port 21)
#define IDC_STOP 1003    // radio buttons, one per command
#define IDC_FORWARD 1004
#define IDC_BACKWARD 1005
#define IDC_VOICE_READY 1007 // "speech recognition available"
