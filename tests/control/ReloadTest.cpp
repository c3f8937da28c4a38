// The controller taking the settings file again, as the settings dialog has
// it do after 保存: the next phrase is matched against the file's new
// keywords and the next command sends the new angle, while the reload
// itself sends nothing.  On the test window and a pty COM port, with the
// file in a temporary current directory.
#include "control/TrainController.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/Settings.h"
#include "tests/testbed/ControllerFixture.h"
#include "tests/testbed/ServoWire.h"

namespace {

// As saved: new angles, and 進め for FORWARD in place of the default 前
// (Shift_JIS).
const char kSaved[] = "[CONTROL]\r\nSTOP=15\r\nFORWARD=-90\r\nBACKWARD=150\r\n"
                      "[WORD]\r\nFORWARD=\x90\x69\x82\xDF\r\n";
const char kOldForwardPhrase[] = "\x91\x4F ";         // 前
const char kNewForwardPhrase[] = "\x90\x69\x82\xDF "; // 進め

// The packets' building has tests of its own; here only which angle is in
// use matters.
using Reload = ControllerFixture;

TEST_F(Reload, TakesTheFilesNewKeywordsAndAngles) {
    m_dir.WriteFile("dired.ini", "[CONTROL]\r\nFORWARD=90\r\n");
    ASSERT_TRUE(m_hub.Map(1));
    ASSERT_TRUE(Start());
    CTrainController* pController = m_pController;
    EXPECT_EQ(HexBytes(m_hub.Wait(1, 19)), JoinHex({TorqueOnHex(), PositionHex(0)}));

    m_dir.WriteFile("dired.ini", kSaved);
    pController->ReloadSettings(TakeSettingsSnapshot());
    EXPECT_EQ(HexBytes(m_hub.Settle(1)), "");
    // The packets, built from the new angles, are what the commands send.
    EXPECT_EQ(HexOf(pController->m_StopPacket, kPositionPacketSize), PositionHex(15));
    EXPECT_EQ(HexOf(pController->m_ForwardPacket, kPositionPacketSize), PositionHex(-90));
    EXPECT_EQ(HexOf(pController->m_BackwardPacket, kPositionPacketSize), PositionHex(150));

    // The default keyword has gone with the old list; the new one selects.
    pController->SelectFromText(kOldForwardPhrase);
    EXPECT_EQ(HexBytes(m_hub.Settle(1)), "");
    pController->SelectFromText(kNewForwardPhrase);
    EXPECT_EQ(HexBytes(m_hub.Wait(1, 10)), PositionHex(-90));
    EXPECT_EQ(m_dialog.m_window.Checks(), "010");

    // A command sends its new angle's packet.
    pController->SendCommand(CMD_STOP);
    EXPECT_EQ(HexBytes(m_hub.Wait(1, 10)), PositionHex(15));
}

} // namespace
