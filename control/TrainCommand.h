// The three train commands.  Each has its radio button in the main dialog
// (IDC_STOP, IDC_FORWARD, IDC_BACKWARD in res/resource.h, in the same order).
#pragma once

typedef int TrainCommand;

enum {
    CMD_STOP = 0,
    CMD_FORWARD = 1,
    CMD_BACKWARD = 2,
};
