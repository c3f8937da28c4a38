// The stand-in's tallies, its call log and its report.
#include "tests/testbed/fake-recognizer/FakeRecognizer.h"

#include <cstdarg>
#include <cstdio>

static LONG g_cObjects[kKindCount];
static LONG g_cRefs;
static LONG g_cPosts;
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
    // The last object gone: whoever runs a program on the stand-in finds
    // its final report beside the script.
    if (FakeLiveObjects() == 0)
        FakeWriteReport();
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
    for (LONG n : g_cObjects)
        c += n;
    return c;
}

// --- the log ---------------------------------------------------------------

void FakeLogCall(const char* pszFormat, ...) {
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

void FakeNotePost() {
    g_cPosts++;
}

void FakeNoteLine() {
    g_cLines++;
}

void FakeResetLog() {
    g_strLog.clear();
    g_cPosts = 0;
}

void FakeScriptChanged(const std::string& scriptPath) {
    g_cLines = 0;
    g_strReportPath = scriptPath.empty() ? std::string() : scriptPath + ".report";
}

// --- the report ------------------------------------------------------------

std::string FakeReportText() {
    size_t cQueued = 0;
    bool bListening = false;
    for (CFakeContext* pContext : g_fakeContexts) {
        cQueued += pContext->Queued();
        bListening = bListening || pContext->IsDictating();
    }
    char sz[512];
    std::snprintf(sz, sizeof sz,
                  "objects %ld\nrefs %ld\nrecognizers %ld\ncontexts %ld\ngrammars %ld\n"
                  "results %ld\nqueued %u\nposts %ld\nlines %ld\nlistening %d\n",
                  FakeLiveObjects(), g_cRefs, g_cObjects[kKindRecognizer], g_cObjects[kKindContext],
                  g_cObjects[kKindGrammar], g_cObjects[kKindResult], static_cast<unsigned>(cQueued),
                  g_cPosts, g_cLines, bListening ? 1 : 0);
    return sz + g_strLog;
}

void FakeWriteReport() {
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
