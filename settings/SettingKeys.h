// Every key of dired.ini the program reads: its section, its name, what
// kind of value it holds and what it means when the file does not say.
//
// This table is the one place a key is spelled.  The controller, the
// settings dialog, the writer's callers and the tests name a key by its
// SettingId and look its row up here; adding a setting means adding one
// row (and its id).  The default and recommended keywords live here too,
// as text (UTF-16), not as the bytes of any code page: the platform turns
// them into the ANSI code page where a keyword list needs them.
// Nothing here depends on the platform.
//
//   [COM]      COM_NO (1), BAUD_RATE (115200)
//   [WORD]     STOP, FORWARD, BACKWARD: keyword lists (止, 前, 後)
//   [CONTROL]  STOP, FORWARD, BACKWARD: servo angles in whole degrees (0);
//              EXIT: HOLD keeps the servo where it stands at the end,
//              anything else stops the train (STOP)
//   [VOICE]    MATCH: ANY or WHOLE (ANY); CALL: the call word (none);
//              LISTEN: 1 or 0, the listening switch (1)
#pragma once

#include <cstddef>

// How a key's value is read.
enum SettingKind {
    SETTING_INT,      // an integer as the platform's reader makes it
    SETTING_ANGLE,    // the same integer, taken as signed degrees
    SETTING_KEYWORDS, // a keyword list (settings/WordList.h)
    SETTING_MATCH,    // "WHOLE" or "ANY"; anything but ANY reads as WHOLE
    SETTING_TEXT      // a text, used as it stands
};

// The rows of kSettingKeys, in its order.  The three keyword lists and the
// three angles each go STOP, FORWARD, BACKWARD, the order of the commands,
// so that `SETTING_WORD_STOP + command` names a command's row.
enum SettingId {
    SETTING_COM_NO,
    SETTING_BAUD_RATE,
    SETTING_WORD_STOP,
    SETTING_WORD_FORWARD,
    SETTING_WORD_BACKWARD,
    SETTING_ANGLE_STOP,
    SETTING_ANGLE_FORWARD,
    SETTING_ANGLE_BACKWARD,
    SETTING_EXIT,
    SETTING_VOICE_MATCH,
    SETTING_VOICE_CALL,
    SETTING_VOICE_LISTEN,
    SETTING_COUNT
};

// One key of the file.
struct SettingKey {
    SettingId id;           // its own place in kSettingKeys
    const char* pszSection; // ASCII, as the file spells it
    const char* pszKey;     // ASCII
    SettingKind kind;
    int nDefault;               // SETTING_INT and SETTING_ANGLE; 0 for the others
    const char16_t* pszDefault; // the other kinds; null for the integers
};

// Every key, indexed by SettingId: `for (const SettingKey& key :
// kSettingKeys)` walks them all.
extern const SettingKey kSettingKeys[SETTING_COUNT];

// The row of `id`.
const SettingKey& SettingKeyOf(SettingId id);

// The rows of a command's keywords and angle; `nCommand` is 0, 1 or 2
// (STOP, FORWARD, BACKWARD).
const SettingKey& KeywordSettingOf(int nCommand);
const SettingKey& AngleSettingOf(int nCommand);

// The row of `pszSection` / `pszKey` (ASCII case does not count, as in
// the file); null for a key the program does not read.
const SettingKey* FindSettingKey(const char* pszSection, const char* pszKey);

// The values of the MATCH key.
extern const char16_t kMatchWholeText[];
extern const char16_t kMatchAnyText[];
// The values of the EXIT key.
extern const char16_t kExitHoldText[];
extern const char16_t kExitStopText[];

// The keywords the settings dialog offers as a start, STOP, FORWARD,
// BACKWARD: several per command, so that a misheard one still acts.  The
// shipped sample file (dired-sample.ini) holds these.  Meant for
// MATCH=WHOLE and no call word: ordinary talk seldom says them whole.
extern const char16_t* const kRecommendedKeywords[3];
