// The controller's voice state under Wine, through its start-up with the
// stand-in recogniser: the status line in each state, the listening switch
// and its store in dired.ini, and the [VOICE] rules read from the file.
#include "control/TrainController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/WinApp.h"
#include "servo/SerialPort.h"
#include "tests/testbed/ControllerTestDialog.h"
#include "tests/testbed/FakeRecognizerBed.h"
#include "tests/testbed/Fixtures.h"
#include "tests/testbed/PtyHub.h"

namespace {

// Position packets for the angles the files below give: FORWARD 90,
// BACKWARD -90.
const char kForwardPacket[] = "FA AF 01 00 1E 02 01 84 03 9B";
const char kBackwardPacket[] = "FA AF 01 00 1E 02 01 7C FC 9C";
const size_t kPacketSize = 10;
const char kAngles[] = "[CONTROL]\r\nFORWARD=90\r\nBACKWARD=-90\r\n";

// The recommended set with the whole-phrase rule and a call word, as a
// UTF-8 file (which the program reads with its own parser).
const char kRecommendedUtf8[] = "\xEF\xBB\xBF[WORD]\r\n"
                                "STOP=止まれ,ストップ,停止\r\n"
                                "FORWARD=前進,すすめ\r\n"
                                "BACKWARD=後進,バック,もどれ\r\n"
                                "[VOICE]\r\nMATCH=WHOLE\r\nCALL=電車\r\n";

class VoiceControl : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_bed.IsReady());
        ASSERT_TRUE(m_hub.Map(1));
    }
    void TearDown() override {
        m_dialog.Stop();
        CloseComPort();
        EXPECT_EQ(m_bed.Alive("objects"), 0) << m_bed.Report();
    }

    // Start-up as the dialog runs it; the torque-on and STOP packets are
    // taken off the port.
    void Start() {
        ASSERT_TRUE(m_dialog.Start());
        m_pController = m_dialog.m_pController.get();
        m_hub.Wait(1, 19);
    }

    // Appends script lines and dispatches messages until the stand-in has
    // acted on all of them and its queue is drained.
    void Say(const std::vector<std::string>& lines) {
        for (const std::string& line : lines)
            m_bed.Append(line);
        m_cLines += static_cast<long>(lines.size());
        ASSERT_TRUE(CControllerTestWindow::PumpUntil(
            [&] { return m_bed.Count("lines") == m_cLines && m_bed.Count("queued") == 0; }, 10000))
            << m_bed.Report();
    }

    std::wstring Status() const { return m_dialog.m_window.StatusText(); }
    bool ListenChecked() const {
        return SendMessageW(m_dialog.m_window.Item(IDC_LISTEN), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    // What reached the port: the packet expected, waited for as long as a
    // loaded machine needs, and then nothing more; or, expecting none,
    // nothing within a quiet spell.
    std::string Sent(const char* pszExpected = "") {
        std::string sent;
        if (*pszExpected)
            sent = HexBytes(m_hub.Wait(1, kPacketSize));
        std::string more = HexBytes(m_hub.Settle(1, 300));
        return more.empty() ? sent : sent.empty() ? more : sent + " " + more;
    }

    CTempCurrentDir m_dir;
    CFakeRecognizerBed m_bed;
    CPtyHub m_hub;
    CControllerTestDialog m_dialog;
    CTrainController* m_pController = nullptr;
    long m_cLines = 0;
};

TEST_F(VoiceControl, StatusFollowsTheSoundsAndTheVerdicts) {
    m_dir.WriteFile("dired.ini", kAngles);
    Start();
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
    EXPECT_EQ(Sent(kForwardPacket), kForwardPacket);
}

TEST_F(VoiceControl, SwitchPausesPhrasesAndIsStored) {
    m_dir.WriteFile("dired.ini", kAngles);
    Start();

    m_dialog.m_window.Click(IDC_LISTEN);
    EXPECT_FALSE(ListenChecked());
    EXPECT_FALSE(m_pController->IsListening());
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_PAUSED));
    EXPECT_EQ(m_dir.ReadFile("dired.ini"), std::string(kAngles) + "[VOICE]\r\nLISTEN=0\r\n");

    // Paused: shown, not acted on; and what is heard does not say otherwise.
    Say({"sound-start", "phrase 前進", "sound-end"});
    EXPECT_EQ(HexBytes(ToBytes(
                  reinterpret_cast<const unsigned char*>(m_dialog.m_window.ResultText().data()),
                  m_dialog.m_window.ResultText().size())),
              "91 4F 90 69 20");
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(m_dialog.m_window.Checks(), "100");
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_PAUSED));
    // The buttons work as ever.
    m_dialog.m_window.Click(IDC_BACKWARD);
    EXPECT_EQ(Sent(kBackwardPacket), kBackwardPacket);

    m_dialog.m_window.Click(IDC_LISTEN);
    EXPECT_TRUE(m_pController->IsListening());
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_READY));
    EXPECT_EQ(m_dir.ReadFile("dired.ini"), std::string(kAngles) + "[VOICE]\r\nLISTEN=1\r\n");
    Say({"phrase 前進"});
    EXPECT_EQ(Sent(kForwardPacket), kForwardPacket);
}

TEST_F(VoiceControl, StartWithListenZeroStartsPaused) {
    m_dir.WriteFile("dired.ini", std::string(kAngles) + "[VOICE]\r\nLISTEN=0\r\n");
    Start();
    EXPECT_FALSE(ListenChecked());
    EXPECT_TRUE(IsWindowEnabled(m_dialog.m_window.Item(IDC_LISTEN)));
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_PAUSED));
    Say({"phrase 前進"});
    EXPECT_EQ(Sent(), "");
}

TEST_F(VoiceControl, FailedStoreIsToldAndTheSwitchStillActs) {
    Start();
    // A folder where the file should be: it can be neither read nor replaced.
    ASSERT_TRUE(CreateDirectoryA("dired.ini", nullptr));
    {
        CMessageBoxWatcher watcher;
        m_dialog.m_window.Click(IDC_LISTEN);
        std::vector<std::wstring> texts = watcher.Texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find(L"dired.ini"), std::wstring::npos) << texts[0].size();
        // The reason comes from the system, not a bare failure.
        EXPECT_EQ(texts[0].find(L"%1"), std::wstring::npos);
    }
    EXPECT_FALSE(m_pController->IsListening());
    EXPECT_EQ(Status(), AfxLoadString(IDS_VOICE_PAUSED));
    RemoveDirectoryA("dired.ini");
}

struct RuleCase {
    const char* name;
    const char* phrase; // UTF-8, as in the script
    const char* sent;   // the packet, or "" for none
};

void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.name;
}

const RuleCase kRuleCases[] = {
    {"CallThenKeyword", "電車、すすめ", kForwardPacket},
    {"CallBlankKeywordMark", "電車 もどれ。", kBackwardPacket},
    {"NoCallWord", "すすめ", ""},
    {"CallWordLast", "もどれ電車", ""},
    {"NotTheWholePhrase", "電車、前進して名前を呼ぶ", ""},
};

class VoiceRulesFromFile : public VoiceControl, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(VoiceRulesFromFile, DecideWhatActs) {
    m_dir.WriteFile("dired.ini", std::string(kRecommendedUtf8) + kAngles);
    Start();
    EXPECT_EQ(m_pController->GetVoiceRules().nMatch, VOICE_MATCH_WHOLE);
    Say({std::string("phrase ") + GetParam().phrase});
    EXPECT_EQ(Sent(GetParam().sent), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(Phrases, VoiceRulesFromFile, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VoiceControl, AnsiFileCallWordAndReloadTakeNewRules) {
    // 電車 in code page 932; the default keywords, anywhere in a phrase.
    m_dir.WriteFile("dired.ini", std::string(kAngles) + "[VOICE]\r\nCALL=\x93\x64\x8E\xD4\r\n");
    Start();
    EXPECT_EQ(m_pController->GetVoiceRules().callWord, "\x93\x64\x8E\xD4");
    Say({"phrase 名前"});
    EXPECT_EQ(Sent(), "");
    Say({"phrase 電車の名前"});
    EXPECT_EQ(Sent(kForwardPacket), kForwardPacket);

    // No call word any more, and whole phrases only: 後ろ is not 後.
    m_dir.WriteFile("dired.ini", std::string(kAngles) + "[VOICE]\r\nMATCH=whole\r\n");
    m_pController->ReloadSettings();
    EXPECT_EQ(m_pController->GetVoiceRules().callWord, "");
    Say({"phrase 後ろ"});
    EXPECT_EQ(Sent(), "");
    Say({"phrase 後。"});
    EXPECT_EQ(Sent(kBackwardPacket), kBackwardPacket);
}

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
    {"OtherError", "fail SetDictationState 8004500F", IDS_VOICE_START_ERROR, L"8004500F"},
};

class VoiceStartFailed : public VoiceControl, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(VoiceStartFailed, StatusSaysWhyAndTheButtonsWork) {
    const FailureCase& c = GetParam();
    m_dir.WriteFile("dired.ini", kAngles);
    m_bed.Append(c.line);
    Start();

    EXPECT_TRUE(IsWindowVisible(m_dialog.m_window.Item(IDC_VOICE_READY)) ||
                (GetWindowLongW(m_dialog.m_window.Item(IDC_VOICE_READY), GWL_STYLE) & WS_VISIBLE));
    std::wstring expected = AfxLoadString(c.nText);
    if (c.pszCode) {
        expected.replace(expected.find(L"%1"), 2, c.pszCode);
    }
    EXPECT_EQ(Status(), expected);
    EXPECT_FALSE(IsWindowEnabled(m_dialog.m_window.Item(IDC_RESULT)));
    EXPECT_FALSE(IsWindowEnabled(m_dialog.m_window.Item(IDC_LISTEN)));
    EXPECT_EQ(m_pController->SetListening(FALSE), FALSE);

    m_dialog.m_window.Click(IDC_FORWARD);
    EXPECT_EQ(Sent(kForwardPacket), kForwardPacket);
    // Nothing was stored: the switch was never touched.
    EXPECT_EQ(m_dir.ReadFile("dired.ini"), kAngles);
}

INSTANTIATE_TEST_SUITE_P(Steps, VoiceStartFailed, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
