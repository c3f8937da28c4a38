// The serial module's system calls on the port handle, in their order: the
// flush between the last packet and the close, and the clearing of the
// port's error state after a failed write.  Neither shows on a pty (Wine
// neither drops queued bytes at the close nor knows abort-on-error), so the
// calls are watched through this program's own import table, and go on to
// the real functions: the bytes still reach the pty.
#include "servo/SerialPort.h"
#include "servo/ServoPackets.h"
#include "tests/testbed/ImportPatch.h"
#include "tests/testbed/PtyHub.h"
#include "tests/testbed/ServoWire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_calls; // the calls made on the watched handle
HANDLE g_hWatched = INVALID_HANDLE_VALUE;
int g_cWritesToFail = 0;
DWORD g_cbLastReported = 0; // what the real WriteFile last reported written

decltype(&WriteFile) g_pfnWriteFile;
decltype(&FlushFileBuffers) g_pfnFlushFileBuffers;
decltype(&CloseHandle) g_pfnCloseHandle;
decltype(&ClearCommError) g_pfnClearCommError;
decltype(&PurgeComm) g_pfnPurgeComm;
decltype(&GetCommState) g_pfnGetCommState;
decltype(&SetCommState) g_pfnSetCommState;
BOOL g_bFailGetCommState = FALSE;
BOOL g_bGetCommStateWorst = FALSE;
DCB g_dcbGiven;       // what SetCommState was last given
HANDLE g_hClosedComm; // what g_hComm held when the port's handle was closed

BOOL WINAPI SpyWriteFile(HANDLE h, LPCVOID p, DWORD cb, LPDWORD pcb, LPOVERLAPPED po) {
    if (h != g_hWatched)
        return g_pfnWriteFile(h, p, cb, pcb, po);
    if (g_cWritesToFail > 0) {
        // As a port set to abort on error answers every write until its
        // error state is cleared.
        g_cWritesToFail--;
        g_calls.push_back("WriteFile failed");
        if (pcb)
            *pcb = 0;
        SetLastError(ERROR_OPERATION_ABORTED);
        return FALSE;
    }
    g_calls.push_back("WriteFile");
    BOOL bOk = g_pfnWriteFile(h, p, cb, pcb, po);
    g_cbLastReported = pcb ? *pcb : 0;
    return bOk;
}

BOOL WINAPI SpyFlushFileBuffers(HANDLE h) {
    if (h == g_hWatched)
        g_calls.push_back("FlushFileBuffers");
    return g_pfnFlushFileBuffers(h);
}

BOOL WINAPI SpyCloseHandle(HANDLE h) {
    if (h == g_hWatched) {
        g_calls.push_back("CloseHandle");
        g_hClosedComm = g_hComm;
    }
    return g_pfnCloseHandle(h);
}

BOOL WINAPI SpyPurgeComm(HANDLE h, DWORD dwFlags) {
    if (h == g_hWatched)
        g_calls.push_back("PurgeComm " + std::to_string(dwFlags));
    return g_pfnPurgeComm(h, dwFlags);
}

// The opening's calls are on a handle not yet watched: any handle counts.
BOOL WINAPI SpyGetCommState(HANDLE h, LPDCB pDcb) {
    if (g_bFailGetCommState) {
        // A driver that cannot report the line: nothing to start from.
        std::memset(pDcb, 0xFF, sizeof *pDcb);
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    BOOL bOk = g_pfnGetCommState(h, pDcb);
    if (bOk && g_bGetCommStateWorst) {
        // The worst a driver or the last program could leave: every flag
        // that can hold a write up, set.
        pDcb->fOutxCtsFlow = 1;
        pDcb->fOutxDsrFlow = 1;
        pDcb->fDtrControl = DTR_CONTROL_HANDSHAKE;
        pDcb->fDsrSensitivity = 1;
        pDcb->fTXContinueOnXoff = 0;
        pDcb->fOutX = 1;
        pDcb->fInX = 1;
        pDcb->fErrorChar = 1;
        pDcb->fNull = 1;
        pDcb->fRtsControl = RTS_CONTROL_TOGGLE;
        pDcb->fAbortOnError = 1;
    }
    return bOk;
}

BOOL WINAPI SpySetCommState(HANDLE h, LPDCB pDcb) {
    g_dcbGiven = *pDcb;
    return g_pfnSetCommState(h, pDcb);
}

BOOL WINAPI SpyClearCommError(HANDLE h, LPDWORD pErrors, LPCOMSTAT pStat) {
    if (h == g_hWatched)
        g_calls.push_back("ClearCommError");
    return g_pfnClearCommError(h, pErrors, pStat);
}

class SerialCalls : public ::testing::Test {
  protected:
    void SetUp() override {
        Patch("WriteFile", &SpyWriteFile, &g_pfnWriteFile);
        Patch("FlushFileBuffers", &SpyFlushFileBuffers, &g_pfnFlushFileBuffers);
        Patch("CloseHandle", &SpyCloseHandle, &g_pfnCloseHandle);
        Patch("ClearCommError", &SpyClearCommError, &g_pfnClearCommError);
        Patch("PurgeComm", &SpyPurgeComm, &g_pfnPurgeComm);
        Patch("GetCommState", &SpyGetCommState, &g_pfnGetCommState);
        Patch("SetCommState", &SpySetCommState, &g_pfnSetCommState);
        ASSERT_TRUE(g_pfnWriteFile && g_pfnFlushFileBuffers && g_pfnCloseHandle &&
                    g_pfnClearCommError && g_pfnPurgeComm && g_pfnGetCommState && g_pfnSetCommState)
            << "the serial module's imports were not found";
        ASSERT_TRUE(m_hub.Map(6));
        ASSERT_EQ(OpenComPort(6, 115200, 8, NOPARITY, ONESTOPBIT), COMPORT_OK);
        g_hWatched = g_hComm;
        g_calls.clear();
        g_cWritesToFail = 0;
    }
    void TearDown() override {
        CloseComPort();
        g_hWatched = INVALID_HANDLE_VALUE;
        m_hub.Unmap(6);
    }
    CPtyHub m_hub;
};

// The packet as written, to compare with what reached the line.
const std::string kTorqueOff = TorqueOffHex();

TEST_F(SerialCalls, TheLastPacketIsFlushedBeforeTheClose) {
    WriteComPort(kTorquePacketSize, kTorqueOffPacket);
    CloseComPort();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"WriteFile", "FlushFileBuffers", "CloseHandle"}));
    EXPECT_EQ(HexBytes(m_hub.Wait(6, kTorquePacketSize)), kTorqueOff);
    EXPECT_EQ(g_hComm, INVALID_HANDLE_VALUE);
}

// The handle leaves g_hComm before it is closed: a last write from another
// thread in between finds no port rather than a closed (or reused) handle.
// Each way of letting the port go, as a table.
TEST_F(SerialCalls, TheHandleIsClearedBeforeItIsClosed) {
    void (*const kClosings[])() = {[] { CloseComPort(); }, [] { AbandonComPort(); }};
    for (auto pfnClose : kClosings) {
        if (g_hComm == INVALID_HANDLE_VALUE) {
            ASSERT_EQ(OpenComPort(6, 115200, 8, NOPARITY, ONESTOPBIT), COMPORT_OK);
            g_hWatched = g_hComm;
        }
        g_hClosedComm = g_hWatched;
        g_calls.clear();
        pfnClose();
        ASSERT_NE(std::find(g_calls.begin(), g_calls.end(), "CloseHandle"), g_calls.end());
        EXPECT_EQ(g_hClosedComm, INVALID_HANDLE_VALUE);
    }
}

// A write that times out (the count comes short) means a line that may
// never drain: the close drops what is queued instead of flushing.
TEST_F(SerialCalls, AfterAStuckWriteTheCloseDropsInsteadOfFlushing) {
    g_cWritesToFail = 1;
    EXPECT_FALSE(WriteComPortConfirmed(kTorquePacketSize, kTorqueOffPacket));
    g_calls.clear();
    EXPECT_FALSE(CloseComPort());
    const std::string kDrop = "PurgeComm " + std::to_string(PURGE_TXABORT | PURGE_TXCLEAR);
    EXPECT_EQ(g_calls, (std::vector<std::string>{kDrop, "CloseHandle"}));
}

// Before a packet that must go: the echo of earlier packets dropped from
// the input queue, then the error state cleared.
TEST_F(SerialCalls, ClearingThePortEmptiesTheInputAndClearsTheErrorState) {
    ClearComPortState();
    WriteComPort(kTorquePacketSize, kTorqueOffPacket);
    const std::string kInputDrop = "PurgeComm " + std::to_string(PURGE_RXCLEAR);
    EXPECT_EQ(g_calls, (std::vector<std::string>{kInputDrop, "ClearCommError", "WriteFile"}));
    EXPECT_EQ(HexBytes(m_hub.Wait(6, kTorquePacketSize)), kTorqueOff);
}

// Whatever the driver or the last program left set, the line is given no
// flow control, no abort on error, DTR and RTS up.
TEST_F(SerialCalls, EveryFlagThatCanHoldAWriteIsSet) {
    CloseComPort();
    g_bGetCommStateWorst = TRUE;
    int code = OpenComPort(6, 115200, 8, NOPARITY, ONESTOPBIT);
    g_bGetCommStateWorst = FALSE;
    ASSERT_EQ(code, COMPORT_OK);
    g_hWatched = g_hComm;
    struct {
        const char* pszFlag;
        DWORD dwGiven, dwWanted;
    } const kFlags[] = {
        {"fBinary", g_dcbGiven.fBinary, 1},
        {"fOutxCtsFlow", g_dcbGiven.fOutxCtsFlow, 0},
        {"fOutxDsrFlow", g_dcbGiven.fOutxDsrFlow, 0},
        {"fDtrControl", g_dcbGiven.fDtrControl, DTR_CONTROL_ENABLE},
        {"fDsrSensitivity", g_dcbGiven.fDsrSensitivity, 0},
        {"fTXContinueOnXoff", g_dcbGiven.fTXContinueOnXoff, 1},
        {"fOutX", g_dcbGiven.fOutX, 0},
        {"fInX", g_dcbGiven.fInX, 0},
        {"fErrorChar", g_dcbGiven.fErrorChar, 0},
        {"fNull", g_dcbGiven.fNull, 0},
        {"fRtsControl", g_dcbGiven.fRtsControl, RTS_CONTROL_ENABLE},
        {"fAbortOnError", g_dcbGiven.fAbortOnError, 0},
    };
    for (const auto& flag : kFlags)
        EXPECT_EQ(flag.dwGiven, flag.dwWanted) << flag.pszFlag;
    EXPECT_EQ(g_dcbGiven.DCBlength, sizeof(DCB));
    EXPECT_EQ(g_dcbGiven.BaudRate, 115200u);
}

// A port that cannot report its line settings is a failed opening at its
// own step, and leaves no port open and no claim held.
TEST_F(SerialCalls, AFailedGetCommStateFailsTheOpening) {
    CloseComPort();
    g_bFailGetCommState = TRUE;
    int code = OpenComPort(6, 115200, 8, NOPARITY, ONESTOPBIT);
    g_bFailGetCommState = FALSE;
    EXPECT_EQ(code, COMPORT_ERR_GET_STATE);
    EXPECT_EQ(g_hComm, INVALID_HANDLE_VALUE);
    EXPECT_EQ(g_hCommClaim, nullptr);
    EXPECT_EQ(m_hub.Openers(6), 0);
    // Nothing was left behind: the next opening works.
    ASSERT_EQ(OpenComPort(6, 115200, 8, NOPARITY, ONESTOPBIT), COMPORT_OK);
    g_hWatched = g_hComm;
}

TEST_F(SerialCalls, AFailedWriteClearsThePortsErrorStateForTheNext) {
    g_cWritesToFail = 1;
    EXPECT_EQ(WriteComPort(kTorquePacketSize, kTorqueOnPacket), 0);
    // The count stays what the platform reports.
    EXPECT_EQ(WriteComPort(kTorquePacketSize, kTorqueOffPacket),
              static_cast<int>(g_cbLastReported));
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"WriteFile failed", "ClearCommError", "WriteFile"}));
    // The failed packet never went; the next one did.
    EXPECT_EQ(HexBytes(m_hub.Wait(6, kTorquePacketSize)), kTorqueOff);
}

TEST_F(SerialCalls, AWriteInDistressWritesAndFlushesAndLeavesThePortAsItIs) {
    WriteComPortInDistress(kTorquePacketSize, kTorqueOffPacket);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"WriteFile", "FlushFileBuffers"}));
    EXPECT_EQ(g_hComm, g_hWatched);
    EXPECT_EQ(HexBytes(m_hub.Wait(6, kTorquePacketSize)), kTorqueOff);

    // With no port open it does nothing at all.
    CloseComPort();
    g_calls.clear();
    WriteComPortInDistress(kTorquePacketSize, kTorqueOffPacket);
    EXPECT_TRUE(g_calls.empty());
}

} // namespace
