// The table of the settings file's keys (settings/SettingKeys.h).
#include "settings/SettingKeys.h"

#include <cassert>

// Holds the constant table of settings and three ways to a row: by id, by command number, or by
// section and key name. The command lookups turn their number into an id and go through
// SettingKeyOf, which indexes directly; the name lookup scans the rows.
const char16_t kMatchWholeText[] = u"WHOLE";
const char16_t kMatchAnyText[] = u"ANY";
const char16_t kExitHoldText[] = u"HOLD";
const char16_t kExitStopText[] = u"STOP";

// A missing row still compiles: the tail is zero-filled, leaving null names that SameName would
// dereference.
const SettingKey kSettingKeys[SETTING_COUNT] = {
    {SETTING_COM_NO, "COM", "COM_NO", SETTING_INT, 1, nullptr},
    {SETTING_BAUD_RATE, "COM", "BAUD_RATE", SETTING_INT, 115200, nullptr},
    {SETTING_WORD_STOP, "WORD", "STOP", SETTING_KEYWORDS, 0, u"止"},
    {SETTING_WORD_FORWARD, "WORD", "FORWARD", SETTING_KEYWORDS, 0, u"前"},
    {SETTING_WORD_BACKWARD, "WORD", "BACKWARD", SETTING_KEYWORDS, 0, u"後"},
    {SETTING_ANGLE_STOP, "CONTROL", "STOP", SETTING_ANGLE, 0, nullptr},
    {SETTING_ANGLE_FORWARD, "CONTROL", "FORWARD", SETTING_ANGLE, 0, nullptr},
    {SETTING_ANGLE_BACKWARD, "CONTROL", "BACKWARD", SETTING_ANGLE, 0, nullptr},
    {SETTING_EXIT, "CONTROL", "EXIT", SETTING_TEXT, 0, kExitStopText},
    {SETTING_VOICE_MATCH, "VOICE", "MATCH", SETTING_MATCH, 0, kMatchAnyText},
    {SETTING_VOICE_CALL, "VOICE", "CALL", SETTING_TEXT, 0, u""},
    {SETTING_VOICE_LISTEN, "VOICE", "LISTEN", SETTING_INT, 1, nullptr},
};

const char16_t* const kRecommendedKeywords[3] = {
    u"止まれ,ストップ,停止",
    u"前進,すすめ",
    u"後進,バック,もどれ",
};

const SettingKey& SettingKeyOf(SettingId id) {
    assert(id >= 0 && id < SETTING_COUNT);
    // The table's order is its index: each row names its own place.
    assert(kSettingKeys[id].id == id);
    return kSettingKeys[id];
}

const SettingKey& KeywordSettingOf(int nCommand) {
    assert(nCommand >= 0 && nCommand < 3);
    // Command 2 gives 2 + 2 = 4, SETTING_WORD_BACKWARD.
    return SettingKeyOf(static_cast<SettingId>(SETTING_WORD_STOP + nCommand));
}

const SettingKey& AngleSettingOf(int nCommand) {
    assert(nCommand >= 0 && nCommand < 3);
    // Command 1 gives 5 + 1 = 6, SETTING_ANGLE_FORWARD.
    return SettingKeyOf(static_cast<SettingId>(SETTING_ANGLE_STOP + nCommand));
}

// Independent of the locale; bytes outside A to Z pass unchanged.
static char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

static bool SameName(const char* a, const char* b) {
    for (; *a && *b; a++, b++) {
        if (LowerAscii(*a) != LowerAscii(*b))
            return false;
    }
    // Equal only if both ended together: "COM" against "COM_NO" compares the terminator with '_'
    // and fails.
    return *a == *b;
}

const SettingKey* FindSettingKey(const char* pszSection, const char* pszKey) {
    for (const SettingKey& key : kSettingKeys) {
        // Both names must match, since STOP stands under WORD and under CONTROL.
        if (SameName(key.pszSection, pszSection) && SameName(key.pszKey, pszKey))
            return &key;
    }
    return nullptr;
}
