// Port faults at controller level: the device goes away while the program
// runs, the port is switched a thousand times, a port that fails is chosen
// and left again.  The controller runs on a test window standing in for
// the main dialog, its COM ports are pseudo-terminals, its settings file
// lives in a temporary current directory.
//
// A write that hangs would hang the test: a watchdog thread ends the
// process with a failure after a generous deadline instead.
#include "control/TrainController.h"

#include <psapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "framework/Wnd.h"
#include "tests/testbed/ControllerFixture.h"
#include "tests/testbed/ServoWire.h"

namespace {

// STOP at 0 degrees (the default), FORWARD at 90, BACKWARD at -90.
const char kSettings[] = "; fault tests\r\n\r\n[COM]\r\nCOM_NO=1\r\n\r\n"
                         "[CONTROL]\r\nFORWARD=90\r\nBACKWARD=-90\r\n";

// Ends the process with a failure if the test has not finished by then: a
// write or a close that never returns must not hang the whole run.
class CWatchdog {
  public:
    explicit CWatchdog(DWORD dwSeconds) {
        m_thread = std::thread([this, dwSeconds] {
            for (DWORD i = 0; i < dwSeconds * 10 && !m_bDone; i++)
                Sleep(100);
            if (!m_bDone) {
                std::fprintf(stderr, "FAULT: the test hung for %lu s\n",
                             static_cast<unsigned long>(dwSeconds));
                std::fflush(stderr);
                ExitProcess(3);
            }
        });
    }
    ~CWatchdog() {
        m_bDone = true;
        m_thread.join();
    }

  private:
    std::atomic<bool> m_bDone{false};
    std::thread m_thread;
};

// What the process holds: its handles, the private memory committed to it,
// and the blocks the program's code has from operator new (word lists,
// strings: the program allocates nothing any other way).
//
// Wine's GetProcessHandleCount succeeds with a count of 0, and its
// GetProcessMemoryInfo leaves PrivateUsage at 0: so handles are counted by
// asking each possible handle value whether it is one, and private memory
// is the sum of the committed private regions of the address space.  On
// Windows the platform's own counts are taken where they are given.  The
// heaps themselves cannot be walked for this: Wine's HeapWalk does not see
// most of the C runtime's blocks.
struct Footprint {
    DWORD dwHandles;
    SIZE_T cbPrivate;
    LONG cBlocks;
};

// Every operator new of this executable (the program's code included)
// counted; the standard array, sized and nothrow forms all come here.
LONG volatile g_cLiveBlocks = 0;

DWORD CountHandles() {
    DWORD dwCount = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &dwCount) && dwCount > 0)
        return dwCount;
    for (UINT_PTR h = 4; h < 0x10000; h += 4) {
        DWORD dwFlags;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(h), &dwFlags))
            dwCount++;
    }
    return dwCount;
}

SIZE_T PrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX pmc = {};
    pmc.cb = sizeof pmc;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc),
                             sizeof pmc) &&
        pmc.PrivateUsage > 0)
        return pmc.PrivateUsage;
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION mbi;
    for (const char* p = nullptr; VirtualQuery(p, &mbi, sizeof mbi) == sizeof mbi;
         p = static_cast<const char*>(mbi.BaseAddress) + mbi.RegionSize) {
        if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE)
            total += mbi.RegionSize;
        if (static_cast<const char*>(mbi.BaseAddress) + mbi.RegionSize < p)
            break; // wrapped round the end of the address space
    }
    return total;
}

Footprint Measure() {
    return Footprint{CountHandles(), PrivateBytes(), g_cLiveBlocks};
}

// Long byte strings compared without printing them whole.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        at++;
    return ::testing::AssertionFailure()
           << "lengths " << actual.size() << " and " << expected.size()
           << " (hex text), first difference at " << at << ": got \""
           << actual.substr(at > 30 ? at - 30 : 0, 90) << "\", expected \""
           << expected.substr(at > 30 ? at - 30 : 0, 90) << "\"";
}

// "終了するときに、サーボのトルクをオフにする命令を COM ポートに送れませんでした。" and more.
const wchar_t kTorqueOffFailedStart[] =
    L"\x7D42\x4E86\x3059\x308B\x3068\x304D\x306B\x3001\x30B5\x30FC\x30DC\x306E\x30C8\x30EB"
    L"\x30AF\x3092\x30AA\x30D5\x306B\x3059\x308B\x547D\x4EE4\x3092 COM \x30DD\x30FC\x30C8"
    L"\x306B\x9001\x308C\x307E\x305B\x3093\x3067\x3057\x305F\x3002";

class FaultPort : public ControllerFixture {
  protected:
    void SetUp() override { m_dir.WriteFile("dired.ini", kSettings); }

    std::string Port(int n, size_t cb) { return HexBytes(m_hub.Wait(n, cb)); }
    std::string Quiet(int n) { return HexBytes(m_hub.Settle(n)); }

    // The port's status counts `cLost` commands that never reached the servo.
    void ExpectLostCommands(int cLost) {
        const std::wstring status = m_dialog.m_window.PortStatus();
        // "サーボに届かなかった命令: N 件"
        const std::wstring count = L"\x30B5\x30FC\x30DC\x306B\x5C4A\x304B\x306A\x304B\x3063\x305F"
                                   L"\x547D\x4EE4: " +
                                   std::to_wstring(cLost) + L" \x4EF6";
        EXPECT_NE(status.find(count), std::wstring::npos)
            << "status: " << status.size() << " characters";
    }

    // The end on a line that takes nothing: it returns, closes the port,
    // and says once that the torque may still be on.
    void ExpectEndSaysTorqueMayBeOn() {
        CMessageBoxWatcher watcher;
        m_pController->ShutDown(TRUE);
        EXPECT_EQ(g_hComm, INVALID_HANDLE_VALUE);
        Stop();
        std::vector<std::wstring> texts = watcher.Texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rfind(kTorqueOffFailedStart, 0), 0u);
    }

    CWatchdog m_watchdog{240};
};

TEST_F(FaultPort, DeviceGoneWhileRunningLeavesCommandsAndPortListWorking) {
    ASSERT_TRUE(m_hub.Map(1));
    ASSERT_TRUE(m_hub.Map(3));
    ASSERT_TRUE(Start());
    EXPECT_EQ(Port(1, 19), JoinHex({TorqueOnHex(), PositionHex(0)}));

    // The adapter is pulled: the port stays open in the program, but every
    // write now fails, and every opening again too.  Each one must come
    // back, and report nothing sent; no command is shown as in force.
    ASSERT_TRUE(m_hub.Hangup(1));
    for (int i = 0; i < 50; i++) {
        m_dialog.m_window.Click(IDC_FORWARD + i % 2);
        EXPECT_EQ(m_pController->SendCommand(i % 3), 0) << "write " << i;
    }
    EXPECT_EQ(m_pController->SendCommand(CMD_STOP), 0);
    m_pController->SelectFromText("\x91\x4F "); // 前, by voice
    EXPECT_EQ(m_pController->m_nCommand, CMD_STOP);
    EXPECT_EQ(m_dialog.m_window.Checks(), "000");

    // The port list still moves the servo to a device that is there; the
    // torque-off for the dead one goes nowhere, and nothing else breaks.
    EXPECT_TRUE(m_pController->ChangePort(3));
    EXPECT_EQ(Port(3, 19), JoinHex({TorqueOnHex(), PositionHex(0)}));
    m_dialog.m_window.Click(IDC_BACKWARD);
    EXPECT_EQ(Port(3, 10), PositionHex(-90));
    EXPECT_EQ(GetPrivateProfileIntA("COM", "COM_NO", -7, ".\\dired.ini"), 3u);

    // Back to the port of the pulled device: it cannot open again.
    {
        CMessageBoxWatcher watcher;
        EXPECT_FALSE(m_pController->ChangePort(1));
        ASSERT_EQ(watcher.Texts().size(), 1u);
        EXPECT_EQ(FirstLine(watcher.Texts()[0]), kPortFailedText);
    }
    EXPECT_EQ(Port(3, 19), JoinHex({PositionHex(0), TorqueOffHex()}));
    EXPECT_EQ(g_hComm, INVALID_HANDLE_VALUE);
    EXPECT_EQ(m_pController->SendCommand(CMD_STOP), 0);

    // Plugged in again (a new device node), it works as before.
    ASSERT_TRUE(m_hub.Map(1));
    EXPECT_TRUE(m_pController->ChangePort(1));
    EXPECT_EQ(Port(1, 19), JoinHex({TorqueOnHex(), PositionHex(0)}));
    m_dialog.m_window.Click(IDC_FORWARD);
    EXPECT_EQ(Port(1, 10), PositionHex(90));
    Stop();
    const std::string ending = JoinHex({PositionHex(0), TorqueOffHex()});
    EXPECT_EQ(Got(m_hub, 1, ending), ending);
    EXPECT_EQ(Quiet(3), "");
}

TEST_F(FaultPort, DeviceGoneThenShutDownReturnsAndSaysSo) {
    // The program's end with the device gone: torque off into the void,
    // then close, both must return, and the user is told that the servo
    // may still hold its torque.  At the end of the session nothing is
    // said; when the packet went out, nothing either.
    struct Case {
        bool bDeviceGone;
        BOOL bTell;
        size_t cBoxes;
    } const kCases[] = {{true, TRUE, 1}, {true, FALSE, 0}, {false, TRUE, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "gone " << c.bDeviceGone << ", tell " << c.bTell);
        ASSERT_TRUE(m_hub.Map(1));
        ASSERT_TRUE(Start());
        EXPECT_EQ(Port(1, 19), JoinHex({TorqueOnHex(), PositionHex(0)}));
        if (c.bDeviceGone) {
            ASSERT_TRUE(m_hub.Unmap(1)); // link gone and the pty closed
        }
        m_dialog.m_window.Click(IDC_BACKWARD);
        CMessageBoxWatcher watcher;
        m_pController->ShutDown(c.bTell);
        EXPECT_EQ(g_hComm, INVALID_HANDLE_VALUE);
        Stop();
        std::vector<std::wstring> texts = watcher.Texts();
        ASSERT_EQ(texts.size(), c.cBoxes);
        if (c.cBoxes) {
            EXPECT_EQ(texts[0].rfind(kTorqueOffFailedStart, 0), 0u);
        }
        if (!c.bDeviceGone) {
            const std::string ending = JoinHex({PositionHex(-90), PositionHex(0), TorqueOffHex()});
            EXPECT_EQ(Got(m_hub, 1, ending), ending);
        }
    }
}

// A servo line that stops draining (the adapter's far side stuck): the
// commands stop reaching the servo, the status counts them, and the
// shut-down returns all the same and says that the torque may still be on.
// Nothing here is timed: the test's own time-out bounds the shut-down.
TEST_F(FaultPort, ALineThatNeverDrainsStillEndsAndSaysSo) {
    ASSERT_TRUE(m_hub.Map(1));
    ASSERT_TRUE(Start());
    EXPECT_EQ(Port(1, 19), JoinHex({TorqueOnHex(), PositionHex(0)}));
    ASSERT_TRUE(m_hub.Stall(1));
    // Commands until the line is full and one does not go: far more than
    // any pty holds ends the loop for certain.
    const int kMaxClicks = 100000;
    int cClicks = 0;
    while (cClicks < kMaxClicks && m_dialog.m_window.PortStatus().empty()) {
        m_dialog.m_window.Click(cClicks % 2 ? IDC_BACKWARD : IDC_FORWARD);
        cClicks++;
    }
    ASSERT_LT(cClicks, kMaxClicks) << "the stalled line took every packet";
    // The status names the command lost.  (No more clicks: each would
    // open the port afresh, and dropping what is queued, as that does,
    // empties a pty's buffer, so the line would take bytes again.)
    ExpectLostCommands(1);
    ExpectEndSaysTorqueMayBeOn();
    ASSERT_TRUE(m_hub.Drain(1));
}

// A line that takes nothing at all, even once what is queued is dropped,
// under a flood of clicks: each would otherwise open the port afresh and
// wait out the torque on's write time-out, and the end would come minutes
// later.  Every click is counted lost, and the end says the torque may
// still be on.  The watchdog bounds the whole; nothing is timed here.
TEST_F(FaultPort, AFloodOfCommandsOnALineThatTakesNothingStillEnds) {
    ASSERT_TRUE(m_hub.Map(1));
    ASSERT_TRUE(Start());
    EXPECT_EQ(Port(1, 19), JoinHex({TorqueOnHex(), PositionHex(0)}));
    ASSERT_TRUE(m_hub.Hold(1));
    const int kClicks = 3000;
    for (int i = 0; i < kClicks; i++)
        m_dialog.m_window.Click(i % 2 ? IDC_BACKWARD : IDC_FORWARD);
    ExpectLostCommands(kClicks);
    // The servo holds what it got last, STOP.
    EXPECT_EQ(m_dialog.m_window.Checks(), "100");
    ExpectEndSaysTorqueMayBeOn();
    ASSERT_TRUE(m_hub.Drain(1));
}

TEST_F(FaultPort, ThousandSwitchesKeepHandlesAndMemoryFlat) {
    ASSERT_TRUE(m_hub.Map(1));
    ASSERT_TRUE(m_hub.Map(2));
    ASSERT_TRUE(Start());
    EXPECT_EQ(Port(1, 19), JoinHex({TorqueOnHex(), PositionHex(0)}));

    // A first round fills whatever caches the platform keeps (its profile
    // copy, its device tables); from then on nothing may grow with the
    // count of switches.
    const int kWarmUp = 50, kSwitches = 1000;
    int port = 1;
    auto switchOnce = [&] {
        port = 3 - port;
        ASSERT_TRUE(m_pController->ChangePort(port));
    };
    for (int i = 0; i < kWarmUp; i++)
        switchOnce();
    Footprint before = Measure();
    for (int i = 0; i < kSwitches; i++) {
        switchOnce();
        if (HasFatalFailure())
            return;
    }
    Footprint after = Measure();

    // A leak of one handle, or of one small block, per switch would show
    // as a thousand of them.
    EXPECT_LE(after.dwHandles, before.dwHandles + 8)
        << "handles " << before.dwHandles << " -> " << after.dwHandles;
    EXPECT_LE(after.cBlocks, before.cBlocks + 16)
        << "blocks " << before.cBlocks << " -> " << after.cBlocks;
    EXPECT_LE(after.cbPrivate, before.cbPrivate + 256 * 1024)
        << "private bytes " << before.cbPrivate << " -> " << after.cbPrivate;
    std::printf("footprint over %d switches: handles %lu -> %lu, blocks %ld -> %ld, "
                "private bytes %lu -> %lu\n",
                kSwitches, static_cast<unsigned long>(before.dwHandles),
                static_cast<unsigned long>(after.dwHandles), before.cBlocks, after.cBlocks,
                static_cast<unsigned long>(before.cbPrivate),
                static_cast<unsigned long>(after.cbPrivate));

    // Every switch reached the wire: STOP and torque off on the old port,
    // torque on and STOP on the new one, in turn, and nothing else.
    const int kTotal = kWarmUp + kSwitches; // even: back on COM1
    EXPECT_EQ(port, 1);
    Stop();
    // (COM1's torque on and STOP were read above.)
    const std::string stop = PositionHex(0);
    std::string onOff = JoinHex({TorqueOnHex(), stop, stop, TorqueOffHex()});
    std::string expected1 = JoinHex({stop, TorqueOffHex(), RepeatHex(onOff, kTotal / 2)});
    std::string expected2 = RepeatHex(onOff, kTotal / 2);
    EXPECT_TRUE(SameBytes(Port(1, (expected1.size() + 1) / 3), expected1));
    EXPECT_TRUE(SameBytes(Port(2, (expected2.size() + 1) / 3), expected2));
    EXPECT_EQ(Quiet(1) + Quiet(2), "");

    // And the settings file is the user's still, byte for byte (the number
    // is back at 1).
    EXPECT_EQ(m_dir.ReadFile("dired.ini"), kSettings);
}

TEST_F(FaultPort, FailingPortAndBackAgainRepeatedly) {
    ASSERT_TRUE(m_hub.Map(1));
    ASSERT_TRUE(Start());
    EXPECT_EQ(Port(1, 19), JoinHex({TorqueOnHex(), PositionHex(0)}));

    const int kRounds = 20;
    Footprint before = {};
    for (int i = 0; i < kRounds; i++) {
        // COM4 does not exist: the box, torque off on the old port, no
        // port open, commands go nowhere.  (A watcher per round: what it
        // records must not count as the program's memory.)
        {
            CMessageBoxWatcher watcher;
            EXPECT_FALSE(m_pController->ChangePort(4));
            ASSERT_EQ(watcher.Texts().size(), 1u) << "round " << i;
            EXPECT_EQ(FirstLine(watcher.Texts()[0]), kPortFailedText);
        }
        EXPECT_EQ(Port(1, 19), JoinHex({PositionHex(0), TorqueOffHex()}));
        EXPECT_EQ(g_hComm, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetPrivateProfileIntA("COM", "COM_NO", -7, ".\\dired.ini"), 4u);
        m_dialog.m_window.Click(IDC_FORWARD);
        EXPECT_EQ(m_pController->SendCommand(CMD_BACKWARD), 0);

        // Back on COM1 everything works again, at STOP; the next click
        // moves the servo.
        EXPECT_TRUE(m_pController->ChangePort(1));
        EXPECT_EQ(Port(1, 19), JoinHex({TorqueOnHex(), PositionHex(0)}));
        m_dialog.m_window.Click(IDC_FORWARD);
        EXPECT_EQ(Port(1, 10), PositionHex(90));
        if (i == 1)
            before = Measure();
    }
    Footprint after = Measure();
    EXPECT_LE(after.dwHandles, before.dwHandles + 8)
        << "handles " << before.dwHandles << " -> " << after.dwHandles;
    EXPECT_LE(after.cBlocks, before.cBlocks + 16)
        << "blocks " << before.cBlocks << " -> " << after.cBlocks;
    EXPECT_EQ(m_dir.ReadFile("dired.ini"), kSettings);
}

} // namespace

// Kept out of line: where GCC inlines these pairs into a container's code,
// it sees the free() of what it took for a new-expression's block and warns
// of a mismatch that is not there (the two halves below belong together).
[[gnu::noinline]] void* operator new(std::size_t cb) {
    void* p = std::malloc(cb ? cb : 1);
    if (!p)
        throw std::bad_alloc();
    InterlockedIncrement(&g_cLiveBlocks);
    return p;
}

[[gnu::noinline]] void operator delete(void* p) noexcept {
    if (!p)
        return;
    InterlockedDecrement(&g_cLiveBlocks);
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
