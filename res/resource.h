// Resource IDs shared by NGauge.rc and the code.
//
// The main dialog's control IDs belong to control/TrainCommand.h, which the
// code includes; the resource compiler cannot read its enum, so the .rc gets
// the same numbers here (tests compare the compiled template against the
// enum, so the two cannot drift apart unnoticed).
#pragma once

#define IDR_MAINFRAME 128       // application icon
#define IDD_ABOUTBOX 100        // About box template
#define IDS_ABOUTBOX 101        // system-menu entry for the About box
#define IDD_MAIN 102            // main dialog template (and its port list data)
#define IDS_COM_INIT_FAILED 103 // the port failure message

#define IDM_ABOUTBOX 0x0010 // system-menu command of the About entry

// The resource type of a dialog's initialisation data (combo box lists).
#define RT_DLGINIT_TYPE 240

#ifdef RC_INVOKED
#define IDC_RESULT 1000
#define IDC_COMPORT 1002
#define IDC_STOP 1003
#define IDC_FORWARD 1004
#define IDC_BACKWARD 1005
#define IDC_VOICE_READY 1007
#endif
