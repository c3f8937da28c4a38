// The settings the program reads, for ngauge-settings-read: section, key,
// kind and default of each.
//
// TO BE REPLACED by the program's own key table once it has one: this is
// a copy of what control/ and settings/ read today, kept here only until
// the reader can take the program's.
#pragma once

#include <cstddef>
#include <cstring>

enum SettingRowKind {
    SETTING_ROW_INT,      // a number as GetPrivateProfileIntA reads it
    SETTING_ROW_KEYWORDS, // a keyword list of [WORD]
    SETTING_ROW_MATCH,    // [VOICE] MATCH: ANY or WHOLE
    SETTING_ROW_TEXT,     // text used as it stands
};

struct SettingRow {
    const char* pszSection;
    const char* pszKey;
    SettingRowKind kind;
    const char* pszDefault; // UTF-8; for an integer, its digits
    int nDefault;           // an integer's default
};

inline const char* SettingKindName(SettingRowKind kind) {
    static const char* const kNames[] = {"int", "keywords", "match", "text"};
    return kNames[kind];
}

inline constexpr SettingRow kSettingRows[] = {
    {"COM", "COM_NO", SETTING_ROW_INT, "1", 1},
    {"COM", "BAUD_RATE", SETTING_ROW_INT, "115200", 115200},
    {"WORD", "STOP", SETTING_ROW_KEYWORDS, "止", 0},
    {"WORD", "FORWARD", SETTING_ROW_KEYWORDS, "前", 0},
    {"WORD", "BACKWARD", SETTING_ROW_KEYWORDS, "後", 0},
    {"CONTROL", "STOP", SETTING_ROW_INT, "0", 0},
    {"CONTROL", "FORWARD", SETTING_ROW_INT, "0", 0},
    {"CONTROL", "BACKWARD", SETTING_ROW_INT, "0", 0},
    {"CONTROL", "EXIT", SETTING_ROW_TEXT, "STOP", 0},
    {"VOICE", "MATCH", SETTING_ROW_MATCH, "ANY", 0},
    {"VOICE", "CALL", SETTING_ROW_TEXT, "", 0},
    {"VOICE", "LISTEN", SETTING_ROW_INT, "1", 1},
};
inline constexpr size_t kSettingRowCount = sizeof kSettingRows / sizeof kSettingRows[0];

// The [WORD] and [CONTROL] keys of STOP, FORWARD and BACKWARD, in command order.
inline constexpr const char* kCommandKeys[3] = {"STOP", "FORWARD", "BACKWARD"};

// The row of a key the reader needs; every such key has one.
inline const SettingRow& FindSettingRow(const char* pszSection, const char* pszKey) {
    for (const SettingRow& row : kSettingRows) {
        if (strcmp(row.pszSection, pszSection) == 0 && strcmp(row.pszKey, pszKey) == 0)
            return row;
    }
    __builtin_trap();
}
