// Run by test_package.py in the folder the download was unpacked into: the
// sample dired.ini, read through the program's own settings functions,
// gives the program's defaults but for the keywords, which are the
// recommended set of the settings dialog's おすすめ, and MATCH, which is
// WHOLE; every key is really in the file rather than falling back to one.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/SettingsForm.h"
#include "control/VoiceRules.h"
#include "settings/Settings.h"
#include "tests/testbed/SettingsReads.h"
#include "tests/testbed/TestText.h"

namespace {

// What a key gives when it is missing: values no sample would hold, so a
// key the file lacks shows up as a difference.
const char kMissingWord[] = "\x01missing";
const int kMissingInt = 987654;

struct Settings {
    int nPort, nBaudRate;
    Words stop, forward, backward;
    int nStopAngle, nForwardAngle, nBackwardAngle;
    int nListen;
    std::string match, call;
    bool operator==(const Settings&) const = default;
};

void PrintTo(const Settings& s, std::ostream* os) {
    *os << "port " << s.nPort << ", baud " << s.nBaudRate << ", words " << s.stop.size() << "/"
        << s.forward.size() << "/" << s.backward.size() << ", angles " << s.nStopAngle << "/"
        << s.nForwardAngle << "/" << s.nBackwardAngle << ", listen " << s.nListen << ", match \""
        << s.match << "\", call \"" << s.call << "\"";
}

// A text of section VOICE, or `pszDefault` when the key is missing.  The
// sample is in the ANSI code page, which the program reads through the
// platform's own profile functions: this is that call.
std::string VoiceText(const char* pszKey, const char* pszDefault) {
    char szValue[512];
    GetPrivateProfileStringA("VOICE", pszKey, pszDefault, szValue, sizeof szValue, kSettingsFile);
    return szValue;
}

// The settings of the current directory's dired.ini, as the controller
// reads them; `pszWordDefault` and `nIntDefault` stand in for missing keys.
Settings Read(const char* pszWordDefault, int nIntDefault) {
    Settings s;
    s.nPort = static_cast<int>(ReadSettingsInt("COM", "COM_NO", nIntDefault));
    s.nBaudRate = static_cast<int>(ReadSettingsInt("COM", "BAUD_RATE", nIntDefault));
    s.stop = LoadWords("STOP", pszWordDefault);
    s.forward = LoadWords("FORWARD", pszWordDefault);
    s.backward = LoadWords("BACKWARD", pszWordDefault);
    s.nStopAngle = static_cast<int>(ReadSettingsInt("CONTROL", "STOP", nIntDefault));
    s.nForwardAngle = static_cast<int>(ReadSettingsInt("CONTROL", "FORWARD", nIntDefault));
    s.nBackwardAngle = static_cast<int>(ReadSettingsInt("CONTROL", "BACKWARD", nIntDefault));
    s.nListen = static_cast<int>(ReadSettingsInt("VOICE", "LISTEN", nIntDefault));
    s.match = VoiceText("MATCH", pszWordDefault);
    s.call = VoiceText("CALL", pszWordDefault);
    return s;
}

// The keywords of おすすめ's list `i` (STOP, FORWARD, BACKWARD), as the
// program holds them: in the ANSI code page.
Words RecommendedWords(int i) {
    return TakeWords(BuildConvertedWordList(kRecommendedKeywords[i], CharToAnsi, nullptr));
}

// The sample: port 1 at 115200 bit/s and every angle 0, as the defaults;
// the recommended keywords, whole phrases only, voice on, no call word.
Settings SampleSettings() {
    return {.nPort = 1,
            .nBaudRate = 115200,
            .stop = RecommendedWords(0),
            .forward = RecommendedWords(1),
            .backward = RecommendedWords(2),
            .nStopAngle = 0,
            .nForwardAngle = 0,
            .nBackwardAngle = 0,
            .nListen = 1,
            .match = "WHOLE",
            .call = ""};
}

TEST(SampleSettings, EveryKeyIsThereAndHoldsTheSamplesValue) {
    ASSERT_NE(GetFileAttributesA(kSettingsFile), INVALID_FILE_ATTRIBUTES)
        << "no dired.ini in the current directory";
    ASSERT_EQ(RecommendedWords(0).size(), 3u); // the set converts whole
    EXPECT_EQ(Read(kMissingWord, kMissingInt), SampleSettings());
    // MATCH as the controller reads it.
    EXPECT_EQ(ParseVoiceMatch(ReadSettingsUnicodeText("VOICE", "MATCH", "ANY").c_str()),
              VOICE_MATCH_WHOLE);
    // The angles as the controller takes them (signed).
    EXPECT_EQ(ReadControlAngle("STOP"), 0);
    EXPECT_EQ(ReadControlAngle("FORWARD"), 0);
    EXPECT_EQ(ReadControlAngle("BACKWARD"), 0);
}

} // namespace
