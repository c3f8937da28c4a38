// Every way the controller lets go of the servo leaves the train stopped:
// the program's end sends STOP's position before the torque off unless
// [CONTROL] EXIT=HOLD says otherwise, and the PC's sleep stops the train,
// lets go of the servo and closes the port, which the wake opens again at
// STOP.  While a moving command is in force the system is asked to stay
// awake, watched through this test program's import of
// SetThreadExecutionState.  The tests check the bytes and their order; the
// wait for the servo's travel between them is not timed here (it has a
// table of its own, tests/servo/ServoTravelTest.cpp).
#include "control/TrainController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/Settings.h"
#include "tests/testbed/ControllerFixture.h"
#include "tests/testbed/ImportPatch.h"
#include "tests/testbed/ServoWire.h"

namespace {

const char kAngles[] = "[CONTROL]\r\nSTOP=15\r\nFORWARD=-90\r\nBACKWARD=150\r\n";

using Endings = ControllerFixture;

struct ExitCase {
    const char* line; // the [CONTROL] EXIT line, or "" for none
    bool bHold;
};

// HOLD in any case of its letters holds; everything else stops.
const ExitCase kExitCases[] = {
    {"", false},
    {"EXIT=STOP\r\n", false},
    {"EXIT=HOLD\r\n", true},
    {"EXIT=hold\r\n", true},
    {"EXIT=Hold\r\n", true},
    {"EXIT=\r\n", false},
    {"EXIT=HOLDS\r\n", false},
    {"EXIT=HOL\r\n", false},
    {"EXIT=HOLD ; keep the train running\r\n", false},
    {"EXIT=ＨＯＬＤ\r\n", false},
    {"EXIT=RUN\r\n", false},
};

TEST_F(Endings, TheEndSendsStopThenTorqueOffUnlessHeld) {
    for (const ExitCase& c : kExitCases) {
        SCOPED_TRACE(c.line);
        m_dir.WriteFile("dired.ini", std::string(kAngles) + c.line);
        ASSERT_TRUE(m_hub.Map(1));
        ASSERT_TRUE(Start());
        EXPECT_EQ(HexBytes(m_hub.Wait(1, 19)), JoinHex({TorqueOnHex(), PositionHex(15)}));
        m_dialog.m_window.Click(IDC_FORWARD);
        EXPECT_EQ(HexBytes(m_hub.Wait(1, 10)), PositionHex(-90));
        Stop();
        const std::string ending =
            c.bHold ? TorqueOffHex() : JoinHex({PositionHex(15), TorqueOffHex()});
        EXPECT_EQ(Got(m_hub, 1, ending), ending);
        m_hub.Unmap(1);
    }
}

// A reload (the settings dialog's 保存) takes a new EXIT line too.
TEST_F(Endings, TheExitRuleIsReadAgainOnReload) {
    m_dir.WriteFile("dired.ini", std::string(kAngles) + "EXIT=HOLD\r\n");
    ASSERT_TRUE(m_hub.Map(1));
    ASSERT_TRUE(Start());
    m_hub.Wait(1, 19);
    m_dialog.m_window.Click(IDC_BACKWARD);
    EXPECT_EQ(HexBytes(m_hub.Wait(1, 10)), PositionHex(150));
    WritePrivateProfileStringA("CONTROL", "EXIT", "STOP", ".\\dired.ini");
    m_pController->ReloadSettings(TakeSettingsSnapshot());
    Stop();
    const std::string ending = JoinHex({PositionHex(15), TorqueOffHex()});
    EXPECT_EQ(Got(m_hub, 1, ending), ending);
}

// Sleep: STOP, torque off, the port closed; on waking, torque on and STOP
// with 停止 checked.  Each of the two acts once.
TEST_F(Endings, SleepStopsLetsGoAndTheWakeTakesUpAtStop) {
    m_dir.WriteFile("dired.ini", kAngles);
    ASSERT_TRUE(m_hub.Map(1));
    ASSERT_TRUE(Start());
    m_hub.Wait(1, 19);
    m_dialog.m_window.Click(IDC_FORWARD);
    EXPECT_EQ(HexBytes(m_hub.Wait(1, 10)), PositionHex(-90));
    EXPECT_EQ(m_dialog.m_window.Checks(), "010");

    m_pController->Suspend();
    const std::string sleep = JoinHex({PositionHex(15), TorqueOffHex()});
    EXPECT_EQ(Got(m_hub, 1, sleep), sleep);
    EXPECT_EQ(g_hComm, INVALID_HANDLE_VALUE);
    EXPECT_EQ(m_dialog.m_window.Checks(), "100");
    m_pController->Suspend(); // a second notice: nothing more
    EXPECT_EQ(HexBytes(m_hub.Settle(1)), "");

    m_pController->Resume();
    const std::string wake = JoinHex({TorqueOnHex(), PositionHex(15)});
    EXPECT_EQ(Got(m_hub, 1, wake), wake);
    EXPECT_NE(g_hComm, INVALID_HANDLE_VALUE);
    EXPECT_EQ(m_dialog.m_window.Checks(), "100");
    EXPECT_EQ(m_pController->m_nCommand, CMD_STOP);
    m_pController->Resume(); // no sleep before it: nothing
    EXPECT_EQ(HexBytes(m_hub.Settle(1)), "");

    // The port works as before the sleep.
    m_dialog.m_window.Click(IDC_BACKWARD);
    EXPECT_EQ(HexBytes(m_hub.Wait(1, 10)), PositionHex(150));
}

// A wake with no sleep notice before it, and a sleep with no port open,
// do nothing: no port the program did not have is opened.
TEST_F(Endings, SleepWithoutAPortDoesNothingOnWaking) {
    ASSERT_TRUE(m_hub.Map(2));
    {
        CMessageBoxWatcher watcher;
        EXPECT_FALSE(Start()); // COM1 is not there
    }
    m_pController->Suspend();
    m_pController->Resume();
    EXPECT_EQ(g_hComm, INVALID_HANDLE_VALUE);
    EXPECT_EQ(HexBytes(m_hub.Settle(2)), "");
}

// After a sleep, the settings dialog's mark of before it says nothing of
// the servo: its tries end at STOP, where the wake put the servo, not at
// the FORWARD of before.
TEST_F(Endings, AMarkFromBeforeTheSleepReturnsToStop) {
    m_dir.WriteFile("dired.ini", kAngles);
    ASSERT_TRUE(m_hub.Map(1));
    ASSERT_TRUE(Start());
    m_hub.Wait(1, 19);
    m_dialog.m_window.Click(IDC_FORWARD);
    m_hub.Wait(1, 10);
    const ServoMark mark = m_pController->MarkPosition();
    m_pController->Suspend();
    m_pController->Resume();
    const std::string sleepAndWake =
        JoinHex({PositionHex(15), TorqueOffHex(), TorqueOnHex(), PositionHex(15)});
    EXPECT_EQ(Got(m_hub, 1, sleepAndWake), sleepAndWake);
    EXPECT_EQ(m_pController->CommandToReturnTo(mark), CMD_STOP);
    m_pController->TryAngle(40);
    m_pController->ReturnToMark(mark);
    const std::string back = JoinHex({PositionHex(40), PositionHex(15)});
    EXPECT_EQ(Got(m_hub, 1, back), back);
}

// --- staying awake while the train moves ----------------------------------------------

std::vector<EXECUTION_STATE> g_states;
decltype(&SetThreadExecutionState) g_pfnSetThreadExecutionState;

EXECUTION_STATE WINAPI SpySetThreadExecutionState(EXECUTION_STATE state) {
    g_states.push_back(state);
    return g_pfnSetThreadExecutionState(state);
}

constexpr EXECUTION_STATE kAwake = ES_CONTINUOUS | ES_SYSTEM_REQUIRED;
constexpr EXECUTION_STATE kLetGo = ES_CONTINUOUS;

class EndingsAwake : public Endings {
  protected:
    void SetUp() override {
        Patch("SetThreadExecutionState", &SpySetThreadExecutionState,
              &g_pfnSetThreadExecutionState);
        ASSERT_TRUE(g_pfnSetThreadExecutionState) << "the controller's import was not found";
        g_states.clear();
    }
    // The requests made since the last look.
    std::vector<EXECUTION_STATE> Requests() {
        std::vector<EXECUTION_STATE> states;
        states.swap(g_states);
        return states;
    }
};

TEST_F(EndingsAwake, AwakeWhileMovingLetGoAtStopAndAtEveryEnd) {
    ASSERT_TRUE(m_hub.Map(1));
    ASSERT_TRUE(Start());
    m_hub.Wait(1, 19);
    EXPECT_EQ(Requests(), std::vector<EXECUTION_STATE>{kLetGo}); // start-up's STOP

    struct {
        int id;
        EXECUTION_STATE state;
    } clicks[] = {
        {IDC_FORWARD, kAwake}, {IDC_BACKWARD, kAwake}, {IDC_STOP, kLetGo}, {IDC_BACKWARD, kAwake}};
    for (const auto& c : clicks) {
        m_dialog.m_window.Click(c.id);
        m_hub.Wait(1, 10);
        EXPECT_EQ(Requests(), std::vector<EXECUTION_STATE>{c.state}) << "button " << c.id;
    }

    // The sleep's STOP lets go; the wake's STOP asks nothing either.
    m_pController->Suspend();
    EXPECT_EQ(Requests(), std::vector<EXECUTION_STATE>{kLetGo});
    m_pController->Resume();
    EXPECT_EQ(Requests(), std::vector<EXECUTION_STATE>{kLetGo});
    m_hub.Wait(1, 38);

    // The end lets go last, STOP or not.
    m_dialog.m_window.Click(IDC_FORWARD);
    m_hub.Wait(1, 10);
    Requests();
    Stop();
    std::vector<EXECUTION_STATE> end = Requests();
    ASSERT_FALSE(end.empty());
    EXPECT_EQ(end.back(), kLetGo);
}

TEST_F(EndingsAwake, AnEndUnderHoldLetsGoToo) {
    m_dir.WriteFile("dired.ini", "[CONTROL]\r\nEXIT=HOLD\r\n");
    ASSERT_TRUE(m_hub.Map(1));
    ASSERT_TRUE(Start());
    m_hub.Wait(1, 19);
    m_dialog.m_window.Click(IDC_FORWARD);
    m_hub.Wait(1, 10);
    EXPECT_EQ(Requests().back(), kAwake);
    Stop();
    EXPECT_EQ(Got(m_hub, 1, TorqueOffHex()), TorqueOffHex());
    EXPECT_EQ(Requests(), std::vector<EXECUTION_STATE>{kLetGo});
}

} // namespace
