// The controller's voice state under Wine, through its start-up with the
// stand-in recogniser: the status line in each state, the listening switch
// and its store in dired.ini, and the [VOICE] rules read from the file.
#include "control/TrainController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/StoreFailure.h"
#include "framework/WinApp.h"
#include "settings/Settings.h"
#include "tests/testbed/ControllerFixture.h"
#include "tests/testbed/ServoWire.h"

namespace {

// Position packets for the angles the files below give: FORWARD 90,
// BACKWARD -90.
const std::string kForward = PositionHex(90);
const std::string kBackward = PositionHex(-90);
const std::string kStop = PositionHex(0);
const char kAngles[] = "[CONTROL]\r\nFORWARD=90\r\nBACKWARD=-90\r\n";

// The recommended set with the whole-phrase rule and a call word, as a
// UTF-8 file (which the program reads with its own parser).
const char kRecommendedUtf8[] = "\xEF\xBB\xBF[WORD]\r\n"
                                "STOP=止まれ,ストップ,停止\r\n"
                                "FORWARD=前進,すすめ\r\n"
                                "BACKWARD=後進,バック,もどれ\r\n"
                                "[VOICE]\r\nMATCH=WHOLE\r\nCALL=電車\r\n";

class VoiceControl : public ControllerFixture {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_bed.IsReady());
        ASSERT_TRUE(m_hub.Map(1));
    }
    void TearDown() override {
        ControllerFixture::TearDown();
        EXPECT_EQ(m_bed.Alive("objects"), 0) << m_bed.Report();
    }

    // Start-up as the dialog runs it; the torque-on and STOP packets are
    // taken off the port.
    void StartAndClearPort() {
        ASSERT_TRUE(Start());
        m_hub.Wait(1, 19);
    }

    void Say(const std::vector<std::string>& lines) { ASSERT_TRUE(m_bed.Say(lines)); }

    std::wstring Status() const { return m_dialog.m_window.StatusText(); }
    bool ListenChecked() const {
        return SendMessageW(m_dialog.m_window.Item(IDC_LISTEN), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    // What reached the port: the packet expected, waited for as long as a
    // loaded machine needs, and then nothing more; or, expecting none,
    // nothing within a quiet spell.
    std::string Sent(const std::string& expected = "") {
        std::string sent;
        if (!expected.empty())
            sent = HexBytes(m_hub.Wait(1, kPositionPacketSize));
        return JoinHex({sent, HexBytes(m_hub.Settle(1, 300))});
    }

    CFakeRecognizerBed m_bed;
};

TEST_F(VoiceControl, StatusFollowsTheSoundsAndTheVerdicts) {
    m_dir.WriteFile("dired.ini", kAngles);
    StartAndClearPort();
    EXPECT_TRUE(IsWindowEnabled(m_dialog.m_window.Item(IDC_RESULT)));
    EXPECT_TRUE(IsWindowEnabled(m_dialog.m_window.Item(IDC_LISTEN)));
    EXPECT_TRUE(ListenChecked());
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_READY));

    Say({"sound-start"});
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_HEARING));
    Say({"sound-end"});
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_READY));

    // A sound that gave no phrase: said until the next phrase, also when
    // the end of the sound is reported after the verdict.
    Say({"sound-start", "false", "sound-end"});
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_NOT_HEARD));
    EXPECT_EQ(m_dialog.m_window.ResultText(), "");
    EXPECT_EQ(Sent(), "");
    Say({"phrase 前進"});
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_READY));
    EXPECT_EQ(Sent(kForward), kForward);
}

// The microphone's input gone while dictation runs: said instead of
// "ready", paused or not, through a click of the switch, until the input
// shows it is back.
TEST_F(VoiceControl, StatusSaysWhenTheInputIsGoneAndWhenItIsBack) {
    m_dir.WriteFile("dired.ini", kAngles);
    StartAndClearPort();
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_READY));

    Say({"stream-end"});
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_INPUT_ENDED));
    // The end of a sound is no sign of the input.
    Say({"sound-end"});
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_INPUT_ENDED));
    Say({"stream-start"});
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_READY));

    // Another program holds the device; the switch clicked off does not
    // hide it, and the input coming back shows "paused".
    Say({"stream-end 80045006"});
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_INPUT_TAKEN));
    m_dialog.m_window.Click(IDC_LISTEN);
    EXPECT_FALSE(m_pController->IsListening());
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_INPUT_TAKEN));
    Say({"reco-state 1"});
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_PAUSED));
    m_dialog.m_window.Click(IDC_LISTEN);
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_READY));

    // The recogniser stops listening, and starts again.
    Say({"reco-state 0"});
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_INPUT_ENDED));
    Say({"reco-state 1"});
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_READY));

    // No signal, until interference of no kind; a phrase after trouble
    // acts as ever.
    Say({"interference 2"});
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_NO_SIGNAL));
    Say({"interference 0"});
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_READY));
    Say({"stream-end", "phrase 前進"});
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_READY));
    EXPECT_EQ(Sent(kForward), kForward);
}

TEST_F(VoiceControl, SwitchPausesPhrasesAndIsStored) {
    m_dir.WriteFile("dired.ini", kAngles);
    StartAndClearPort();

    m_dialog.m_window.Click(IDC_LISTEN);
    EXPECT_FALSE(ListenChecked());
    EXPECT_FALSE(m_pController->IsListening());
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_PAUSED));
    EXPECT_EQ(m_dir.ReadFile("dired.ini"), std::string(kAngles) + "[VOICE]\r\nLISTEN=0\r\n");

    // Paused: shown, not acted on; and what is heard does not say otherwise.
    Say({"sound-start", "phrase 前進", "sound-end"});
    EXPECT_EQ(HexOf(m_dialog.m_window.ResultText()), "91 4F 90 69 20");
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(m_dialog.m_window.Checks(), "100");
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_PAUSED));
    // The buttons work as ever.
    m_dialog.m_window.Click(IDC_BACKWARD);
    EXPECT_EQ(Sent(kBackward), kBackward);
    // A STOP keyword still stops the train, and the switch stays off.
    Say({"phrase 止まれ"});
    EXPECT_EQ(Sent(kStop), kStop);
    EXPECT_EQ(m_dialog.m_window.Checks(), "100");
    EXPECT_EQ(m_pController->m_nCommand, CMD_STOP);
    EXPECT_FALSE(m_pController->IsListening());
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_PAUSED));
    Say({"phrase 後ろ"});
    EXPECT_EQ(Sent(), "");

    m_dialog.m_window.Click(IDC_LISTEN);
    EXPECT_TRUE(m_pController->IsListening());
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_READY));
    EXPECT_EQ(m_dir.ReadFile("dired.ini"), std::string(kAngles) + "[VOICE]\r\nLISTEN=1\r\n");
    Say({"phrase 前進"});
    EXPECT_EQ(Sent(kForward), kForward);
}

TEST_F(VoiceControl, StartWithListenZeroStartsPaused) {
    m_dir.WriteFile("dired.ini", std::string(kAngles) + "[VOICE]\r\nLISTEN=0\r\n");
    StartAndClearPort();
    EXPECT_FALSE(ListenChecked());
    EXPECT_TRUE(IsWindowEnabled(m_dialog.m_window.Item(IDC_LISTEN)));
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_PAUSED));
    Say({"phrase 前進"});
    EXPECT_EQ(Sent(), "");
}

TEST_F(VoiceControl, FailedStoreIsToldAndTheSwitchStillActs) {
    StartAndClearPort();
    // A folder where the file should be: it can be neither read nor replaced.
    ASSERT_TRUE(CreateDirectoryA("dired.ini", nullptr));
    {
        CMessageBoxWatcher watcher;
        m_dialog.m_window.Click(IDC_LISTEN);
        std::vector<std::wstring> texts = watcher.Texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find(L"dired.ini"), std::wstring::npos) << texts[0].size();
        // The one text of a failed store: the switch's own sentence, then
        // the reason (a folder in the way is refused access).
        EXPECT_EQ(texts[0], StoreFailureMessage(IDS_LISTEN_NOT_STORED, ERROR_ACCESS_DENIED));
    }
    EXPECT_FALSE(m_pController->IsListening());
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_PAUSED));
    RemoveDirectoryA("dired.ini");
}

struct RuleCase {
    const char* name;
    const char* phrase; // UTF-8, as in the script
    std::string sent;   // the packet, or "" for none
};

void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.name;
}

const RuleCase kRuleCases[] = {
    {"CallThenKeyword", "電車、すすめ", kForward},
    {"CallBlankKeywordMark", "電車 もどれ。", kBackward},
    {"NoCallWord", "すすめ", ""},
    {"CallWordLast", "もどれ電車", ""},
    {"NotTheWholePhrase", "電車、前進して名前を呼ぶ", ""},
    // STOP needs no call word, and STOP in force (as after start-up) is
    // sent again; whole phrases still.
    {"StopWithoutCallWord", "止まれ", kStop},
    {"StopAfterCallWord", "電車、ストップ！", kStop},
    {"StopNotTheWholePhrase", "止まればいいのに", ""},
};

class VoiceRulesFromFile : public VoiceControl, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(VoiceRulesFromFile, DecideWhatActs) {
    m_dir.WriteFile("dired.ini", std::string(kRecommendedUtf8) + kAngles);
    StartAndClearPort();
    EXPECT_EQ(m_pController->GetVoiceRules().nMatch, VOICE_MATCH_WHOLE);
    Say({std::string("phrase ") + GetParam().phrase});
    EXPECT_EQ(Sent(GetParam().sent), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(Phrases, VoiceRulesFromFile, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VoiceControl, AnsiFileCallWordAndReloadTakeNewRules) {
    // 電車 in code page 932; the default keywords, anywhere in a phrase.
    m_dir.WriteFile("dired.ini", std::string(kAngles) + "[VOICE]\r\nCALL=\x93\x64\x8E\xD4\r\n");
    StartAndClearPort();
    EXPECT_EQ(m_pController->GetVoiceRules().callWord, "\x93\x64\x8E\xD4");
    Say({"phrase 名前"});
    EXPECT_EQ(Sent(), "");
    Say({"phrase 電車の名前"});
    EXPECT_EQ(Sent(kForward), kForward);

    // No call word any more, and whole phrases only: 後ろ is not 後.
    m_dir.WriteFile("dired.ini", std::string(kAngles) + "[VOICE]\r\nMATCH=whole\r\n");
    m_pController->ReloadSettings(TakeSettingsSnapshot());
    EXPECT_EQ(m_pController->GetVoiceRules().callWord, "");
    Say({"phrase 後ろ"});
    EXPECT_EQ(Sent(), "");
    Say({"phrase 後。"});
    EXPECT_EQ(Sent(kBackward), kBackward);
}

// A call word the ANSI code page has no form of (🚃, in a UTF-8 file) is
// never dropped, which would let every phrase act: no phrase is called, so
// no moving keyword acts, while STOP's act without it as they always do.
TEST_F(VoiceControl, CallWordWithNoAnsiFormLetsNoMovingPhraseAct) {
    m_dir.WriteFile("dired.ini", std::string("\xEF\xBB\xBF[VOICE]\r\nCALL=🚃\r\n") + kAngles);
    StartAndClearPort();
    EXPECT_FALSE(m_pController->GetVoiceRules().callWord.empty());
    for (const char* pszPhrase : {"前進", "後ろ", "🚃前進", "電車の名前"}) {
        Say({std::string("phrase ") + pszPhrase});
        EXPECT_EQ(Sent(), "") << pszPhrase;
    }
    EXPECT_EQ(m_pController->m_nCommand, CMD_STOP);
    Say({"phrase 止まれ"});
    EXPECT_EQ(Sent(kStop), kStop);
}

struct MatchFileCase {
    const char* name;
    std::string file; // dired.ini's bytes
    VoiceMatch nMatch;
};

void PrintTo(const MatchFileCase& c, std::ostream* os) {
    *os << c.name;
}

// MATCH as the controller reads it from the file: up to a blank or ';',
// full-width letters as ASCII, anything but ANY the stricter WHOLE.
const MatchFileCase kMatchFileCases[] = {
    {"Absent", kAngles, VOICE_MATCH_ANY},
    {"Empty", "[VOICE]\r\nMATCH=\r\n", VOICE_MATCH_ANY},
    {"Any", "[VOICE]\r\nMATCH=ANY\r\n", VOICE_MATCH_ANY},
    // 語全体で一致 in code page 932, after the value.
    {"WholeAndComment",
     "[VOICE]\r\nMATCH=WHOLE ; \x8C\xEA\x91\x53\x91\xCC\x82\xC5\x88\xEA\x92\x76\r\n",
     VOICE_MATCH_WHOLE},
    {"AnyAndComment", "[VOICE]\r\nMATCH=ANY ; WHOLE\r\n", VOICE_MATCH_ANY},
    // ＷＨＯＬＥ and ＡＮＹ in code page 932, and in UTF-8.
    {"FullWidthWhole", "[VOICE]\r\nMATCH=\x82\x76\x82\x67\x82\x6E\x82\x6B\x82\x64\r\n",
     VOICE_MATCH_WHOLE},
    {"FullWidthAnyUtf8", "\xEF\xBB\xBF[VOICE]\r\nMATCH=ＡＮＹ\r\n", VOICE_MATCH_ANY},
    {"FullWidthWholeUtf8", "\xEF\xBB\xBF[VOICE]\r\nMATCH=ＷＨＯＬＥ\r\n", VOICE_MATCH_WHOLE},
    {"WholeFullStop", "[VOICE]\r\nMATCH=WHOLE.\r\n", VOICE_MATCH_WHOLE},
    {"Unknown", "[VOICE]\r\nMATCH=foo\r\n", VOICE_MATCH_WHOLE},
    // A comment the ANSI code page has no form of (☃) takes nothing from
    // the value.
    {"WholeAndSnowmanUtf8", "\xEF\xBB\xBF[VOICE]\r\nMATCH=WHOLE ; ☃\r\n", VOICE_MATCH_WHOLE},
    {"AnyAndSnowmanUtf8", "\xEF\xBB\xBF[VOICE]\r\nMATCH=ANY ; ☃\r\n", VOICE_MATCH_ANY},
};

class MatchFromFile : public VoiceControl, public ::testing::WithParamInterface<MatchFileCase> {};

TEST_P(MatchFromFile, ReadsTheRule) {
    m_dir.WriteFile("dired.ini", GetParam().file);
    StartAndClearPort();
    EXPECT_EQ(m_pController->GetVoiceRules().nMatch, GetParam().nMatch);
}

INSTANTIATE_TEST_SUITE_P(Files, MatchFromFile, ::testing::ValuesIn(kMatchFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    const char* line;       // the script's failure
    UINT nText;             // the status text
    const wchar_t* pszCode; // what the error's text holds, or null
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

const FailureCase kFailureCases[] = {
    {"NoRuntime", "fail CreateInstance 80040154", IDS_VOICE_NO_RUNTIME, nullptr},
    {"NoRecogniser", "fail CreateRecoContext 80045077", IDS_VOICE_NO_RECOGNIZER, nullptr},
    {"NoAudioInput", "fail SetRecoState 80045078", IDS_VOICE_NO_AUDIO, nullptr},
    // Only recognisers of other languages, or none at all: never "ready".
    {"EnglishRecogniserOnly", "recognizers 409", IDS_VOICE_NO_RECOGNIZER, nullptr},
    {"NoRecogniserInstalled", "recognizers", IDS_VOICE_NO_RECOGNIZER, nullptr},
    {"EngineNotLoaded", "fail SetRecognizer 80040154", IDS_VOICE_NO_RECOGNIZER, nullptr},
    // The recogniser refused the input: no microphone to listen on.
    {"InputRefused", "fail SetInput 80004005", IDS_VOICE_NO_AUDIO, nullptr},
    {"OtherError", "fail SetDictationState 8004500F", IDS_VOICE_START_ERROR, L"8004500F"},
};

class VoiceStartFailed : public VoiceControl, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(VoiceStartFailed, StatusSaysWhyAndTheButtonsWork) {
    const FailureCase& c = GetParam();
    m_dir.WriteFile("dired.ini", kAngles);
    m_bed.Append(c.line);
    StartAndClearPort();

    // Shown as far as the control goes: the test window itself never is.
    EXPECT_TRUE(GetWindowLongW(m_dialog.m_window.Item(IDC_VOICE_READY), GWL_STYLE) & WS_VISIBLE);
    std::wstring expected = AfxLoadString(c.nText);
    if (c.pszCode) {
        expected.replace(expected.find(L"%1"), 2, c.pszCode);
    }
    EXPECT_EQ(Status(), expected);
    EXPECT_FALSE(IsWindowEnabled(m_dialog.m_window.Item(IDC_RESULT)));
    EXPECT_FALSE(IsWindowEnabled(m_dialog.m_window.Item(IDC_LISTEN)));
    EXPECT_EQ(m_pController->SetListening(FALSE), FALSE);

    m_dialog.m_window.Click(IDC_FORWARD);
    EXPECT_EQ(Sent(kForward), kForward);
    // Nothing was stored: the switch was never touched.
    EXPECT_EQ(m_dir.ReadFile("dired.ini"), kAngles);
}

INSTANTIATE_TEST_SUITE_P(Steps, VoiceStartFailed, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
