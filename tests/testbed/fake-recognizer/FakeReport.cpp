// The stand-in's tallies, its call log and its report.
#include "tests/testbed/fake-recognizer/FakeRecognizer.h"

#include <cassert>
#include <cstdarg>
#include <cstdio>

// Interlocked, read by anyone at any time.
static LONG g_cObjects[kKindCount];
static LONG g_cRefs;
// Under the lock.
static LONG g_cPosts;
static LONG g_cDropped;
static DWORD g_dwPostThread;
static LONG g_cLines;
static std::string g_strLog;
static std::string g_strReportPath;

// --- CFakeObject -----------------------------------------------------------

CFakeObject::CFakeObject(FakeKind kind) : m_kind(kind) {
    InterlockedIncrement(&g_cObjects[kind]);
    InterlockedIncrement(&g_cRefs);
}

CFakeObject::~CFakeObject() {
    InterlockedDecrement(&g_cObjects[m_kind]);
    // The last object gone: the worker ends with it, and whoever runs a
    // program on the stand-in finds its final report beside the script.
    if (FakeLiveObjects() == 0) {
        FakeWorkerStopIfIdle();
        FakeWriteReport();
    }
}

ULONG CFakeObject::DoAddRef() {
    InterlockedIncrement(&g_cRefs);
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

ULONG CFakeObject::DoRelease() {
    InterlockedDecrement(&g_cRefs);
    LONG cRef = InterlockedDecrement(&m_cRef);
    if (cRef == 0)
        delete this;
    return static_cast<ULONG>(cRef);
}

LONG FakeLiveObjects() {
    LONG c = 0;
    for (LONG& n : g_cObjects)
        c += InterlockedCompareExchange(&n, 0, 0);
    return c;
}

// --- the log ---------------------------------------------------------------

void FakeLogCall(const char* pszFormat, ...) {
    assert(CFakeLock::IsHeld());
    char sz[512];
    va_list args;
    va_start(args, pszFormat);
    vsnprintf(sz, sizeof sz, pszFormat, args);
    va_end(args);
    g_strLog += "call ";
    g_strLog += sz;
    g_strLog += '\n';
}

void FakeLogBad(const std::string& line) {
    g_strLog += "bad " + line + "\n";
}

void FakeNotePost(DWORD dwThreadId) {
    g_cPosts++;
    g_dwPostThread = dwThreadId;
}

void FakeNoteDropped() {
    g_cDropped++;
}

void FakeNoteLine() {
    g_cLines++;
}

void FakeResetLog() {
    g_strLog.clear();
    g_cPosts = 0;
    g_cDropped = 0;
    g_dwPostThread = 0;
}

void FakeScriptChanged(const std::string& scriptPath) {
    g_cLines = 0;
    g_strReportPath = scriptPath.empty() ? std::string() : scriptPath + ".report";
}

// --- the report ------------------------------------------------------------

std::string FakeReportText() {
    CFakeLock lock;
    size_t cQueued = 0;
    bool bListening = false;
    for (CFakeContext* pContext : g_fakeContexts) {
        cQueued += pContext->Queued();
        bListening = bListening || pContext->IsDictating();
    }
    char sz[512];
    std::snprintf(sz, sizeof sz,
                  "objects %ld\nrefs %ld\nrecognizers %ld\ncontexts %ld\ngrammars %ld\n"
                  "results %ld\nqueued %u\nposts %ld\ndropped %ld\npost-thread %lu\n"
                  "worker-thread %lu\nlines %ld\nlistening %d\n",
                  FakeLiveObjects(), g_cRefs, g_cObjects[kKindRecognizer], g_cObjects[kKindContext],
                  g_cObjects[kKindGrammar], g_cObjects[kKindResult], static_cast<unsigned>(cQueued),
                  g_cPosts, g_cDropped, static_cast<unsigned long>(g_dwPostThread),
                  static_cast<unsigned long>(FakeWorkerThreadId()), g_cLines, bListening ? 1 : 0);
    return sz + g_strLog;
}

void FakeWriteReport() {
    // Under the lock throughout: the worker ("report") and the last release
    // may write at the same time, through the same file aside.
    CFakeLock lock;
    if (g_strReportPath.empty())
        return;
    // Written aside and moved into place, so a reader never sees half.
    std::string text = FakeReportText();
    std::string temp = g_strReportPath + ".tmp";
    HANDLE hFile = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return;
    DWORD cb;
    WriteFile(hFile, text.data(), static_cast<DWORD>(text.size()), &cb, nullptr);
    CloseHandle(hFile);
    MoveFileExA(temp.c_str(), g_strReportPath.c_str(), MOVEFILE_REPLACE_EXISTING);
}
