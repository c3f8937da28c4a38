// The three train commands and the dialog controls they belong to.
#pragma once

typedef int TrainCommand;

enum {
    CMD_STOP = 0,
    CMD_FORWARD = 1,
    CMD_BACKWARD = 2,
};

// Controls of the main dialog that the controller drives.
enum {
    IDC_RESULT = 1000,       // recognised text
    IDC_COMPORT = 1002,      // port list: COM0 to COM20, then a blank entry (port 21)
    IDC_STOP = 1003,         // radio buttons, one per command
    IDC_FORWARD = 1004,
    IDC_BACKWARD = 1005,
    IDC_VOICE_READY = 1007,  // "speech recognition available"
};
