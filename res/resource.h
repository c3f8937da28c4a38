// Resource IDs shared by NGauge.rc and the code: the one home of every ID
// the templates and the code both name, the main dialog's controls
// included.  Plain #defines, so that the resource compiler reads them too.
#pragma once

#define IDR_MAINFRAME 128       // application icon
#define IDD_ABOUTBOX 100        // About box template
#define IDS_ABOUTBOX 101        // system-menu entry for the About box
#define IDD_MAIN 102            // main dialog template (and its port list data)
#define IDS_COM_INIT_FAILED 103 // the port failure message
#define IDD_SETTINGS 104        // settings dialog template
#define IDS_SETTINGS 105        // system-menu entry for the settings dialog
// The settings dialog's messages; %1, %2 stand for what each names.
#define IDS_SETTINGS_ANGLE_INVALID 106   // %1 the command
#define IDS_SETTINGS_KEYWORD_CONTROL 107 // %1 the command
#define IDS_SETTINGS_KEYWORD_NO_ANSI 108 // %1 the command, %2 the keyword
#define IDS_SETTINGS_KEYWORDS_LONG 109   // %1 the command
#define IDS_SETTINGS_KEYWORD_EDGE 110    // %1 the command
#define IDS_SETTINGS_KEYWORD_EMPTY 111   // %1 the command
#define IDS_SETTINGS_WRITE_FAILED 112
#define IDS_SETTINGS_VERDICT 113 // %1 the command, %2 the keyword
#define IDS_SETTINGS_NO_MATCH 114
#define IDS_SETTINGS_CAPTION 115 // the caption of its message boxes
#define IDS_COMMAND_STOP 116     // the commands' names
#define IDS_COMMAND_FORWARD 117
#define IDS_COMMAND_BACKWARD 118
// The main dialog's voice status, one per VoiceStatus (control/VoiceStatus.h)
// in its order; the last, a failed start of another kind, holds %1 for
// the code.
#define IDS_VOICE_READY 140
#define IDS_VOICE_PAUSED 141
#define IDS_VOICE_HEARING 142
#define IDS_VOICE_NOT_HEARD 143
#define IDS_VOICE_NO_RUNTIME 144
#define IDS_VOICE_NO_RECOGNIZER 145
#define IDS_VOICE_NO_AUDIO 146
#define IDS_VOICE_START_ERROR 147
// Not a status: the box of a listening switch that could not be stored;
// the reason follows it (control/StoreFailure.h).
#define IDS_LISTEN_NOT_STORED 148
// More of the voice status (250 to 259): the microphone's input gone while
// dictation runs, and a code page that is not Japanese.
#define IDS_VOICE_INPUT_ENDED 250
#define IDS_VOICE_INPUT_TAKEN 251
#define IDS_VOICE_NO_SIGNAL 252
#define IDS_VOICE_NO_CODE_PAGE 253
// More of the settings dialog's messages (150 to 169).
#define IDS_SETTINGS_CONFLICT 151        // %1 the fields changed in the file meanwhile
#define IDS_SETTINGS_FIELD_KEYWORDS 152  // %1 the command
#define IDS_SETTINGS_FIELD_ANGLE 153     // %1 the command
#define IDS_SETTINGS_FIELD_SEPARATOR 154 // between two fields' names
#define IDS_SETTINGS_SHORTENED 155       // %1 the commands whose lists were cut
// Voice (190 to 199).
#define IDS_SETTINGS_HELD_BY_CALL 190 // the tester: %1 the call word, %2 the command held back
// The settings dialog and the servo (200 to 209).
#define IDS_SETTINGS_ANGLE_ELSEWHERE 200 // %1 the command, %2 the angle shown, %3 the file's
// What went wrong with dired.ini or the servo outside the settings dialog
// (180 to 189).
#define IDS_SETTINGS_HELD_AT_START 180 // dired.ini held by another program at start-up
#define IDS_COM_NO_NOT_STORED 181      // the port's number: the reason follows
#define IDS_TORQUE_OFF_FAILED 183      // the torque-off packet did not go out at exit
// Started in the Windows folder, where no settings are read or stored
// (240 to 249); %1 the folder.
#define IDS_WINDOWS_FOLDER_AT_START 240  // said at start-up
#define IDS_WINDOWS_FOLDER_NOT_SAVED 241 // a store refused, as its reason
// The main dialog's port status (210 to 219): why the port does not work,
// %1 the port ("COM1"), then the COM ports this PC has.
#define IDS_PORT_OPEN_FAILED 210
#define IDS_PORT_MISSING 211
#define IDS_PORT_WRITE_FAILED 213
#define IDS_PORT_LIST 214 // %1 the ports, with the separator between them
#define IDS_PORT_LIST_NONE 215
#define IDS_PORT_LIST_SEPARATOR 216
// More of the port's status and its box (260 to 269).
#define IDS_PORT_IN_USE 260        // %1 the port, which another copy of NGauge holds
#define IDS_PORT_COMMANDS_LOST 261 // %1 how many commands the servo did not get
#define IDS_PORT_BOX_DETAILS 262   // %1 the box's first line, %2 the status and the ports
// The settings dialog's voice fields (170 to 179).
#define IDS_SETTINGS_FIELD_MATCH 170 // the fields' names in the conflict question
#define IDS_SETTINGS_FIELD_CALL 171
#define IDS_SETTINGS_CALL_INVALID 172 // 保存 refused: a call word dired.ini cannot hold
// A dired.ini that a cut-short save left missing, and one that is not
// quite UTF-8 (230 to 239).
#define IDS_SETTINGS_RESTORED 230        // %1 the temporary file it came back from
#define IDS_SETTINGS_LEFTOVER_BROKEN 231 // %1 the half-written temporary file left unused
#define IDS_SETTINGS_RESTORE_FAILED 232  // %1 the temporary file, %2 the system's reason
#define IDS_SETTINGS_NOT_UTF8_LINES 233  // %1 the lines that hold bytes that are not UTF-8

#define IDM_ABOUTBOX 0x0010 // system-menu command of the About entry
#define IDM_SETTINGS 0x0020 // system-menu command of the settings entry

// Controls of the main dialog (template IDD_MAIN) that the code drives.
#define IDC_RESULT 1000  // recognised text
#define IDC_COMPORT 1002 // port list: COM0 to COM20, then a blank entry (port 21)
#define IDC_STOP 1003    // radio buttons, one per command
#define IDC_FORWARD 1004
#define IDC_BACKWARD 1005
#define IDC_VOICE_READY 1007 // what voice is doing (first "speech recognition available")
#define IDC_LISTEN 1008      // the listening switch: checked, phrases select commands
#define IDC_PORT_STATUS 1009 // why the port does not work; hidden while it does

// Controls of the settings dialog (template IDD_SETTINGS).  Fixed, so that
// tools and tests find them; each row is STOP, FORWARD, BACKWARD.
#define IDC_SETTINGS_STOP_WORDS 1100 // keyword lists, comma-separated
#define IDC_SETTINGS_FORWARD_WORDS 1101
#define IDC_SETTINGS_BACKWARD_WORDS 1102
#define IDC_SETTINGS_STOP_ANGLE 1110 // angles in whole degrees
#define IDC_SETTINGS_FORWARD_ANGLE 1111
#define IDC_SETTINGS_BACKWARD_ANGLE 1112
#define IDC_SETTINGS_STOP_SPIN 1113 // the angles' up-down controls
#define IDC_SETTINGS_FORWARD_SPIN 1114
#define IDC_SETTINGS_BACKWARD_SPIN 1115
#define IDC_SETTINGS_STOP_TRY 1120 // "試す": send the row's angle now
#define IDC_SETTINGS_FORWARD_TRY 1121
#define IDC_SETTINGS_BACKWARD_TRY 1122
#define IDC_SETTINGS_PHRASE 1130      // a phrase to test
#define IDC_SETTINGS_VERDICT 1131     // what that phrase would do
#define IDC_SETTINGS_SHORTENED 1132   // which keyword lists the 511-byte cut shortened
#define IDC_SETTINGS_WHOLE 1140       // "語全体で一致": checked, [VOICE] MATCH=WHOLE
#define IDC_SETTINGS_CALL 1141        // "呼びかけ語": [VOICE] CALL
#define IDC_SETTINGS_RECOMMENDED 1142 // "おすすめ": fill in the recommended set
// Why a store in dired.ini failed (270 to 279), the reason every box of a
// failed store gives after what was not stored (control/StoreFailure.h).
#define IDS_STORE_READ_ONLY 270        // the file is read-only
#define IDS_STORE_HELD 271             // another program holds the file
#define IDS_STORE_DISK_FULL 272        // the disk is full
#define IDS_STORE_FAILED 273           // %1 the system's reason, %2 its number
#define IDS_STORE_FAILED_NO_REASON 274 // %1 the number, which the system has no words for
