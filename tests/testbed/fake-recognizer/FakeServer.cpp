// The stand-in as an in-process COM server: entry point, class factory,
// registration, and the report for tests.
#include "tests/testbed/fake-recognizer/FakeRecognizer.h"

#include <olectl.h>

#include <cstring>
#include <string>
#include <vector>

const CLSID kClsidFakeRecognizer = {
    0x41B89B6B, 0x9399, 0x11D2, {0x96, 0x23, 0x00, 0xC0, 0x4F, 0x8E, 0xE6, 0x28}};
const wchar_t kClsidFakeRecognizerText[] = L"{41B89B6B-9399-11D2-9623-00C04F8EE628}";

HMODULE g_hFakeModule;
LONG g_cFakeLocks;

static const char* InterfaceName(REFIID riid) {
    if (riid == __uuidof(ISpRecognizer))
        return "ISpRecognizer";
    if (riid == IID_IUnknown)
        return "IUnknown";
    return "other";
}

// --- class factory ---------------------------------------------------------

namespace {

class CFakeFactory : public IClassFactory {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // One static instance, never freed.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (pOuter)
            return CLASS_E_NOAGGREGATION;
        // Each recogniser starts a fresh log, so a test sees its own calls.
        // A script may ask for the creation itself to fail (a runtime
        // without its recogniser, say).
        {
            CFakeLock lock;
            FakeResetLog();
            CFakeRecognizer::Script().Open(FakeScriptPathFromEnvironment());
            CFakeRecognizer::Script().Poll(nullptr);
            HRESULT hr = CFakeRecognizer::Script().FailureFor("CreateInstance");
            if (FAILED(hr)) {
                FakeLogCall("CreateInstance %s -> failure", InterfaceName(riid));
                return hr;
            }
        }
        auto* pRecognizer = new CFakeRecognizer;
        {
            CFakeLock lock;
            FakeLogCall("CreateInstance %s", InterfaceName(riid));
        }
        HRESULT hr = pRecognizer->QueryInterface(riid, ppv);
        pRecognizer->Release();
        return hr;
    }
    STDMETHODIMP LockServer(WINBOOL fLock) override {
        if (fLock)
            InterlockedIncrement(&g_cFakeLocks);
        else
            InterlockedDecrement(&g_cFakeLocks);
        return S_OK;
    }
};

CFakeFactory g_factory;

} // namespace

// --- exports ---------------------------------------------------------------

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pvReserved) {
    if (dwReason == DLL_PROCESS_ATTACH) {
        g_hFakeModule = hInstance;
        DisableThreadLibraryCalls(hInstance);
        FakeLockInit();
    } else if (dwReason == DLL_PROCESS_DETACH && !pvReserved) {
        // Unloaded by FreeLibrary, which DllCanUnloadNow allowed: no
        // worker runs.  At process exit the locks are left as they are.
        FakeLockTerm();
    }
    return TRUE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (rclsid != kClsidFakeRecognizer)
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
}

// Not while the worker runs: its code is in this module.
extern "C" HRESULT WINAPI DllCanUnloadNow() {
    return FakeLiveObjects() == 0 && g_cFakeLocks == 0 && !FakeWorkerRunning() ? S_OK : S_FALSE;
}

// --- the recogniser tokens ------------------------------------------------

static const wchar_t kTokensKey[] = L"SOFTWARE\\Microsoft\\Speech\\Recognizers\\Tokens";
static const wchar_t kCategoryKey[] = L"SOFTWARE\\Microsoft\\Speech\\Recognizers";

static std::wstring TokenName(int n) {
    return L"NGaugeStandIn" + std::to_wstring(n);
}

static bool SetValue(HKEY hKey, const wchar_t* pszName, const wchar_t* pszValue);

static std::wstring Widen(const std::string& text) {
    return std::wstring(text.begin(), text.end()); // hex digits and ';' only
}

bool FakeWriteRecognizerTokens(const std::vector<std::string>& languages) {
    if (languages.size() > static_cast<size_t>(kFakeTokenCount))
        return false;
    HKEY hTokens;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTokensKey, 0, nullptr, 0, KEY_WRITE | KEY_READ,
                        nullptr, &hTokens, nullptr) != ERROR_SUCCESS)
        return false;
    bool bOk = true;
    for (int n = 1; n <= kFakeTokenCount; n++) {
        LSTATUS status = RegDeleteTreeW(hTokens, TokenName(n).c_str());
        bOk = (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) && bOk;
    }
    for (size_t i = 0; i < languages.size(); i++) {
        std::wstring name = TokenName(static_cast<int>(i) + 1);
        HKEY hToken, hAttributes;
        if (RegCreateKeyExW(hTokens, name.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &hToken,
                            nullptr) != ERROR_SUCCESS) {
            bOk = false;
            continue;
        }
        bOk = SetValue(hToken, nullptr, L"NGauge stand-in recogniser (tests only)") && bOk;
        bOk = SetValue(hToken, L"CLSID", kClsidFakeRecognizerText) && bOk;
        if (RegCreateKeyExW(hToken, L"Attributes", 0, nullptr, 0, KEY_WRITE, nullptr, &hAttributes,
                            nullptr) == ERROR_SUCCESS) {
            bOk = SetValue(hAttributes, L"Language", Widen(languages[i]).c_str()) && bOk;
            bOk = SetValue(hAttributes, L"Name", name.c_str()) && bOk;
            RegCloseKey(hAttributes);
        } else {
            bOk = false;
        }
        RegCloseKey(hToken);
    }
    RegCloseKey(hTokens);

    // The first is the category's default, as a single installed
    // recogniser is; with none, no default is named.
    HKEY hCategory;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kCategoryKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                        &hCategory, nullptr) != ERROR_SUCCESS)
        return false;
    if (languages.empty()) {
        LSTATUS status = RegDeleteValueW(hCategory, L"DefaultDefaultTokenId");
        bOk = (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) && bOk;
    } else {
        std::wstring id = std::wstring(L"HKEY_LOCAL_MACHINE\\") + kTokensKey + L"\\" + TokenName(1);
        bOk = SetValue(hCategory, L"DefaultDefaultTokenId", id.c_str()) && bOk;
    }
    RegCloseKey(hCategory);
    return bOk;
}

// Leaves the category as a prefix without any recogniser has it: empty.
static bool DeleteRecognizerTokens() {
    return FakeWriteRecognizerTokens({});
}

static std::wstring ClsidKey() {
    return std::wstring(L"CLSID\\") + kClsidFakeRecognizerText;
}

static bool SetValue(HKEY hKey, const wchar_t* pszName, const wchar_t* pszValue) {
    DWORD cb = static_cast<DWORD>((wcslen(pszValue) + 1) * sizeof(wchar_t));
    return RegSetValueExW(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(pszValue), cb) ==
           ERROR_SUCCESS;
}

// The registration lands in the view of HKCR of the process's own
// bitness, the one a program of that bitness looks in: a 64-bit stand-in
// in the 64-bit view, out of sight of 32-bit programs.
extern "C" HRESULT WINAPI DllRegisterServer() {
    wchar_t szPath[MAX_PATH];
    DWORD cch = GetModuleFileNameW(g_hFakeModule, szPath, MAX_PATH);
    if (cch == 0 || cch >= MAX_PATH)
        return E_FAIL;

    HKEY hClass, hServer;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, ClsidKey().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                        &hClass, nullptr) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    bool bOk = SetValue(hClass, nullptr, L"NGauge stand-in recogniser (tests only)");
    if (RegCreateKeyExW(hClass, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, &hServer,
                        nullptr) == ERROR_SUCCESS) {
        bOk = SetValue(hServer, nullptr, szPath) && bOk;
        bOk = SetValue(hServer, L"ThreadingModel", L"Both") && bOk;
        RegCloseKey(hServer);
    } else {
        bOk = false;
    }
    RegCloseKey(hClass);
    // A Japanese recogniser, as a Japanese Windows with speech has.
    bOk = FakeWriteRecognizerTokens({"411"}) && bOk;
    return bOk ? S_OK : SELFREG_E_CLASS;
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
    LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClsidKey().c_str());
    bool bOk = DeleteRecognizerTokens();
    return (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) && bOk ? S_OK
                                                                              : SELFREG_E_CLASS;
}

// The report (see FakeRecognizer.h), NUL-terminated and cut to the buffer.
// Returns the length of the whole report.
extern "C" int WINAPI FakeRecognizerReport(char* pszBuffer, int cbBuffer) {
    std::string text = FakeReportText();
    if (pszBuffer && cbBuffer > 0) {
        size_t cb = text.size() < static_cast<size_t>(cbBuffer) ? text.size() : cbBuffer - 1;
        std::memcpy(pszBuffer, text.data(), cb);
        pszBuffer[cb] = '\0';
    }
    return static_cast<int>(text.size());
}
