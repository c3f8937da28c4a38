// The table of the settings file's keys: each row in its own place, each
// key once, each kind with the default it needs, and the defaults the
// program has always had.
#include "settings/SettingKeys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <utility>

namespace {

// Holds kSettingKeys to two kinds of check: rules that must fit whatever rows it has, found by
// walking the table, and exact values spelled out here a second time. The walk also shows that
// SettingKeyOf gives the row at the id's own index, which the later comparison by id builds on.
// The tests share only constant tables, so they can run in any order. A changed default has to be
// changed in kDefaultCases too.
TEST(SettingKeys, EachRowStandsAtItsId) {
    for (size_t i = 0; i < SETTING_COUNT; i++) {
        EXPECT_EQ(static_cast<size_t>(kSettingKeys[i].id), i) << kSettingKeys[i].pszKey;
        EXPECT_EQ(&SettingKeyOf(static_cast<SettingId>(i)), &kSettingKeys[i]);
    }
}

std::string Upper(const char* psz) {
    std::string s(psz);
    // toupper is undefined for negative values other than EOF, hence the cast through unsigned
    // char.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

TEST(SettingKeys, EachKeyOnceAndFoundInAnyCase) {
    // The section is part of the pair because STOP stands under both WORD and CONTROL. Upper case
    // makes two keys that differ only in case count as one.
    std::set<std::pair<std::string, std::string>> seen;
    for (const SettingKey& key : kSettingKeys) {
        EXPECT_TRUE(seen.insert({Upper(key.pszSection), Upper(key.pszKey)}).second)
            << key.pszSection << " " << key.pszKey;
        EXPECT_EQ(FindSettingKey(key.pszSection, key.pszKey), &key);
        std::string lower = key.pszKey;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Section in upper case and key in lower, so the lookup must ignore case in both.
        EXPECT_EQ(FindSettingKey(Upper(key.pszSection).c_str(), lower.c_str()), &key);
    }
    // A shortened and a lengthened STOP: the whole key must match, not a prefix. STOP under VOICE
    // then shows that the section counts too.
    EXPECT_EQ(FindSettingKey("WORD", "STO"), nullptr);
    EXPECT_EQ(FindSettingKey("WORD", "STOPS"), nullptr);
    EXPECT_EQ(FindSettingKey("VOICE", "STOP"), nullptr);
}

TEST(SettingKeys, EachKindHasTheDefaultItNeeds) {
    for (const SettingKey& key : kSettingKeys) {
        const bool bInteger = key.kind == SETTING_INT || key.kind == SETTING_ANGLE;
        // Works both ways: an integer kind must have no text, and any other kind must have one,
        // even if empty as for VOICE CALL.
        EXPECT_EQ(key.pszDefault == nullptr, bInteger) << key.pszSection << " " << key.pszKey;
        if (!bInteger)
            EXPECT_EQ(key.nDefault, 0) << key.pszKey;
    }
}

// What a missing key has always meant.
struct DefaultCase {
    SettingId id;
    const char* section;
    const char* key;
    SettingKind kind;
    int nDefault;
    const char16_t* text;
};

const DefaultCase kDefaultCases[] = {
    {SETTING_COM_NO, "COM", "COM_NO", SETTING_INT, 1, nullptr},
    {SETTING_BAUD_RATE, "COM", "BAUD_RATE", SETTING_INT, 115200, nullptr},
    {SETTING_WORD_STOP, "WORD", "STOP", SETTING_KEYWORDS, 0, u"止"},
    {SETTING_WORD_FORWARD, "WORD", "FORWARD", SETTING_KEYWORDS, 0, u"前"},
    {SETTING_WORD_BACKWARD, "WORD", "BACKWARD", SETTING_KEYWORDS, 0, u"後"},
    {SETTING_ANGLE_STOP, "CONTROL", "STOP", SETTING_ANGLE, 0, nullptr},
    {SETTING_ANGLE_FORWARD, "CONTROL", "FORWARD", SETTING_ANGLE, 0, nullptr},
    {SETTING_ANGLE_BACKWARD, "CONTROL", "BACKWARD", SETTING_ANGLE, 0, nullptr},
    {SETTING_EXIT, "CONTROL", "EXIT", SETTING_TEXT, 0, u"STOP"},
    {SETTING_VOICE_MATCH, "VOICE", "MATCH", SETTING_MATCH, 0, u"ANY"},
    {SETTING_VOICE_CALL, "VOICE", "CALL", SETTING_TEXT, 0, u""},
    {SETTING_VOICE_LISTEN, "VOICE", "LISTEN", SETTING_INT, 1, nullptr},
};
// A setting added without a row here stops the build.
static_assert(sizeof kDefaultCases / sizeof kDefaultCases[0] == SETTING_COUNT);

TEST(SettingKeys, TheDefaultsOfEveryKey) {
    for (const DefaultCase& c : kDefaultCases) {
        const SettingKey& key = SettingKeyOf(c.id);
        EXPECT_STREQ(key.pszSection, c.section) << c.key;
        EXPECT_STREQ(key.pszKey, c.key);
        EXPECT_EQ(key.kind, c.kind) << c.key;
        EXPECT_EQ(key.nDefault, c.nDefault) << c.key;
        // A u16string cannot be built from null, so integer rows skip this. The strings compare by
        // content, not by address.
        if (c.text)
            EXPECT_EQ(std::u16string(key.pszDefault), std::u16string(c.text)) << c.key;
    }
}

TEST(SettingKeys, CommandsRowsGoStopForwardBackward) {
    const char* const kNames[3] = {"STOP", "FORWARD", "BACKWARD"};
    // One index must mean the same command in both groups: 1 gives WORD FORWARD and CONTROL
    // FORWARD.
    for (int n = 0; n < 3; n++) {
        EXPECT_STREQ(KeywordSettingOf(n).pszSection, "WORD");
        EXPECT_STREQ(KeywordSettingOf(n).pszKey, kNames[n]);
        EXPECT_STREQ(AngleSettingOf(n).pszSection, "CONTROL");
        EXPECT_STREQ(AngleSettingOf(n).pszKey, kNames[n]);
    }
}

TEST(SettingKeys, RecommendedKeywords) {
    // Same order of commands as above, each entry a single comma-separated string.
    EXPECT_EQ(std::u16string(kRecommendedKeywords[0]), u"止まれ,ストップ,停止");
    EXPECT_EQ(std::u16string(kRecommendedKeywords[1]), u"前進,すすめ");
    EXPECT_EQ(std::u16string(kRecommendedKeywords[2]), u"後進,バック,もどれ");
}

} // namespace
