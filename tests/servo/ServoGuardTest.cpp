// The guard's side of the servo guard, run in this process on a thread of
// its own: the "program" is an event that the test sets where a process
// would end, the pipe is the test's, and the port a duplicate of a COM port
// the pty hub maps.  What the guard writes, and whether it ends at "done"
// without waiting for the program, is read on the Linux side of the port.
// (The whole of it, with a second NGauge.exe and a program killed for real,
// is the system test test_guard.py.)
#include "servo/ServoGuard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "servo/GuardProtocol.h"
#include "servo/SerialPort.h"
#include "servo/ServoPackets.h"
#include "tests/testbed/PtyHub.h"

namespace {

const int kPort = 6;
const DWORD kDeadlineMs = 20000; // only a broken guard makes the test wait this long

std::string StopHex(int angle) {
    unsigned char packet[kPositionPacketSize];
    BuildPositionPacket(packet, angle);
    return HexOf(packet, kPositionPacketSize);
}

std::string OffHex() {
    return HexOf(kTorqueOffPacket, kTorquePacketSize);
}

// What the test does, in order, as the program would (or a fault would).
enum Step {
    PORT,       // the port's handle
    NO_PORT,    // the port let go
    STOP_5,     // the STOP packet for 5 degrees
    STOP_12,    // a new one, saved in the settings dialog
    GARBLE,     // a record with a wrong check byte
    DONE,       // the shut-down is over
    CLOSE_PIPE, // the pipe's writing end closes, the program living on
};

struct GuardCase {
    const char* name;
    std::vector<Step> steps;
    bool bEndsAtDone;     // the guard ends by itself, the program still running
    std::string expected; // on the port, once the program has ended
};

const GuardCase kCases[] = {
    {"killed_holding_the_port", {PORT, STOP_5}, false, StopHex(5) + " " + OffHex()},
    {"the_stop_saved_last", {STOP_5, PORT, STOP_12}, false, StopHex(12) + " " + OffHex()},
    {"no_stop_packet_yet", {PORT}, false, OffHex()},
    {"port_let_go", {PORT, STOP_5, NO_PORT}, false, ""},
    {"no_port_ever", {STOP_5}, false, ""},
    {"done_after_the_shut_down", {PORT, STOP_5, NO_PORT, DONE}, true, ""},
    {"done_is_believed_as_it_stands", {PORT, STOP_5, DONE}, true, ""},
    // After a garbled record nothing more is believed, "done" included.
    {"garbled_then_done", {PORT, STOP_5, GARBLE, DONE}, false, StopHex(5) + " " + OffHex()},
    {"garbled_then_port_let_go",
     {PORT, STOP_5, GARBLE, NO_PORT},
     false,
     StopHex(5) + " " + OffHex()},
    // A pipe that closes says nothing: the program's end decides.
    {"pipe_closed_before_the_end", {PORT, STOP_5, CLOSE_PIPE}, false, StopHex(5) + " " + OffHex()},
};

void PrintTo(const GuardCase& c, std::ostream* os) {
    *os << c.name;
}

DWORD WINAPI RunGuard(void* pvCommandLine) {
    return RunServoGuardIfAsked(static_cast<const wchar_t*>(pvCommandLine)) ? 0 : 1;
}

class ServoGuardTest : public ::testing::TestWithParam<GuardCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_hub.IsConnected());
        ASSERT_TRUE(m_hub.Map(kPort));
        ASSERT_EQ(OpenComPort(kPort, 115200, 8, NOPARITY, ONESTOPBIT), COMPORT_OK);
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), g_hComm, GetCurrentProcess(), &m_hCopy, 0,
                                    FALSE, DUPLICATE_SAME_ACCESS));
        m_hProgram = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_TRUE(m_hProgram);
        ASSERT_TRUE(CreatePipe(&m_hRead, &m_hWrite, nullptr, 0));
        GuardArgs args;
        args.program = reinterpret_cast<UINT_PTR>(m_hProgram);
        args.pipe = reinterpret_cast<UINT_PTR>(m_hRead);
        wcscpy(m_szCommandLine, L"\"C:\\NGauge\\NGauge.exe\" ");
        size_t cch = wcslen(m_szCommandLine);
        ASSERT_GT(FormatGuardArgs(args, m_szCommandLine + cch, static_cast<int>(128 - cch)), 0);
        m_hGuard = CreateThread(nullptr, 0, RunGuard, m_szCommandLine, 0, nullptr);
        ASSERT_TRUE(m_hGuard);
    }

    void TearDown() override {
        if (m_hGuard) {
            EndProgram();
            WaitForSingleObject(m_hGuard, kDeadlineMs);
            CloseHandle(m_hGuard);
        }
        if (m_hCopy)
            CloseHandle(m_hCopy);
        if (m_hProgram)
            CloseHandle(m_hProgram);
        // The pipe's reading end is the guard's, as in its own process.
        CloseComPort();
        m_hub.Unmap(kPort);
    }

    void Send(const GuardMessage& message, bool bGarble = false) {
        unsigned char record[kGuardRecordSize];
        EncodeGuardMessage(message, record);
        if (bGarble)
            record[kGuardRecordSize - 1] ^= 0x01;
        DWORD cb = 0;
        ASSERT_TRUE(WriteFile(m_hWrite, record, kGuardRecordSize, &cb, nullptr));
    }

    void Do(Step step) {
        GuardMessage message;
        switch (step) {
        case PORT:
        case NO_PORT:
            message.kind = GUARD_PORT;
            message.port = step == PORT ? reinterpret_cast<UINT_PTR>(m_hCopy) : 0;
            return Send(message);
        case STOP_5:
        case STOP_12:
            message.kind = GUARD_STOP;
            BuildPositionPacket(message.stop, step == STOP_5 ? 5 : 12);
            return Send(message);
        case GARBLE:
            message.kind = GUARD_DONE;
            return Send(message, true);
        case DONE:
            message.kind = GUARD_DONE;
            return Send(message);
        case CLOSE_PIPE:
            ClosePipe();
            return;
        }
    }

    void ClosePipe() {
        if (m_hWrite)
            CloseHandle(m_hWrite);
        m_hWrite = nullptr;
    }

    // As a process ends: its handles close, and its process handle is
    // signalled.
    void EndProgram() {
        ClosePipe();
        SetEvent(m_hProgram);
    }

    bool GuardEnded(DWORD dwMs) { return WaitForSingleObject(m_hGuard, dwMs) == WAIT_OBJECT_0; }

    CPtyHub m_hub;
    HANDLE m_hCopy = nullptr;
    HANDLE m_hProgram = nullptr;
    HANDLE m_hRead = nullptr;
    HANDLE m_hWrite = nullptr;
    HANDLE m_hGuard = nullptr;
    wchar_t m_szCommandLine[128] = {};
};

TEST_P(ServoGuardTest, WritesOnlyWhenTheProgramEndsWithoutItsShutDown) {
    const GuardCase& c = GetParam();
    for (Step step : c.steps)
        Do(step);
    if (c.bEndsAtDone) {
        // Over with the program still running: nothing waits on its end.
        EXPECT_TRUE(GuardEnded(kDeadlineMs)) << "the guard did not end at done";
    } else {
        // Nothing before the program's end, however long it runs on.
        EXPECT_EQ(HexBytes(m_hub.Settle(kPort)), "");
        EXPECT_FALSE(GuardEnded(0)) << "the guard ended before the program";
    }
    EndProgram();
    ASSERT_TRUE(GuardEnded(kDeadlineMs)) << "the guard did not end with the program";
    if (c.expected.empty())
        EXPECT_EQ(HexBytes(m_hub.Settle(kPort)), "");
    else
        EXPECT_EQ(Got(m_hub, kPort, c.expected), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ServoGuardTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ServoGuard, NormalStartIsNoGuard) {
    EXPECT_FALSE(RunServoGuardIfAsked(L"\"C:\\NGauge\\NGauge.exe\""));
    EXPECT_FALSE(RunServoGuardIfAsked(L"NGauge.exe"));
    // The program's own switch, without handles it could use: the process
    // ends at once, as a guard that cannot guard.
    EXPECT_TRUE(RunServoGuardIfAsked(L"NGauge.exe /guard"));
}

} // namespace
