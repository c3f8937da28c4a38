// The servo guard: the program's side (starting it, telling it the port and
// the STOP packet, the last "done") and the guard's own life.
//
// How the handles reach the guard:
//   - the pipe's reading end and a handle of the program's own process
//     (SYNCHRONIZE only) are inherited, and nothing else: the guard is
//     started with an explicit list of the handles it inherits, so that no
//     other handle the program holds (a file, the settings file's claim,
//     standard output) goes with it.  Their values are on its command line.
//   - the port's handle is duplicated into the guard each time a port
//     opens, since ports open and close long after the guard started, and
//     taken back out of it (DUPLICATE_CLOSE_SOURCE) before the program
//     closes its own.  Taking it back is done by the program itself and is
//     over when the call returns: the port is then free at once, for an
//     opening of the same port right after, which a guard still holding it
//     would make fail.
//
// The guard acts only once the program's process has ended: two processes
// never write to the port at the same time.
#include "servo/ServoGuard.h"

#include <cassert>
#include <cstring>
#include <cwchar>

#include "servo/GuardProtocol.h"
#include "servo/ServoPackets.h"

// --- the program's side -------------------------------------------------------

static HANDLE g_hGuardProcess = nullptr; // the guard's process
static HANDLE g_hGuardPipe = nullptr;    // the pipe's writing end
static HANDLE g_hGuardPort = nullptr;    // the guard's duplicate: a value in its process

// What the guard gets when it starts late (ServoGuard.h): whether one is
// still to be started, the port open now and the STOP packet in force.
static bool g_bGuardWanted = false;
static HANDLE g_hPortInUse = nullptr;
static bool g_bStopKnown = false;
static unsigned char g_stopPacket[kPositionPacketSize];

// The guard is gone (its end of the pipe closed): nothing more goes to it.
static void LetGuardGo() {
    if (g_hGuardPipe)
        CloseHandle(g_hGuardPipe);
    if (g_hGuardProcess)
        CloseHandle(g_hGuardProcess);
    g_hGuardPipe = g_hGuardProcess = g_hGuardPort = nullptr;
}

static void SendToGuard(const GuardMessage& message) {
    if (!g_hGuardPipe)
        return;
    unsigned char record[kGuardRecordSize];
    EncodeGuardMessage(message, record);
    // A pipe's write of a few bytes goes whole or fails; a guard that is
    // gone breaks the pipe.
    DWORD cbWritten = 0;
    if (!WriteFile(g_hGuardPipe, record, kGuardRecordSize, &cbWritten, nullptr) ||
        cbWritten != kGuardRecordSize)
        LetGuardGo();
}

// The inheritable copies the guard gets, made and closed around its start.
struct GuardInheritance {
    HANDLE hSelf = nullptr;
    HANDLE hRead = nullptr;
    LPPROC_THREAD_ATTRIBUTE_LIST pAttributes = nullptr;

    ~GuardInheritance() {
        if (pAttributes) {
            DeleteProcThreadAttributeList(pAttributes);
            HeapFree(GetProcessHeap(), 0, pAttributes);
        }
        if (hRead)
            CloseHandle(hRead);
        if (hSelf)
            CloseHandle(hSelf);
    }
};

// Starts the guard process; the caller tells it the port and STOP.
static BOOL LaunchGuard() {
    assert(!g_hGuardProcess);
    WCHAR szExe[MAX_PATH];
    DWORD cchExe = GetModuleFileNameW(nullptr, szExe, MAX_PATH);
    // The system folder as its current directory: the guard must not hold
    // the program's folder (which the user may want to move or delete once
    // the program has ended).
    WCHAR szSystem[MAX_PATH];
    UINT cchSystem = GetSystemDirectoryW(szSystem, MAX_PATH);
    if (cchExe == 0 || cchExe >= MAX_PATH || cchSystem == 0 || cchSystem >= MAX_PATH)
        return FALSE;

    GuardInheritance inherit;
    HANDLE hWrite = nullptr;
    if (!CreatePipe(&inherit.hRead, &hWrite, nullptr, 0))
        return FALSE;
    SIZE_T cbAttributes = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &cbAttributes);
    inherit.pAttributes =
        static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(HeapAlloc(GetProcessHeap(), 0, cbAttributes));
    if (inherit.pAttributes &&
        !InitializeProcThreadAttributeList(inherit.pAttributes, 1, 0, &cbAttributes)) {
        HeapFree(GetProcessHeap(), 0, inherit.pAttributes);
        inherit.pAttributes = nullptr;
    }
    HANDLE ahInherit[2] = {};
    if (!inherit.pAttributes ||
        !SetHandleInformation(inherit.hRead, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) ||
        !DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(),
                         &inherit.hSelf, SYNCHRONIZE, TRUE, 0)) {
        CloseHandle(hWrite);
        return FALSE;
    }
    ahInherit[0] = inherit.hSelf;
    ahInherit[1] = inherit.hRead;
    if (!UpdateProcThreadAttribute(inherit.pAttributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   ahInherit, sizeof ahInherit, nullptr, nullptr)) {
        CloseHandle(hWrite);
        return FALSE;
    }

    GuardArgs args;
    args.program = static_cast<uint64_t>(reinterpret_cast<UINT_PTR>(inherit.hSelf));
    args.pipe = static_cast<uint64_t>(reinterpret_cast<UINT_PTR>(inherit.hRead));
    // "<exe>" /guard P R
    WCHAR szCommand[MAX_PATH + 64];
    int cch = std::swprintf(szCommand, MAX_PATH + 64, L"\"%ls\" ", szExe);
    if (cch <= 0 || FormatGuardArgs(args, szCommand + cch, MAX_PATH + 64 - cch) == 0) {
        CloseHandle(hWrite);
        return FALSE;
    }

    // No standard handles (the program's output, when it has one, is no
    // business of the guard's), and no busy cursor for a program that never
    // shows a window.
    STARTUPINFOEXW si = {};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_FORCEOFFFEEDBACK;
    si.lpAttributeList = inherit.pAttributes;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(szExe, szCommand, nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT,
                        nullptr, szSystem, &si.StartupInfo, &pi)) {
        CloseHandle(hWrite);
        return FALSE;
    }
    CloseHandle(pi.hThread);
    g_hGuardProcess = pi.hProcess;
    g_hGuardPipe = hWrite;
    return TRUE;
}

void WantServoGuard() {
    g_bGuardWanted = true;
}

// The guard gets its duplicate of the open port `hComm`.
static void HandPortToGuard(HANDLE hComm) {
    // One port at a time: the last one was let go before it closed.
    assert(!g_hGuardPort);
    HANDLE hRemote = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), hComm, g_hGuardProcess, &hRemote, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return;
    g_hGuardPort = hRemote;
    GuardMessage message;
    message.kind = GUARD_PORT;
    message.port = static_cast<uint64_t>(reinterpret_cast<UINT_PTR>(hRemote));
    SendToGuard(message);
}

BOOL StartWantedServoGuard() {
    if (!g_bGuardWanted)
        return g_hGuardProcess != nullptr;
    g_bGuardWanted = false; // one try: a guard that failed to start stays away
    if (!LaunchGuard())
        return FALSE;
    // In the order start-up gives them when the guard is there from the
    // first: the STOP packet, then the port.
    if (g_bStopKnown)
        ServoGuardSetStopPacket(g_stopPacket);
    if (g_hPortInUse)
        HandPortToGuard(g_hPortInUse);
    return g_hGuardProcess != nullptr;
}

void ServoGuardTakePort(HANDLE hComm) {
    if (hComm == INVALID_HANDLE_VALUE)
        return;
    g_hPortInUse = hComm;
    if (g_hGuardProcess)
        HandPortToGuard(hComm);
}

void ServoGuardDropPort() {
    g_hPortInUse = nullptr;
    if (!g_hGuardPort)
        return;
    HANDLE hRemote = g_hGuardPort;
    g_hGuardPort = nullptr;
    // Told first, taken back after: a guard that reads the two in order
    // never writes to a handle it no longer has.
    GuardMessage message;
    message.kind = GUARD_PORT;
    message.port = 0;
    SendToGuard(message);
    if (!g_hGuardProcess)
        return;
    HANDLE hBack = nullptr;
    if (DuplicateHandle(g_hGuardProcess, hRemote, GetCurrentProcess(), &hBack, 0, FALSE,
                        DUPLICATE_CLOSE_SOURCE | DUPLICATE_SAME_ACCESS))
        CloseHandle(hBack);
}

void ServoGuardSetStopPacket(const unsigned char* pStopPacket) {
    assert(IsPositionPacket(pStopPacket));
    if (pStopPacket != g_stopPacket)
        std::memcpy(g_stopPacket, pStopPacket, kPositionPacketSize);
    g_bStopKnown = true;
    GuardMessage message;
    message.kind = GUARD_STOP;
    std::memcpy(message.stop, pStopPacket, kPositionPacketSize);
    SendToGuard(message);
}

void ServoGuardDone() {
    g_bGuardWanted = false; // none starts after the shut-down
    // A port still open here is closing with the process: the guard keeps
    // no copy of it.
    ServoGuardDropPort();
    GuardMessage message;
    message.kind = GUARD_DONE;
    SendToGuard(message);
    LetGuardGo();
}

// --- the guard's side ----------------------------------------------------------

// How long the guard waits, once the program has ended, for the rest of what
// it wrote: its end of the pipe went with it, so the read ends at once.  Only
// a copy of that end held elsewhere would make the guard wait this long.
static const DWORD kDrainMs = 250;

// Time for the servo to reach STOP from wherever it stands: its whole travel
// of 300 degrees at about 0.12 s per 60 degrees.
static const DWORD kStopTravelMs = 600;

// What the program has told so far; written by the reading thread, read by
// the guard's main thread.
struct GuardState {
    CRITICAL_SECTION cs;
    HANDLE hPipe = nullptr;
    HANDLE hPort = nullptr;
    unsigned char stop[kPositionPacketSize] = {};
    bool bStop = false;
    bool bDone = false;
    // A record that failed its check: the program and the guard no longer
    // agree, so nothing more is taken from it (a "done" included: writing
    // STOP and torque off after a normal end does no harm, keeping quiet
    // after a kill would).
    bool bGarbled = false;

    GuardState() { InitializeCriticalSection(&cs); }
    ~GuardState() { DeleteCriticalSection(&cs); }
    GuardState(const GuardState&) = delete;
    GuardState& operator=(const GuardState&) = delete;

    void Take(const GuardMessage& message) {
        switch (message.kind) {
        case GUARD_PORT:
            hPort = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(message.port));
            break;
        case GUARD_STOP:
            std::memcpy(stop, message.stop, kPositionPacketSize);
            bStop = true;
            break;
        case GUARD_DONE:
            bDone = true;
            break;
        }
    }

    // Whether the program said its shut-down is over (a "done" after a
    // garbled record is never taken).
    bool Done() {
        EnterCriticalSection(&cs);
        bool b = bDone;
        LeaveCriticalSection(&cs);
        return b;
    }
};

// The reading thread: one record after another, until "done" or the end of
// the pipe.  It keeps reading after a garbled record, so that the program's
// writes never fill the pipe and block it.
static DWORD WINAPI ReadProgram(void* pvState) {
    GuardState* pState = static_cast<GuardState*>(pvState);
    for (;;) {
        unsigned char record[kGuardRecordSize];
        DWORD cbHave = 0;
        while (cbHave < kGuardRecordSize) {
            DWORD cbRead = 0;
            if (!ReadFile(pState->hPipe, record + cbHave, kGuardRecordSize - cbHave, &cbRead,
                          nullptr) ||
                cbRead == 0)
                return 0;
            cbHave += cbRead;
        }
        GuardMessage message;
        EnterCriticalSection(&pState->cs);
        if (!pState->bGarbled) {
            if (DecodeGuardMessage(record, &message))
                pState->Take(message);
            else
                pState->bGarbled = true;
        }
        bool bDone = pState->bDone;
        LeaveCriticalSection(&pState->cs);
        if (bDone)
            return 0;
    }
}

static void WriteAndWait(HANDLE hPort, const unsigned char* pBytes, DWORD cb) {
    DWORD cbWritten = 0;
    if (WriteFile(hPort, pBytes, cb, &cbWritten, nullptr))
        FlushFileBuffers(hPort);
}

// The guard's watch, from its start to its last packet.
static void Guard(GuardState* pState, HANDLE hProgram, HANDLE hReader) {
    // The reader ends first at "done" (or when the pipe closes while the
    // program still runs, which a normal program never does: then it is
    // the program's end that decides).
    HANDLE ahWait[2] = {hProgram, hReader};
    DWORD dwWait = WaitForMultipleObjects(2, ahWait, FALSE, INFINITE);
    if (dwWait == WAIT_OBJECT_0 + 1) {
        if (pState->Done())
            return;
        dwWait = WaitForSingleObject(hProgram, INFINITE);
    } else {
        WaitForSingleObject(hReader, kDrainMs);
    }
    // Without a program to wait on, the guard cannot tell when it may
    // write: it goes without a word.
    if (dwWait != WAIT_OBJECT_0 || pState->Done())
        return;

    EnterCriticalSection(&pState->cs);
    HANDLE hPort = pState->hPort;
    bool bStop = pState->bStop;
    unsigned char stop[kPositionPacketSize];
    std::memcpy(stop, pState->stop, kPositionPacketSize);
    LeaveCriticalSection(&pState->cs);
    if (!hPort)
        return;
    // The program is gone without its shut-down: the train stops first, the
    // torque goes off once the servo is there.
    if (bStop) {
        WriteAndWait(hPort, stop, kPositionPacketSize);
        Sleep(kStopTravelMs);
    }
    WriteAndWait(hPort, kTorqueOffPacket, kTorquePacketSize);
    // The handle goes with the process, which ends now.
}

BOOL RunServoGuardIfAsked(const wchar_t* pszCommandLine) {
    GuardArgs args;
    switch (ParseGuardSwitch(pszCommandLine, &args)) {
    case GUARD_SWITCH_NONE:
        return FALSE;
    case GUARD_SWITCH_BAD:
        return TRUE;
    case GUARD_SWITCH_OK:
        break;
    }
    HANDLE hProgram = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(args.program));
    GuardState* pState = new GuardState;
    pState->hPipe = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(args.pipe));
    HANDLE hReader = CreateThread(nullptr, 0, ReadProgram, pState, 0, nullptr);
    if (!hReader) {
        delete pState;
        return TRUE;
    }
    Guard(pState, hProgram, hReader);
    // The state goes only with its reader; one still waiting on a pipe that
    // some copy keeps open goes with the process, which ends now.
    if (WaitForSingleObject(hReader, 0) == WAIT_OBJECT_0)
        delete pState;
    CloseHandle(hReader);
    return TRUE;
}
