// Command selection: a phrase or a button press, through the controller, to
// the radio buttons and the bytes on the port.  The controller gets its word
// lists and packets here rather than from Init, and a COM port on a pty that
// the test opens itself.
#include "control/TrainController.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "settings/WordList.h"
#include "tests/testbed/ControllerFixture.h"
#include "tests/testbed/TestText.h"

namespace {

// Phrases as the recogniser hands them over, each ending in one space.
const char kZenshin[] = "\x91\x4F\x90\x69 ";                             // 前進
const char kTomare[] = "\x8E\x7E\x82\xDC\x82\xEA ";                      // 止まれ
const char kMaeniTomare[] = "\x91\x4F\x82\xC9\x8E\x7E\x82\xDC\x82\xEA "; // 前に止まれ
const char kUshiro[] = "\x8C\xE3\x82\xEB ";                              // 後ろ
const char kKonnichiwa[] = "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD ";  // こんにちは

// Every BM_SETCHECK a radio button receives, as "1003:0 1004:1 1005:0".
std::string g_strChecks;
WNDPROC g_pfnButtonProc[3];

LRESULT CALLBACK LoggingButtonProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    int id = GetDlgCtrlID(hWnd);
    if (msg == BM_SETCHECK) {
        char sz[16];
        std::snprintf(sz, sizeof sz, "%s%d:%d", g_strChecks.empty() ? "" : " ", id,
                      static_cast<int>(wParam));
        g_strChecks += sz;
    }
    return CallWindowProcA(g_pfnButtonProc[id - 1003], hWnd, msg, wParam, lParam);
}

// A bare controller (angles 0, 90 and -90) whose radio buttons log every
// BM_SETCHECK they receive.
class Selection : public BareControllerFixture {
  protected:
    void SetUp() override {
        BareControllerFixture::SetUp();
        for (int i = 0; i < 3; i++) {
            HWND hButton = m_window.Item(1003 + i);
            g_pfnButtonProc[i] = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
                hButton, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LoggingButtonProc)));
        }
    }

    void TearDown() override {
        BareControllerFixture::TearDown();
        for (int i = 0; i < 3; i++) {
            SetWindowLongPtrA(m_window.Item(1003 + i), GWLP_WNDPROC,
                              reinterpret_cast<LONG_PTR>(g_pfnButtonProc[i]));
        }
    }

    // The three lists, STOP from `pszStop`, the others the defaults.
    void SetLists(const char* pszStop) {
        FreeWordList(m_pController->m_ppStopWords);
        FreeWordList(m_pController->m_ppForwardWords);
        FreeWordList(m_pController->m_ppBackwardWords);
        m_pController->m_ppStopWords = SplitWordList(pszStop);
        m_pController->m_ppForwardWords = SplitWordList(kForwardWord);
        m_pController->m_ppBackwardWords = SplitWordList(kBackwardWord);
    }

    // Puts all three buttons in the given state ("111": all checked) without
    // logging it, so that both setting and clearing show afterwards.
    void PresetButtons(const char* pszChecks) {
        for (int i = 0; i < 3; i++) {
            CallWindowProcA(g_pfnButtonProc[i], m_window.Item(1003 + i), BM_SETCHECK,
                            pszChecks[i] == '1' ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        g_strChecks.clear();
    }
};

struct SelectCase {
    const char* name;
    int before;          // the command in force
    const char* stop;    // the STOP list as in dired.ini
    const char* text;    // the phrase
    int after;           // the command in force afterwards
    const char* checks;  // BM_SETCHECK messages, in order; "" for none
    const char* buttons; // check states afterwards (all three checked before)
    std::string wire;    // bytes on the port; "" for none
};

void PrintTo(const SelectCase& c, std::ostream* os) {
    *os << c.name;
}

const char kSetStop[] = "1003:1 1004:0 1005:0";
const char kSetForward[] = "1003:0 1004:1 1005:0";
const char kSetBackward[] = "1003:0 1004:0 1005:1";

const SelectCase kSelectCases[] = {
    // A new command: the three buttons in order, then its packet.
    {"StopToForward", CMD_STOP, kStopWord, kZenshin, CMD_FORWARD, kSetForward, "010",
     kForwardPacket},
    {"StopToBackward", CMD_STOP, kStopWord, kUshiro, CMD_BACKWARD, kSetBackward, "001",
     kBackwardPacket},
    {"ForwardToStop", CMD_FORWARD, kStopWord, kTomare, CMD_STOP, kSetStop, "100", kStopPacket},
    {"BackwardToForward", CMD_BACKWARD, kStopWord, kZenshin, CMD_FORWARD, kSetForward, "010",
     kForwardPacket},
    // Both STOP and FORWARD keywords: STOP is tried first.
    {"StopWinsFromForward", CMD_FORWARD, kStopWord, kMaeniTomare, CMD_STOP, kSetStop, "100",
     kStopPacket},
    {"StopWinsFromBackward", CMD_BACKWARD, kStopWord, kMaeniTomare, CMD_STOP, kSetStop, "100",
     kStopPacket},
    // A moving command in force: nothing at all, buttons left as they were.
    {"ForwardInForce", CMD_FORWARD, kStopWord, kZenshin, CMD_FORWARD, "", "111", ""},
    {"BackwardInForce", CMD_BACKWARD, kStopWord, kUshiro, CMD_BACKWARD, "", "111", ""},
    // STOP in force: a STOP phrase is never refused, since the servo may not
    // be where the program last sent it.
    {"StopInForce", CMD_STOP, kStopWord, kTomare, CMD_STOP, kSetStop, "100", kStopPacket},
    {"StopWinsInForce", CMD_STOP, kStopWord, kMaeniTomare, CMD_STOP, kSetStop, "100", kStopPacket},
    // A keyword's bytes across two characters are none (トイレ綺麗 holds
    // 後's 8C E3, 全国OK 前's 91 4F), with the code page's own lead bytes.
    {"ToireKirei", CMD_STOP, kStopWord, "\x83\x67\x83\x43\x83\x8C\xE3\x59\x97\xED ", CMD_STOP, "",
     "111", ""},
    {"ZenkokuOK", CMD_BACKWARD, kStopWord, "\x91\x53\x8D\x91\x4F\x4B ", CMD_BACKWARD, "", "111",
     ""},
    // No keyword: nothing either.
    {"NoMatchFromStop", CMD_STOP, kStopWord, kKonnichiwa, CMD_STOP, "", "111", ""},
    {"NoMatchFromBackward", CMD_BACKWARD, kStopWord, kKonnichiwa, CMD_BACKWARD, "", "111", ""},
    // An empty STOP word (STOP=止, in the file) matches every phrase.
    {"EmptyStopWordTakesAll", CMD_FORWARD, "\x8E\x7E,", kZenshin, CMD_STOP, kSetStop, "100",
     kStopPacket},
};

class SelectFromText : public Selection, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(SelectFromText, SetsButtonsAndSends) {
    const SelectCase& c = GetParam();
    SetLists(c.stop);
    // In force: the servo got it.
    m_pController->SendCommand(c.before);
    ASSERT_EQ(PortBytes(10), PositionHex(c.before == CMD_STOP      ? 0
                                         : c.before == CMD_FORWARD ? 90
                                                                   : -90));
    PresetButtons("111");

    m_pController->SelectFromText(c.text);

    EXPECT_EQ(g_strChecks, c.checks);
    EXPECT_EQ(m_window.Checks(), c.buttons);
    EXPECT_EQ(m_pController->m_nCommand, c.after);
    if (!c.wire.empty()) {
        EXPECT_EQ(PortBytes(10), c.wire);
    }
    EXPECT_EQ(QuietPort(), "");
}

INSTANTIATE_TEST_SUITE_P(Phrases, SelectFromText, ::testing::ValuesIn(kSelectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// As a radio button does: the packet goes out even for the command in
// force, and once it went, the buttons show it.
TEST_F(Selection, SendCommandSendsEvenWhenInForce) {
    const struct {
        int command;
        std::string wire;
    } kCases[] = {
        {CMD_STOP, kStopPacket},         {CMD_STOP, kStopPacket},
        {CMD_FORWARD, kForwardPacket},   {CMD_FORWARD, kForwardPacket},
        {CMD_BACKWARD, kBackwardPacket}, {CMD_STOP, kStopPacket},
    };
    PresetButtons("010");
    for (const auto& c : kCases) {
        m_pController->SendCommand(c.command);
        EXPECT_EQ(m_pController->m_nCommand, c.command);
        EXPECT_EQ(PortBytes(10), c.wire) << "command " << c.command;
    }
    EXPECT_EQ(QuietPort(), "");
    EXPECT_EQ(g_strChecks, std::string(kSetStop) + " " + kSetStop + " " + kSetForward + " " +
                               kSetForward + " " + kSetBackward + " " + kSetStop);
    EXPECT_EQ(m_window.Checks(), "100");
}

// A value that is no command has no packet: nothing is sent and the command
// in force stays.
TEST_F(Selection, SendCommandIgnoresNonCommands) {
    m_pController->m_nCommand = CMD_FORWARD;
    for (int nCommand : {-1, 3, 0x7FFFFFFF, -0x7FFFFFFF - 1}) {
        EXPECT_EQ(m_pController->SendCommand(nCommand), 0) << nCommand;
        EXPECT_EQ(m_pController->m_nCommand, CMD_FORWARD) << nCommand;
    }
    EXPECT_EQ(QuietPort(), "");
}

// Straight from the constructor: STOP in force, nothing else set, and no
// list to match, so a phrase selects nothing.
TEST(Controller, ConstructedStateIsStopAndEmpty) {
    CTrainController controller;
    EXPECT_EQ(controller.m_nCommand, CMD_STOP);
    EXPECT_TRUE(controller.m_cpRecoCtxt.IsNull());
    EXPECT_TRUE(controller.m_cpGrammar.IsNull());
    EXPECT_EQ(controller.m_hWndDlg, nullptr);
    EXPECT_EQ(controller.m_ppStopWords, nullptr);
    EXPECT_EQ(controller.m_ppForwardWords, nullptr);
    EXPECT_EQ(controller.m_ppBackwardWords, nullptr);
    const unsigned char kZero[kPositionPacketSize] = {};
    EXPECT_EQ(memcmp(controller.m_StopPacket, kZero, sizeof kZero), 0);
    EXPECT_EQ(memcmp(controller.m_ForwardPacket, kZero, sizeof kZero), 0);
    EXPECT_EQ(memcmp(controller.m_BackwardPacket, kZero, sizeof kZero), 0);
    controller.SelectFromText(kZenshin);
    EXPECT_EQ(controller.m_nCommand, CMD_STOP);
}

} // namespace
