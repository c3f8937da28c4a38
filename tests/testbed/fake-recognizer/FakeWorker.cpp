// The stand-in's lock and its own thread, the worker, which reads the
// script while nobody calls in and posts every notification, as SAPI
// announces events from a thread of its own rather than from the caller's.
#include "tests/testbed/fake-recognizer/FakeRecognizer.h"

#include <atomic>
#include <cassert>

// How often the worker reads the script when nothing wakes it.
static const DWORD kRoundMs = 10;

static CRITICAL_SECTION g_csFake;
// Who holds g_csFake, and how deep; written only by the holder.
static std::atomic<DWORD> g_dwLockOwner{0};
static int g_cLockDepth;

// Starting and stopping the worker are serialised by a lock of their own,
// which the worker never takes: the stopper holds it while it waits.
static CRITICAL_SECTION g_csWorker;
static HANDLE g_hWorker;                   // under g_csWorker
static std::atomic<DWORD> g_dwWorkerId{0}; // 0 while none runs
// The worker's wake-up event and its stop flag, under g_csFake.
static HANDLE g_hWake;
static bool g_bStop;

// --- the lock --------------------------------------------------------------

void FakeLockInit() {
    InitializeCriticalSection(&g_csFake);
    InitializeCriticalSection(&g_csWorker);
}

void FakeLockTerm() {
    DeleteCriticalSection(&g_csWorker);
    DeleteCriticalSection(&g_csFake);
}

CFakeLock::CFakeLock() {
    EnterCriticalSection(&g_csFake);
    if (g_cLockDepth++ == 0)
        g_dwLockOwner = GetCurrentThreadId();
}

CFakeLock::~CFakeLock() {
    if (--g_cLockDepth == 0)
        g_dwLockOwner = 0;
    LeaveCriticalSection(&g_csFake);
}

bool CFakeLock::IsHeld() {
    return g_dwLockOwner == GetCurrentThreadId();
}

// --- the worker ------------------------------------------------------------

static DWORD WINAPI WorkerMain(void* pvWake) {
    HANDLE hWake = static_cast<HANDLE>(pvWake);
    for (;;) {
        WaitForSingleObject(hWake, kRoundMs);
        CFakeLock lock;
        if (g_bStop)
            return 0;
        // Lines go to the newest recogniser, as they would to the one a
        // program has just made.
        if (!g_fakeRecognizers.empty())
            g_fakeRecognizers.back()->Poll();
        for (CFakeContext* pContext : g_fakeContexts)
            pContext->PostOwed();
    }
}

void FakeWorkerStart() {
    EnterCriticalSection(&g_csWorker);
    if (!g_hWorker) {
        HANDLE hWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (hWake) {
            {
                CFakeLock lock;
                g_hWake = hWake;
                g_bStop = false;
            }
            // Started once its id is known, which it checks itself by.
            DWORD dwId = 0;
            g_hWorker = CreateThread(nullptr, 0, WorkerMain, hWake, CREATE_SUSPENDED, &dwId);
            if (g_hWorker) {
                g_dwWorkerId = dwId;
                ResumeThread(g_hWorker);
            } else {
                // No worker, no notifications: the report shows
                // worker-thread 0 and a test waiting for a post fails.
                CFakeLock lock;
                g_hWake = nullptr;
                CloseHandle(hWake);
            }
        }
    }
    LeaveCriticalSection(&g_csWorker);
}

void FakeWorkerStopIfIdle() {
    // The worker waits for the lock and cannot wait for itself: either
    // would hang here for ever.  Neither happens (the worker releases no
    // object, and no object is released under the lock); should it, the
    // worker is left running rather than the process hung, and
    // DllCanUnloadNow keeps the module loaded under it.
    assert(!CFakeLock::IsHeld());
    assert(GetCurrentThreadId() != g_dwWorkerId);
    if (CFakeLock::IsHeld() || GetCurrentThreadId() == g_dwWorkerId)
        return;

    EnterCriticalSection(&g_csWorker);
    // Counted again under the start lock: a recogniser made meanwhile on
    // another thread keeps the worker it found running.
    if (g_hWorker && FakeLiveObjects() == 0) {
        HANDLE hWake;
        {
            CFakeLock lock;
            g_bStop = true;
            hWake = g_hWake;
        }
        SetEvent(hWake);
        WaitForSingleObject(g_hWorker, INFINITE);
        CloseHandle(g_hWorker);
        g_hWorker = nullptr;
        g_dwWorkerId = 0;
        {
            CFakeLock lock;
            g_hWake = nullptr;
            g_bStop = false;
        }
        CloseHandle(hWake);
    }
    LeaveCriticalSection(&g_csWorker);
}

bool FakeWorkerRunning() {
    return g_dwWorkerId != 0;
}

DWORD FakeWorkerThreadId() {
    return g_dwWorkerId;
}

void FakeWorkerWake() {
    CFakeLock lock;
    if (g_hWake)
        SetEvent(g_hWake);
}
