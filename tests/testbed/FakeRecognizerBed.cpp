#include "tests/testbed/FakeRecognizerBed.h"

#include <gtest/gtest.h>

#include "tests/testbed/Fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char kClsidKey[] = "CLSID\\{41B89B6B-9399-11D2-9623-00C04F8EE628}";

// --- CFakeRecognizerBed ----------------------------------------------------

CFakeRecognizerBed::CFakeRecognizerBed() {
    char szPath[MAX_PATH];
    DWORD cch = GetModuleFileNameA(nullptr, szPath, sizeof szPath);
    char* pSlash = std::strrchr(szPath, '\\');
    EXPECT_TRUE(cch > 0 && cch < sizeof szPath && pSlash);
    if (!pSlash)
        return;
    std::strcpy(pSlash + 1, "fakereco.dll");

    m_hModule = LoadLibraryA(szPath);
    EXPECT_NE(m_hModule, nullptr) << szPath;
    if (!m_hModule)
        return;
    m_pfnReport = reinterpret_cast<ReportFn>(
        reinterpret_cast<void*>(GetProcAddress(m_hModule, "FakeRecognizerReport")));
    auto pfnRegister = reinterpret_cast<HRESULT(WINAPI*)()>(
        reinterpret_cast<void*>(GetProcAddress(m_hModule, "DllRegisterServer")));
    EXPECT_NE(m_pfnReport, nullptr);
    EXPECT_NE(pfnRegister, nullptr);
    if (pfnRegister) {
        HRESULT hr = pfnRegister();
        EXPECT_EQ(hr, S_OK);
        m_bRegistered = SUCCEEDED(hr);
    }

    char szTemp[MAX_PATH], szFile[MAX_PATH];
    GetTempPathA(sizeof szTemp, szTemp);
    GetTempFileNameA(szTemp, "rec", 0, szFile); // creates it, empty
    m_strScript = szFile;
    SetEnvironmentVariableA("NGAUGE_FAKE_RECOGNIZER", m_strScript.c_str());
    m_strBaseline = Report();
}

CFakeRecognizerBed::~CFakeRecognizerBed() {
    SetEnvironmentVariableA("NGAUGE_FAKE_RECOGNIZER", nullptr);
    if (m_bRegistered) {
        auto pfnUnregister = reinterpret_cast<HRESULT(WINAPI*)()>(
            reinterpret_cast<void*>(GetProcAddress(m_hModule, "DllUnregisterServer")));
        EXPECT_EQ(pfnUnregister ? pfnUnregister() : E_FAIL, S_OK);
    }
    // Unloaded under a running thread, the process would crash rather than
    // the test fail.
    if (m_hModule && CanUnloadNow() == S_OK)
        FreeLibrary(m_hModule);
    if (!m_strScript.empty()) {
        DeleteFileA(m_strScript.c_str());
        DeleteFileA((m_strScript + ".report").c_str());
        DeleteFileA((m_strScript + ".report.tmp").c_str());
    }
}

void CFakeRecognizerBed::Write(const std::string& text, long cLines) {
    m_cLines += cLines;
    FILE* f = std::fopen(m_strScript.c_str(), "ab");
    ASSERT_NE(f, nullptr) << m_strScript;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

void CFakeRecognizerBed::Append(const std::string& line) {
    Write(line + "\n", 1);
}

::testing::AssertionResult CFakeRecognizerBed::Say(const std::vector<std::string>& lines, int ms) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    if (!lines.empty())
        Write(text, static_cast<long>(lines.size()));
    if (CControllerTestWindow::PumpUntil(
            [&] { return Count("lines") == m_cLines && Count("queued") == 0; }, ms))
        return ::testing::AssertionSuccess();
    // The head of the report: the counts and the first calls (after a
    // burst the whole log runs to many thousand lines).
    return ::testing::AssertionFailure()
           << "the stand-in acted on " << Count("lines") << " of " << m_cLines << " lines, "
           << Count("queued") << " still queued\n"
           << Report().substr(0, 2000);
}

std::string CFakeRecognizerBed::Report() const {
    if (!m_pfnReport)
        return std::string();
    int cb = m_pfnReport(nullptr, 0);
    std::string text(cb + 1, '\0');
    m_pfnReport(&text[0], cb + 1);
    text.resize(cb);
    return text;
}

static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0, pos;
    while ((pos = text.find('\n', start)) != std::string::npos) {
        lines.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
    return lines;
}

static long CountIn(const std::string& report, const char* pszName) {
    std::string prefix = std::string(pszName) + " ";
    for (const std::string& line : Lines(report)) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    }
    ADD_FAILURE() << "no count " << pszName << " in the report";
    return -1;
}

long CFakeRecognizerBed::Count(const char* pszName) const {
    return CountIn(Report(), pszName);
}

long CFakeRecognizerBed::Alive(const char* pszName) const {
    return CountIn(Report(), pszName) - CountIn(m_strBaseline, pszName);
}

static std::vector<std::string> Tagged(const std::string& report, const char* pszTag) {
    std::vector<std::string> out;
    size_t n = std::strlen(pszTag);
    for (const std::string& line : Lines(report)) {
        if (line.compare(0, n, pszTag) == 0)
            out.push_back(line.substr(n));
    }
    return out;
}

std::vector<std::string> CFakeRecognizerBed::Calls() const {
    return Tagged(Report(), "call ");
}

std::vector<std::string> CFakeRecognizerBed::Bad() const {
    return Tagged(Report(), "bad ");
}

HRESULT CFakeRecognizerBed::CanUnloadNow() const {
    auto pfnCanUnload = m_hModule ? reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(
                                        GetProcAddress(m_hModule, "DllCanUnloadNow")))
                                  : nullptr;
    return pfnCanUnload ? pfnCanUnload() : E_UNEXPECTED;
}

void CFakeRecognizerBed::Unregister() {
    RegDeleteTreeA(HKEY_CLASSES_ROOT, kClsidKey);
}

// --- CTaskMemorySpy --------------------------------------------------------

CTaskMemorySpy::CTaskMemorySpy() : m_cBaseline(CMallocSpy::Instance().Live()) {}

bool CTaskMemorySpy::IsInstalled() const {
    return CMallocSpy::Instance().IsInstalled();
}

long CTaskMemorySpy::Live() const {
    return CMallocSpy::Instance().Live() - m_cBaseline;
}

// --- CMallocSpy ------------------------------------------------------------

CMallocSpy& CMallocSpy::Instance() {
    static CMallocSpy s_spy;
    return s_spy;
}

CMallocSpy::CMallocSpy() {
    HRESULT hr = CoRegisterMallocSpy(this);
    EXPECT_EQ(hr, S_OK);
    m_bInstalled = SUCCEEDED(hr);
}

STDMETHODIMP CMallocSpy::QueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IUnknown || riid == IID_IMallocSpy) {
        *ppv = static_cast<IMallocSpy*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(void*) CMallocSpy::PostAlloc(void* pActual) {
    if (pActual)
        InterlockedIncrement(&m_cLive);
    return pActual;
}

STDMETHODIMP_(void*) CMallocSpy::PreFree(void* pRequest, BOOL fSpyed) {
    if (pRequest && fSpyed)
        InterlockedDecrement(&m_cLive);
    return pRequest;
}

STDMETHODIMP_(SIZE_T)
CMallocSpy::PreRealloc(void* pRequest, SIZE_T cbRequest, void** ppNewRequest, BOOL fSpyed) {
    // Only the two ends matter: a realloc of null allocates, one to zero
    // bytes frees.
    m_bReallocNew = pRequest == nullptr;
    if (pRequest && cbRequest == 0 && fSpyed)
        InterlockedDecrement(&m_cLive);
    *ppNewRequest = pRequest;
    return cbRequest;
}

STDMETHODIMP_(void*) CMallocSpy::PostRealloc(void* pActual, BOOL) {
    if (m_bReallocNew && pActual)
        InterlockedIncrement(&m_cLive);
    return pActual;
}
