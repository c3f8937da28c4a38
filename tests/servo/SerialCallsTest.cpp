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
    if (h == g_hWatched)
        g_calls.push_back("CloseHandle");
    return g_pfnCloseHandle(h);
}

BOOL WINAPI SpyClearCommError(HANDLE h, LPDWORD pErrors, LPCOMSTAT pStat) {
    if (h == g_hWatched)
        g_calls.push_back("ClearCommError");
    return g_pfnClearCommError(h, pErrors, pStat);
}

template <class F> void Patch(const char* pszName, F pfnSpy, F* ppfnReal) {
    if (!*ppfnReal)
        *ppfnReal = reinterpret_cast<F>(PatchImport(pszName, reinterpret_cast<void*>(pfnSpy)));
}

class SerialCalls : public ::testing::Test {
  protected:
    void SetUp() override {
        Patch("WriteFile", &SpyWriteFile, &g_pfnWriteFile);
        Patch("FlushFileBuffers", &SpyFlushFileBuffers, &g_pfnFlushFileBuffers);
        Patch("CloseHandle", &SpyCloseHandle, &g_pfnCloseHandle);
        Patch("ClearCommError", &SpyClearCommError, &g_pfnClearCommError);
        ASSERT_TRUE(g_pfnWriteFile && g_pfnFlushFileBuffers && g_pfnCloseHandle &&
                    g_pfnClearCommError)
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
