// The serial module: opening \\.\COMn with the servo's line settings and
// write time-outs, writing packets, closing.  The port handle and the
// settings last given live in module globals, as a C library keeps them.
#include "servo/SerialPort.h"

#include <cassert>
#include <cstdio>
#include <cwchar>

#include "servo/ServoGuard.h"

// DCBlength is 28 in the 32-bit and the 64-bit program alike: the
// structure holds no pointer.
static_assert(sizeof(DCB) == 28, "DCB must be the 28-byte structure");

HANDLE g_hComm = INVALID_HANDLE_VALUE;
COMMTIMEOUTS g_commTimeouts;
DCB g_dcb;
HANDLE g_hCommClaim = nullptr;

// TRUE when the last write failed or came short: the port may not drain,
// and a wait for it to drain could last for ever.  A write that goes whole
// afterwards shows the line taking bytes again (an error state cleared, a
// held line let go).
static BOOL g_bWriteStuck = FALSE;

// Takes the port handle out of g_hComm before it is closed.  The exchange
// is atomic: a fault on another thread that writes its last words in the
// meantime reads either the open handle or none, never one already closed
// (whose value the system may have given to something else by then).
static HANDLE TakeComHandle() {
    return InterlockedExchangePointer(&g_hComm, INVALID_HANDLE_VALUE);
}

// The port's claim goes with the port, after the handle is closed.
static void ReleaseClaim() {
    if (g_hCommClaim) {
        CloseHandle(g_hCommClaim);
        g_hCommClaim = nullptr;
    }
}

// Closes the handle of a half-made opening and hands back its step code.
static int FailOpening(int code) {
    CloseHandle(TakeComHandle());
    ReleaseClaim();
    return code;
}

void ComPortClaimName(unsigned int port, wchar_t* pszName, int cchName) {
    // Local: the session's own namespace, which needs no privilege.  Across
    // sessions the port driver's own rule (one opening at a time) holds.
    std::swprintf(pszName, static_cast<size_t>(cchName), L"Local\\NGauge-COM%u",
                  ComDeviceNumber(port));
}

// Claims COM<port> for this process: FALSE when another copy holds it.
static BOOL ClaimPort(unsigned int port) {
    assert(g_hCommClaim == nullptr);
    wchar_t szName[32];
    ComPortClaimName(port, szName, 32);
    HANDLE hClaim = CreateMutexW(nullptr, FALSE, szName);
    if (hClaim == nullptr)
        return FALSE; // held by another user's copy: not ours to open
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(hClaim);
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    g_hCommClaim = hClaim;
    return TRUE;
}

int OpenComPort(unsigned int port, DWORD baudRate, BYTE byteSize, BYTE parity, BYTE stopBits) {
    // "\\.\COM65535" is the longest name: 12 characters and the terminator.
    char szName[16];
    std::snprintf(szName, sizeof szName, "\\\\.\\COM%u", ComDeviceNumber(port));

    assert(g_hComm == INVALID_HANDLE_VALUE);
    if (!ClaimPort(port))
        return COMPORT_ERR_IN_USE;
    g_bWriteStuck = FALSE;
    g_hComm = CreateFileA(szName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (g_hComm == INVALID_HANDLE_VALUE) {
        DWORD dwError = GetLastError();
        ReleaseClaim();
        SetLastError(dwError); // the caller names the port missing by it
        return COMPORT_ERR_OPEN;
    }

    if (!SetCommMask(g_hComm, 0))
        return FailOpening(COMPORT_ERR_MASK);

    if (!SetupComm(g_hComm, 4096, 4096))
        return FailOpening(COMPORT_ERR_SETUP);

    // Reads return at once (the port is never read); a write may take 20 ms
    // per byte before it gives up, so a 10-byte packet waits at most 200 ms.
    g_commTimeouts.ReadIntervalTimeout = MAXDWORD;
    g_commTimeouts.ReadTotalTimeoutMultiplier = 0;
    g_commTimeouts.ReadTotalTimeoutConstant = 0;
    g_commTimeouts.WriteTotalTimeoutMultiplier = 20;
    g_commTimeouts.WriteTotalTimeoutConstant = 0;
    if (!SetCommTimeouts(g_hComm, &g_commTimeouts))
        return FailOpening(COMPORT_ERR_TIMEOUTS);

    // Start from what the port reports, for the fields no write depends on
    // (the XON/XOFF characters and limits); every flag that could hold a
    // write up is set here, whatever the driver or the last program left.
    g_dcb.DCBlength = sizeof(DCB);
    if (!GetCommState(g_hComm, &g_dcb))
        return FailOpening(COMPORT_ERR_GET_STATE);
    g_dcb.DCBlength = sizeof(DCB);
    g_dcb.BaudRate = baudRate;
    g_dcb.fBinary = 1;
    g_dcb.fParity = 1;
    // No flow control of any kind: the servo has no handshake lines, and
    // a line held low would stall every write until its time-out.
    g_dcb.fOutxCtsFlow = 0;
    g_dcb.fOutxDsrFlow = 0;
    g_dcb.fDsrSensitivity = 0;
    g_dcb.fOutX = 0;
    g_dcb.fInX = 0;
    g_dcb.fTXContinueOnXoff = 1;
    // DTR and RTS up: some adapters and half-duplex buffers power their
    // driver from them or transmit only while one is up.
    g_dcb.fDtrControl = DTR_CONTROL_ENABLE;
    g_dcb.fRtsControl = RTS_CONTROL_ENABLE;
    // An error on the line must not refuse every later write, and nothing
    // is to be read, so nothing is stripped or replaced.
    g_dcb.fAbortOnError = 0;
    g_dcb.fNull = 0;
    g_dcb.fErrorChar = 0;
    g_dcb.ByteSize = byteSize;
    g_dcb.Parity = parity;
    g_dcb.StopBits = stopBits;
    if (!SetCommState(g_hComm, &g_dcb))
        return FailOpening(COMPORT_ERR_STATE);

    // Whatever becomes of this process, the guard can still reach the servo.
    ServoGuardTakePort(g_hComm);
    return COMPORT_OK;
}

// One write: the count the platform reports, or -1 when it failed or there
// is nothing to write to.
static int WritePort(int count, const unsigned char* pBytes) {
    if (g_hComm == INVALID_HANDLE_VALUE || count <= 0 || pBytes == nullptr)
        return -1;
    DWORD dwWritten = 0;
    if (!WriteFile(g_hComm, pBytes, static_cast<DWORD>(count), &dwWritten, nullptr)) {
        g_bWriteStuck = TRUE;
        // A port that aborts on error refuses every later write until its
        // error state is cleared; the next packet (torque off, say) must go.
        DWORD dwErrors = 0;
        ClearCommError(g_hComm, &dwErrors, nullptr);
        return -1;
    }
    // A short count is a write time-out: the line does not drain.
    g_bWriteStuck = dwWritten < static_cast<DWORD>(count);
    return static_cast<int>(dwWritten);
}

void ClearComPortState() {
    if (g_hComm == INVALID_HANDLE_VALUE)
        return;
    PurgeComm(g_hComm, PURGE_RXCLEAR);
    DWORD dwErrors = 0;
    ClearCommError(g_hComm, &dwErrors, nullptr);
}

int WriteComPort(int count, const unsigned char* pBytes) {
    int written = WritePort(count, pBytes);
    return written < 0 ? 0 : written;
}

BOOL WriteComPortConfirmed(int count, const unsigned char* pBytes) {
    return WritePort(count, pBytes) == count;
}

// A port's name as the serial drivers write it, "COM" and its number
// (at most 65535) and nothing more: the number, or FALSE for any other
// name.  By hand rather than with swscanf, whose scanner and the
// floating-point reading it carries would be a twentieth of the program.
static BOOL ParseComName(const WCHAR* pszName, unsigned int* pPort) {
    if (pszName[0] != L'C' || pszName[1] != L'O' || pszName[2] != L'M' || pszName[3] == 0)
        return FALSE;
    unsigned int port = 0;
    for (const WCHAR* p = pszName + 3; *p; p++) {
        if (*p < L'0' || *p > L'9')
            return FALSE;
        port = port * 10 + static_cast<unsigned int>(*p - L'0');
        if (port > 0xFFFF)
            return FALSE;
    }
    *pPort = port;
    return TRUE;
}

// The names the serial drivers list there are those of the ports present
// now: a USB adapter's entry comes when it is plugged in and goes when it
// is pulled.  A value's data is the port's name ("COM3"); its value name is
// the driver's own device name, of no use here.
int ListComPorts(int* pPorts, int cMax) {
    HKEY hKey;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &hKey) !=
        ERROR_SUCCESS)
        return 0;
    int cFound = 0;
    for (DWORD i = 0; cFound < cMax; i++) {
        WCHAR szValue[256];
        WCHAR szData[32] = {};
        DWORD cchValue = 256;
        DWORD cbData = sizeof szData - sizeof(WCHAR); // room for a terminator
        DWORD dwType = 0;
        LONG lResult = RegEnumValueW(hKey, i, szValue, &cchValue, nullptr, &dwType,
                                     reinterpret_cast<BYTE*>(szData), &cbData);
        if (lResult == ERROR_NO_MORE_ITEMS)
            break;
        if (lResult != ERROR_SUCCESS || dwType != REG_SZ)
            continue; // a name too long for any port, or not a name at all
        unsigned int port = 0;
        if (!ParseComName(szData, &port))
            continue;
        // In order, once each: the list is for a person to read.
        int at = cFound;
        while (at > 0 && pPorts[at - 1] > static_cast<int>(port))
            at--;
        if (at > 0 && pPorts[at - 1] == static_cast<int>(port))
            continue;
        for (int j = cFound; j > at; j--)
            pPorts[j] = pPorts[j - 1];
        pPorts[at] = static_cast<int>(port);
        cFound++;
    }
    RegCloseKey(hKey);
    return cFound;
}

// Lets the handle go: the guard's copy first (with it the port would stay
// open), g_hComm cleared before the handle is closed, the claim last.
static void ClosePortHandle() {
    ServoGuardDropPort();
    HANDLE hComm = TakeComHandle();
    CloseHandle(hComm);
    ReleaseClaim();
}

BOOL CloseComPort() {
    if (g_hComm == INVALID_HANDLE_VALUE)
        return TRUE;
    BOOL bFlushed = FALSE;
    if (g_bWriteStuck) {
        // A port that let a write time out may never drain, and the flush
        // would wait for it: what is still queued is dropped instead.
        PurgeComm(g_hComm, PURGE_TXABORT | PURGE_TXCLEAR);
    } else {
        // Some USB-serial drivers drop what is still queued when the
        // handle closes, and the last thing written is the torque-off
        // packet.
        bFlushed = FlushFileBuffers(g_hComm);
    }
    ClosePortHandle();
    return bFlushed;
}

void AbandonComPort() {
    if (g_hComm == INVALID_HANDLE_VALUE)
        return;
    // No flush: on a stuck adapter it could wait for ever.
    PurgeComm(g_hComm, PURGE_TXABORT | PURGE_TXCLEAR);
    ClosePortHandle();
}

void WriteComPortInDistress(int count, const unsigned char* pBytes) {
    // Two system calls on the handle as it is: no allocation, no lock, no
    // module state changed, since the process may be going down from
    // anywhere, a heap or loader lock held included.  The handle is read
    // with the same atomic exchange the closing uses (exchanging it for
    // itself changes nothing), so it is the open handle or none.
    HANDLE hComm =
        InterlockedCompareExchangePointer(&g_hComm, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE);
    if (hComm == INVALID_HANDLE_VALUE || count <= 0 || pBytes == nullptr)
        return;
    DWORD dwWritten = 0;
    if (WriteFile(hComm, pBytes, static_cast<DWORD>(count), &dwWritten, nullptr))
        FlushFileBuffers(hComm);
}
