// The one serial port that carries the servo packets.
//
// A small module of plain functions and module state in the manner of a C
// library: OpenComPort configures \\.\COMn for the servo, WriteComPort sends
// bytes, CloseComPort lets it go.  At most one port is open at a time.  The
// port is never read.  Each opening hands a duplicate of the port to the
// servo guard, when one runs, and each closing takes it back first
// (servo/ServoGuard.h).
#pragma once

#include <windows.h>

// Step codes of OpenComPort: 0, or the step that failed.
enum {
    COMPORT_OK = 0,
    COMPORT_ERR_OPEN = -1,      // CreateFileA
    COMPORT_ERR_MASK = -2,      // SetCommMask
    COMPORT_ERR_SETUP = -3,     // SetupComm
    COMPORT_ERR_TIMEOUTS = -4,  // SetCommTimeouts
    COMPORT_ERR_STATE = -5,     // SetCommState
    COMPORT_ERR_IN_USE = -6,    // another copy of this program holds the port
    COMPORT_ERR_GET_STATE = -7, // GetCommState
};

extern HANDLE g_hComm;              // INVALID_HANDLE_VALUE when no port is open
extern COMMTIMEOUTS g_commTimeouts; // applied at each opening
extern DCB g_dcb;                   // line settings applied at each opening
extern HANDLE g_hCommClaim;         // the port's named mutex while it is open, or null

// The number in the device's name, COM<n>, for a port number: its low 16
// bits.  A port number is any int COM_NO holds, a negative one included.
inline unsigned int ComDeviceNumber(unsigned int port) {
    return port & 0xFFFF;
}

// Opens \\.\COM<port> (the port number reduced to 16 bits) with the given
// line settings.  Returns 0, or the negative code of the failing step; a
// failure leaves no port open.  The port is first claimed by a mutex named
// after it (ComPortClaimName), held while it is open: a second copy of this
// program gets COMPORT_ERR_IN_USE even where the platform would let two
// processes open one port.
int OpenComPort(unsigned int port, DWORD baudRate, BYTE byteSize, BYTE parity, BYTE stopBits);

// Writes `count` bytes to the open port.  Returns the count the platform
// reports written, or 0 on failure or when no port is open.
int WriteComPort(int count, const unsigned char* pBytes);

// The same, telling only whether the bytes went: TRUE when the platform
// took the write and reports every byte written.  A short count is a
// failure: it is what a write time-out gives (a stuck adapter, a line held
// by flow control).  FALSE too when no port is open.
BOOL WriteComPortConfirmed(int count, const unsigned char* pBytes);

// Empties the port's input queue and clears its error state.  Before a
// packet that must go: an adapter that echoes what it sends fills an input
// queue nobody reads, and a port that aborts on an error refuses every
// write until its error state is cleared.
void ClearComPortState();

// The name of the mutex that claims COM<port>: "Local\NGauge-COM<port>".
void ComPortClaimName(unsigned int port, wchar_t* pszName, int cchName);

// The numbers of the COM ports this PC has now, as its serial drivers list
// them, in order and each once: at most `cMax` of them into `pPorts`, and
// how many there were.  0 when the list cannot be read.
int ListComPorts(int* pPorts, int cMax);

// Closes the open port, if any, once what was written has left.  FALSE
// when that wait failed (the device gone), or was not made because the
// last write failed or came short: a port that does not drain would hold
// the wait for ever, so what is queued is dropped instead.  Either way
// what was written last may not have reached the servo.
BOOL CloseComPort();

// Lets go of a port that no longer works, what is still queued dropped
// rather than waited for.
void AbandonComPort();

// For a process that is going down (an unhandled fault): writes the bytes
// to the open port and waits for them to leave, with nothing but the two
// system calls.  The port stays as it is.
void WriteComPortInDistress(int count, const unsigned char* pBytes);
