// The serial module on COM ports that are Linux pseudo-terminals, mapped
// through the test bed's pty hub.  Every check is made on what reached the
// Linux side; the count a write reports is checked in its own test.
#include "servo/SerialPort.h"
#include "servo/ServoPackets.h"
#include "tests/testbed/PtyHub.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char kServoLine[] = "speed=115200 csize=8 parenb=0 cstopb=0 crtscts=0 ixon=0 ixoff=0";

// Each test starts and ends with no port open and no COM port mapped, so a
// failing test cannot leave a handle behind for the next one.
class SerialPortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_hub.IsConnected());
        ASSERT_EQ(g_hComm, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        CloseComPort();
        for (int n : m_mapped)
            m_hub.Unmap(n);
    }
    void Map(int n) {
        ASSERT_TRUE(m_hub.Map(n));
        m_mapped.push_back(n);
    }
    int OpenForServo(unsigned int port) {
        return OpenComPort(port, 115200, 8, NOPARITY, ONESTOPBIT);
    }
    // Writes the bytes and returns what reached the Linux side of COMn.
    std::string SendAndReceive(int n, const Bytes& bytes) {
        WriteComPort(static_cast<int>(bytes.size()), bytes.data());
        return HexBytes(m_hub.Wait(n, bytes.size()));
    }

    CPtyHub m_hub;
    std::vector<int> m_mapped;
};

Bytes TorqueOn() {
    return ToBytes(kTorqueOnPacket, kTorquePacketSize);
}

TEST_F(SerialPortTest, ServoSettingsReachTheLine) {
    Map(4);
    ASSERT_EQ(OpenForServo(4), COMPORT_OK);
    EXPECT_EQ(m_hub.LineSettings(4), kServoLine);

    // What the module asked for, beyond what a pty can show.
    EXPECT_EQ(g_dcb.DCBlength, 28u);
    EXPECT_EQ(g_dcb.fBinary, 1u);
    EXPECT_EQ(g_dcb.fParity, 1u);
    EXPECT_EQ(g_dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
    EXPECT_EQ(g_commTimeouts.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(g_commTimeouts.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(g_commTimeouts.ReadTotalTimeoutConstant, 0u);
    EXPECT_EQ(g_commTimeouts.WriteTotalTimeoutMultiplier, 20u);
    EXPECT_EQ(g_commTimeouts.WriteTotalTimeoutConstant, 0u);
}

// The arguments, not constants, decide the line: another set must show up
// as itself, and the next opening must put the servo's settings back.  A
// pty always keeps 8 data bits and no parity (the kernel forces them), so
// byte size and parity are checked in what went to SetCommState.
TEST_F(SerialPortTest, LineSettingsFollowTheArguments) {
    Map(5);
    ASSERT_EQ(OpenComPort(5, 9600, 7, EVENPARITY, TWOSTOPBITS), COMPORT_OK);
    EXPECT_EQ(m_hub.LineSettings(5),
              "speed=9600 csize=8 parenb=0 cstopb=1 crtscts=0 ixon=0 ixoff=0");
    EXPECT_EQ(g_dcb.BaudRate, 9600u);
    EXPECT_EQ(g_dcb.ByteSize, 7);
    EXPECT_EQ(g_dcb.Parity, EVENPARITY);
    EXPECT_EQ(g_dcb.StopBits, TWOSTOPBITS);
    CloseComPort();

    ASSERT_EQ(OpenForServo(5), COMPORT_OK);
    EXPECT_EQ(m_hub.LineSettings(5), kServoLine);
    EXPECT_EQ(g_dcb.ByteSize, 8);
    EXPECT_EQ(g_dcb.Parity, NOPARITY);
    EXPECT_EQ(g_dcb.StopBits, ONESTOPBIT);
}

// Parity and stop bits each go to their own field: in every case the two
// values differ, so that one handed to the other's field shows.  A pty
// keeps no parity, so parity is checked in what went to SetCommState; the
// stop bits show on the line as well.
TEST_F(SerialPortTest, ParityAndStopBitsKeepTheirPlaces) {
    struct Case {
        BYTE parity;
        BYTE stopBits;
        const char* pszLine;
    };
    const Case cases[] = {
        {ODDPARITY, TWOSTOPBITS, "speed=115200 csize=8 parenb=0 cstopb=1 crtscts=0 ixon=0 ixoff=0"},
        {SPACEPARITY, ONESTOPBIT, kServoLine},
        {MARKPARITY, TWOSTOPBITS,
         "speed=115200 csize=8 parenb=0 cstopb=1 crtscts=0 ixon=0 ixoff=0"},
    };
    static_assert(ODDPARITY != TWOSTOPBITS && SPACEPARITY != ONESTOPBIT &&
                  MARKPARITY != TWOSTOPBITS);
    Map(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.parity));
        ASSERT_EQ(OpenComPort(5, 115200, 8, c.parity, c.stopBits), COMPORT_OK);
        EXPECT_EQ(g_dcb.Parity, c.parity);
        EXPECT_EQ(g_dcb.StopBits, c.stopBits);
        EXPECT_EQ(m_hub.LineSettings(5), c.pszLine);
        CloseComPort();
    }
}

struct NameCase {
    unsigned int port; // as given to OpenComPort
    int device;        // the COMn that must receive the bytes
};

class DeviceName : public SerialPortTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(DeviceName, OpensTheMappedPort) {
    const NameCase& c = GetParam();
    Map(c.device);
    ASSERT_EQ(OpenForServo(c.port), COMPORT_OK);
    EXPECT_EQ(SendAndReceive(c.device, TorqueOn()), HexBytes(TorqueOn()));
}

// 65539 is 0x10003: only its low 16 bits name the device.
INSTANTIATE_TEST_SUITE_P(Ports, DeviceName,
                         ::testing::Values(NameCase{0, 0}, NameCase{12, 12}, NameCase{65539, 3}),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                             return "COM" + std::to_string(info.param.port);
                         });

// After a failed opening there is no port: writes go nowhere and closing is
// a no-op.  COM6 is mapped and open beforehand, so that a stale handle
// would show up as bytes arriving there.
void ExpectNoPort(CPtyHub& hub, int probe) {
    EXPECT_EQ(g_hComm, INVALID_HANDLE_VALUE);
    EXPECT_EQ(WriteComPort(kTorquePacketSize, kTorqueOnPacket), 0);
    CloseComPort();
    EXPECT_EQ(g_hComm, INVALID_HANDLE_VALUE);
    EXPECT_EQ(HexBytes(hub.Settle(probe, 200)), "");
}

// Two ports that are not there: one the hub mapped and took away again,
// and one no machine has (Wine looks for /dev/ttyS<n-1> behind a port with
// no link of its own, so a low number could find a real serial port).
TEST_F(SerialPortTest, MissingDeviceFailsAtTheFirstStep) {
    Map(6);
    ASSERT_TRUE(m_hub.Map(7));
    ASSERT_TRUE(m_hub.Unmap(7));
    for (unsigned int port : {7u, 200u}) {
        ASSERT_EQ(OpenForServo(6), COMPORT_OK);
        CloseComPort();

        EXPECT_EQ(OpenForServo(port), COMPORT_ERR_OPEN) << "COM" << port;
        ExpectNoPort(m_hub, 6);
    }
}

// A byte size the line cannot take fails the last step, after the device
// was opened: the handle must have been closed again, so nothing may hold
// the pty any more.  (Wine lets a device opened without sharing be opened
// twice, so a second opening would not show a leak.)
TEST_F(SerialPortTest, RefusedLineSettingsCloseTheDevice) {
    Map(6);
    EXPECT_EQ(OpenComPort(6, 115200, 9, NOPARITY, ONESTOPBIT), COMPORT_ERR_STATE);
    EXPECT_EQ(m_hub.Openers(6), 0);
    ExpectNoPort(m_hub, 6);

    ASSERT_EQ(OpenForServo(6), COMPORT_OK);
    EXPECT_EQ(SendAndReceive(6, TorqueOn()), HexBytes(TorqueOn()));
}

TEST_F(SerialPortTest, NothingIsSentWithoutAnOpening) {
    Map(6);
    ExpectNoPort(m_hub, 6);
}

// Every byte value, the ones a terminal would translate or take for flow
// control (0A, 0D, 11, 13) included, arrives unchanged and in order.
TEST_F(SerialPortTest, BytesArriveExactlyInOrder) {
    Map(8);
    ASSERT_EQ(OpenForServo(8), COMPORT_OK);

    Bytes all;
    for (int b = 0; b < 256; b++)
        all.push_back(static_cast<unsigned char>(b));
    unsigned char forward[kPositionPacketSize];
    BuildPositionPacket(forward, 90);

    Bytes expected;
    for (const Bytes& part : {TorqueOn(), ToBytes(forward, sizeof forward), all}) {
        WriteComPort(static_cast<int>(part.size()), part.data());
        expected.insert(expected.end(), part.begin(), part.end());
    }
    EXPECT_EQ(HexBytes(m_hub.Wait(8, expected.size())), HexBytes(expected));
    EXPECT_EQ(HexBytes(m_hub.Settle(8, 200)), "");
}

TEST_F(SerialPortTest, RefusesEmptyAndNullWrites) {
    Map(8);
    ASSERT_EQ(OpenForServo(8), COMPORT_OK);
    EXPECT_EQ(WriteComPort(0, kTorqueOnPacket), 0);
    EXPECT_EQ(WriteComPort(-1, kTorqueOnPacket), 0);
    EXPECT_EQ(WriteComPort(kTorquePacketSize, nullptr), 0);
    EXPECT_EQ(HexBytes(m_hub.Settle(8, 200)), "");
}

// Closing really lets the device go, and the second opening carries bytes
// like the first.
TEST_F(SerialPortTest, ReopensAfterClosing) {
    Map(9);
    for (int round = 0; round < 2; round++) {
        ASSERT_EQ(OpenForServo(9), COMPORT_OK) << "round " << round;
        EXPECT_GT(m_hub.Openers(9), 0) << "round " << round;
        EXPECT_EQ(SendAndReceive(9, TorqueOn()), HexBytes(TorqueOn())) << "round " << round;
        CloseComPort();
        EXPECT_EQ(g_hComm, INVALID_HANDLE_VALUE);
        EXPECT_EQ(m_hub.Openers(9), 0) << "round " << round;
    }
}

// The count a write reports is the one a serial port gives on Windows:
// every byte on the bed's pty, none once the device has gone.  A program
// that judges its writes by that count judges them the same way here.
TEST_F(SerialPortTest, AWriteReportsWhatItWrote) {
    Map(11);
    ASSERT_EQ(OpenForServo(11), COMPORT_OK);
    EXPECT_EQ(WriteComPort(kTorquePacketSize, kTorqueOnPacket), kTorquePacketSize);
    EXPECT_TRUE(WriteComPortConfirmed(kTorquePacketSize, kTorqueOnPacket));
    EXPECT_EQ(HexBytes(m_hub.Wait(11, 2 * kTorquePacketSize)),
              HexBytes(TorqueOn()) + " " + HexBytes(TorqueOn()));
    ASSERT_TRUE(m_hub.Hangup(11));
    EXPECT_EQ(WriteComPort(kTorquePacketSize, kTorqueOnPacket), 0);
    EXPECT_FALSE(WriteComPortConfirmed(kTorquePacketSize, kTorqueOnPacket));
}

// The other side of the pty goes away while the port is open.  The write
// must come back (it has a 20 ms-per-byte time-out) and closing must work;
// the same number then opens again once the device is back.
TEST_F(SerialPortTest, DeviceGoneWhileOpen) {
    Map(10);
    ASSERT_EQ(OpenForServo(10), COMPORT_OK);
    ASSERT_TRUE(m_hub.Hangup(10));

    unsigned char forward[kPositionPacketSize];
    BuildPositionPacket(forward, 90);
    WriteComPort(kPositionPacketSize, forward);
    WriteComPort(kTorquePacketSize, kTorqueOffPacket);
    CloseComPort();
    EXPECT_EQ(g_hComm, INVALID_HANDLE_VALUE);

    Map(10);
    ASSERT_EQ(OpenForServo(10), COMPORT_OK);
    EXPECT_EQ(SendAndReceive(10, TorqueOn()), HexBytes(TorqueOn()));
}

// A device that stops taking bytes: its buffer fills, and then every write
// times out.  The writes come back, each one short; the close drops what is
// queued instead of waiting for a line that never drains, says that the
// last bytes may not have gone, and lets the port go.
TEST_F(SerialPortTest, APortThatNeverDrainsStillCloses) {
    Map(12);
    ASSERT_EQ(OpenForServo(12), COMPORT_OK);
    ASSERT_TRUE(m_hub.Stall(12));
    // Far more than any pty buffers; the loop ends at the first short write.
    const int kMaxPackets = 200000;
    int cSent = 0;
    while (cSent < kMaxPackets && WriteComPortConfirmed(kTorquePacketSize, kTorqueOnPacket))
        cSent++;
    ASSERT_LT(cSent, kMaxPackets) << "the stalled line took every write";
    EXPECT_FALSE(WriteComPortConfirmed(kTorquePacketSize, kTorqueOffPacket));
    EXPECT_FALSE(CloseComPort());
    EXPECT_EQ(g_hComm, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(m_hub.Drain(12));

    // The next opening starts afresh: its close waits for its bytes again.
    ASSERT_EQ(OpenForServo(12), COMPORT_OK);
    m_hub.Read(12); // what piled up while stalled
    EXPECT_EQ(SendAndReceive(12, TorqueOn()), HexBytes(TorqueOn()));
    EXPECT_TRUE(CloseComPort());
}

// One port, one copy of the program: the port's claim is a named mutex
// held while it is open.  Another process holding that name (as a second
// copy started from another folder would) makes the opening fail at its
// own step, before the device is touched; once it lets go, the port opens.
TEST_F(SerialPortTest, APortClaimedByAnotherCopyDoesNotOpen) {
    Map(13);
    wchar_t szName[32];
    ComPortClaimName(13, szName, 32);
    EXPECT_STREQ(szName, L"Local\\NGauge-COM13");

    // The name is what counts, not which process holds it: here the test
    // holds it itself.
    HANDLE hClaim = CreateMutexW(nullptr, FALSE, szName);
    ASSERT_NE(hClaim, nullptr);
    EXPECT_EQ(OpenForServo(13), COMPORT_ERR_IN_USE);
    EXPECT_EQ(g_hComm, INVALID_HANDLE_VALUE);
    EXPECT_EQ(m_hub.Openers(13), 0);
    CloseHandle(hClaim);

    ASSERT_EQ(OpenForServo(13), COMPORT_OK);
    // While open, the claim is held: a second claim finds it.
    hClaim = CreateMutexW(nullptr, FALSE, szName);
    ASSERT_NE(hClaim, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(hClaim);
    // And the close gives it back.
    EXPECT_TRUE(CloseComPort());
    SetLastError(ERROR_INVALID_FUNCTION);
    hClaim = CreateMutexW(nullptr, FALSE, szName);
    ASSERT_NE(hClaim, nullptr);
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(hClaim);
}

} // namespace
