// The stand-in recogniser (tests/testbed/fake-recognizer) from a Windows test's
// side, and a watch on task memory.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

// For the life of the object: fakereco.dll, from beside the test
// executable, is loaded and registered in the test prefix as the in-process
// recogniser, and NGAUGE_FAKE_RECOGNIZER names a fresh, empty script file.
// The module stays loaded until the end, so its report can be read even
// after COM has let it go; and beyond, if the stand-in still has objects
// (and so its thread) at the end of a failed test.  Registration, the
// variable and the files are all removed again at the end.
class CFakeRecognizerBed {
  public:
    CFakeRecognizerBed();
    ~CFakeRecognizerBed();
    CFakeRecognizerBed(const CFakeRecognizerBed&) = delete;
    CFakeRecognizerBed& operator=(const CFakeRecognizerBed&) = delete;

    bool IsReady() const { return m_pfnReport != nullptr && m_bRegistered; }

    // Appends one line (UTF-8) to the script.
    void Append(const std::string& line);
    // Appends the lines in one write, so that the stand-in reads them in
    // one go, and dispatches this thread's messages until it has acted on
    // every line given so far (by Append too) and its queue is drained;
    // a failure naming the counts when `ms` runs out first.
    ::testing::AssertionResult Say(const std::vector<std::string>& lines, int ms = 10000);

    // The stand-in's report, and its parts: a count by name ("objects",
    // "refs", "queued", "lines", ...) and the calls since the recogniser was
    // created, without their "call " prefix.
    std::string Report() const;
    long Count(const char* pszName) const;
    // A count of live things ("objects", "refs", "contexts", ...) less what
    // was alive when the bed was made, so that one test's leak shows in
    // that test alone.
    long Alive(const char* pszName) const;
    std::vector<std::string> Calls() const;
    std::vector<std::string> Bad() const;

    // The module's DllCanUnloadNow.
    HRESULT CanUnloadNow() const;

    // Removes the registration whoever made it.
    static void Unregister();

  private:
    void Write(const std::string& text, long cLines);

    typedef int(WINAPI* ReportFn)(char*, int);
    HMODULE m_hModule = nullptr;
    ReportFn m_pfnReport = nullptr;
    bool m_bRegistered = false;
    std::string m_strScript;
    std::string m_strBaseline; // the report when the bed was made
    // Lines appended to the script (by any thread: a test may append from
    // another while a modal box holds its own).
    std::atomic<long> m_cLines{0};
};

// Counts the task-memory blocks (CoTaskMemAlloc) allocated and not yet
// freed since it was made.  Behind it is one process-wide malloc spy,
// installed on first use and never revoked: a spy cannot be revoked while
// blocks it saw are still allocated, so one test's leak would otherwise
// keep the next from installing its own.
class CTaskMemorySpy {
  public:
    CTaskMemorySpy();

    bool IsInstalled() const;
    long Live() const;

  private:
    long m_cBaseline;
};

class CMallocSpy : public IMallocSpy {
  public:
    static CMallocSpy& Instance();
    bool IsInstalled() const { return m_bInstalled; }
    long Live() const { return m_cLive; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP_(SIZE_T) PreAlloc(SIZE_T cbRequest) override { return cbRequest; }
    STDMETHODIMP_(void*) PostAlloc(void* pActual) override;
    STDMETHODIMP_(void*) PreFree(void* pRequest, BOOL fSpyed) override;
    STDMETHODIMP_(void) PostFree(BOOL) override {}
    STDMETHODIMP_(SIZE_T)
    PreRealloc(void* pRequest, SIZE_T cbRequest, void** ppNewRequest, BOOL fSpyed) override;
    STDMETHODIMP_(void*) PostRealloc(void* pActual, BOOL fSpyed) override;
    STDMETHODIMP_(void*) PreGetSize(void* pRequest, BOOL) override { return pRequest; }
    STDMETHODIMP_(SIZE_T) PostGetSize(SIZE_T cbActual, BOOL) override { return cbActual; }
    STDMETHODIMP_(void*) PreDidAlloc(void* pRequest, BOOL) override { return pRequest; }
    STDMETHODIMP_(int) PostDidAlloc(void*, BOOL, int fActual) override { return fActual; }
    STDMETHODIMP_(void) PreHeapMinimize() override {}
    STDMETHODIMP_(void) PostHeapMinimize() override {}

  private:
    CMallocSpy();
    bool m_bInstalled = false;
    // Interlocked: the stand-in allocates event strings on its own thread.
    LONG m_cLive = 0;
    bool m_bReallocNew = false;
};
