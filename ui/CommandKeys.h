// The keyboard on the main dialog's command buttons.
//
// Tab reaches 停止, the group's tab stop (the dialog manager lands on the
// checked button of a group), and the arrow keys move within the group,
// choosing the button they land on as a click would, as in any radio
// group.  Space sends the focused button's command: the button's own
// behaviour.  Enter would press the dialog's default command, IDOK, which
// ends the program; on a command button it sends that button's command
// instead, so that the key a user presses on 停止 stops the train.
#pragma once

#include <windows.h>

// Makes Enter on each command button (IDC_STOP, IDC_FORWARD, IDC_BACKWARD of
// dialog `hDlg`) act as a click on it, from now until the button goes.
void RouteEnterToCommandButtons(HWND hDlg);
