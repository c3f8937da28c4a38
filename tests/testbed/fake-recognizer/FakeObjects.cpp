// The stand-in's COM objects: recogniser, context, grammar, result.
#include "tests/testbed/fake-recognizer/FakeRecognizer.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::vector<CFakeRecognizer*> g_fakeRecognizers;
std::vector<CFakeContext*> g_fakeContexts;

template <typename T> static void EraseFrom(std::vector<T*>& items, T* pItem) {
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (*it == pItem) {
            items.erase(it);
            return;
        }
    }
}

static const char* RecoStateName(SPRECOSTATE state) {
    switch (state) {
    case SPRST_INACTIVE:
        return "SPRST_INACTIVE";
    case SPRST_ACTIVE:
        return "SPRST_ACTIVE";
    case SPRST_ACTIVE_ALWAYS:
        return "SPRST_ACTIVE_ALWAYS";
    case SPRST_INACTIVE_WITH_PURGE:
        return "SPRST_INACTIVE_WITH_PURGE";
    default:
        return "?";
    }
}

static const char* RuleStateName(SPRULESTATE state) {
    switch (state) {
    case SPRS_INACTIVE:
        return "SPRS_INACTIVE";
    case SPRS_ACTIVE:
        return "SPRS_ACTIVE";
    case SPRS_ACTIVE_WITH_AUTO_PAUSE:
        return "SPRS_ACTIVE_WITH_AUTO_PAUSE";
    default:
        return "?";
    }
}

// Frees what an event carries, as its receiver would have.
static void ClearEvent(SPEVENT& event) {
    if (event.elParamType == SPET_LPARAM_IS_OBJECT || event.elParamType == SPET_LPARAM_IS_TOKEN) {
        if (event.lParam)
            reinterpret_cast<IUnknown*>(event.lParam)->Release();
    } else if (event.elParamType == SPET_LPARAM_IS_POINTER ||
               event.elParamType == SPET_LPARAM_IS_STRING) {
        CoTaskMemFree(reinterpret_cast<void*>(event.lParam));
    }
    std::memset(&event, 0, sizeof event);
}

// --- CFakeResult -----------------------------------------------------------

CFakeResult::CFakeResult(const std::wstring& text, bool bHasText, bool bFailText)
    : CFakeObject(kKindResult), m_strText(text), m_bHasText(bHasText), m_bFailText(bFailText) {}

STDMETHODIMP CFakeResult::QueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IUnknown || riid == __uuidof(ISpPhrase) || riid == __uuidof(ISpRecoResult)) {
        *ppv = static_cast<ISpRecoResult*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

static LPWSTR CoMemCopy(const std::wstring& text) {
    size_t cb = (text.size() + 1) * sizeof(WCHAR);
    auto* psz = static_cast<LPWSTR>(CoTaskMemAlloc(cb));
    if (psz)
        std::memcpy(psz, text.c_str(), cb);
    return psz;
}

STDMETHODIMP CFakeResult::GetText(ULONG ulStart, ULONG ulCount, WINBOOL fUseTextReplacements,
                                  LPWSTR* ppszCoMemText, BYTE* pbDisplayAttributes) {
    CFakeLock lock;
    FakeLogCall("GetText first=0x%08lx count=0x%08lx replace=%d text=%s attrs=%s", ulStart, ulCount,
                fUseTextReplacements, ppszCoMemText ? "ptr" : "null",
                pbDisplayAttributes ? "ptr" : "null");
    if (!ppszCoMemText)
        return E_POINTER;
    *ppszCoMemText = nullptr;
    if (pbDisplayAttributes)
        *pbDisplayAttributes = 0;
    if (m_bFailText) {
        // A careless recogniser: failure, and yet something to free.
        *ppszCoMemText = CoMemCopy(L"stray");
        return E_FAIL;
    }
    if (!m_bHasText)
        return S_FALSE;
    *ppszCoMemText = CoMemCopy(m_strText);
    return *ppszCoMemText ? S_OK : E_OUTOFMEMORY;
}

// --- CFakeGrammar ----------------------------------------------------------

CFakeGrammar::CFakeGrammar(CFakeContext* pContext, ULONGLONG ullId)
    : CFakeObject(kKindGrammar), m_pContext(pContext), m_ullId(ullId) {
    m_pContext->AddRef();
    CFakeLock lock;
    m_pContext->AddGrammar(this);
}

CFakeGrammar::~CFakeGrammar() {
    {
        CFakeLock lock;
        m_pContext->RemoveGrammar(this);
    }
    m_pContext->Release();
}

STDMETHODIMP CFakeGrammar::QueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IUnknown || riid == __uuidof(ISpGrammarBuilder) ||
        riid == __uuidof(ISpRecoGrammar)) {
        *ppv = static_cast<ISpRecoGrammar*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP CFakeGrammar::GetGrammarId(ULONGLONG* pullGrammarId) {
    if (!pullGrammarId)
        return E_POINTER;
    *pullGrammarId = m_ullId;
    return S_OK;
}

STDMETHODIMP CFakeGrammar::GetRecoContext(ISpRecoContext** ppRecoCtxt) {
    if (!ppRecoCtxt)
        return E_POINTER;
    *ppRecoCtxt = m_pContext;
    m_pContext->AddRef();
    return S_OK;
}

STDMETHODIMP CFakeGrammar::LoadDictation(LPCWSTR pszTopicName, SPLOADOPTIONS Options) {
    CFakeLock lock;
    CFakeRecognizer* pRecognizer = m_pContext->Recognizer();
    pRecognizer->Poll();
    FakeLogCall("LoadDictation topic=%s options=%d", pszTopicName ? "text" : "null", Options);
    HRESULT hr = pRecognizer->Script().FailureFor("LoadDictation");
    if (FAILED(hr))
        return hr;
    m_bLoaded = true;
    return S_OK;
}

STDMETHODIMP CFakeGrammar::UnloadDictation() {
    CFakeLock lock;
    FakeLogCall("UnloadDictation");
    m_bLoaded = false;
    m_bActive = false;
    return S_OK;
}

STDMETHODIMP CFakeGrammar::SetDictationState(SPRULESTATE NewState) {
    CFakeLock lock;
    CFakeRecognizer* pRecognizer = m_pContext->Recognizer();
    pRecognizer->Poll();
    FakeLogCall("SetDictationState %s", RuleStateName(NewState));
    HRESULT hr = pRecognizer->Script().FailureFor("SetDictationState");
    if (FAILED(hr))
        return hr;
    if (!m_bLoaded)
        return E_UNEXPECTED;
    m_bActive = NewState != SPRS_INACTIVE;
    // Recognitions that waited for dictation may go now.
    pRecognizer->Poll();
    return S_OK;
}

// --- CFakeContext ----------------------------------------------------------

CFakeContext::CFakeContext(CFakeRecognizer* pRecognizer)
    : CFakeObject(kKindContext), m_pRecognizer(pRecognizer) {
    m_pRecognizer->AddRef();
    CFakeLock lock;
    g_fakeContexts.push_back(this);
}

CFakeContext::~CFakeContext() {
    // Out of the worker's sight first; then what the queue holds is let go
    // without the lock, as every release is.
    std::deque<SPEVENT> queue;
    {
        CFakeLock lock;
        EraseFrom(g_fakeContexts, this);
        queue.swap(m_queue);
        m_pRecognizer->ForgetContext(this);
    }
    // Events nobody fetched die with the context.
    for (SPEVENT& event : queue)
        ClearEvent(event);
    m_pRecognizer->Release();
}

bool CFakeContext::IsDictating() const {
    if (!m_pRecognizer->IsActive())
        return false;
    for (CFakeGrammar* pGrammar : m_grammars) {
        if (pGrammar->IsDictating())
            return true;
    }
    return false;
}

void CFakeContext::RemoveGrammar(CFakeGrammar* pGrammar) {
    EraseFrom(m_grammars, pGrammar);
}

void CFakeContext::Notify() {
    if (!m_bNotify)
        return;
    m_cOwed++;
    FakeWorkerWake();
}

void CFakeContext::PostOwed() {
    assert(CFakeLock::IsHeld() && GetCurrentThreadId() == FakeWorkerThreadId());
    for (; m_cOwed > 0; m_cOwed--) {
        // Nothing goes to a window that is gone (a post there would fail
        // anyway); it is counted as dropped.
        if (IsWindow(m_hWndNotify) &&
            PostMessageW(m_hWndNotify, m_uMsgNotify, m_wParamNotify, m_lParamNotify))
            FakeNotePost(GetCurrentThreadId());
        else
            FakeNoteDropped();
    }
}

STDMETHODIMP CFakeContext::QueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IUnknown || riid == __uuidof(ISpNotifySource) ||
        riid == __uuidof(ISpEventSource) || riid == __uuidof(ISpRecoContext)) {
        *ppv = static_cast<ISpRecoContext*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP CFakeContext::SetNotifyWindowMessage(HWND hWnd, UINT Msg, WPARAM wParam,
                                                  LPARAM lParam) {
    CFakeLock lock;
    m_pRecognizer->Poll();
    // unsigned long is 32 bits on 64-bit Windows too: the handle and the
    // message parameters go through the widest integers, whole.
    FakeLogCall("SetNotifyWindowMessage hwnd=%08llx msg=0x%04x wparam=%llu lparam=%lld",
                static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(hWnd)), Msg,
                static_cast<unsigned long long>(wParam), static_cast<long long>(lParam));
    HRESULT hr = m_pRecognizer->Script().FailureFor("SetNotifyWindowMessage");
    if (FAILED(hr))
        return hr;
    m_hWndNotify = hWnd;
    m_uMsgNotify = Msg;
    m_wParamNotify = wParam;
    m_lParamNotify = lParam;
    m_bNotify = true;
    if (!m_queue.empty())
        Notify();
    return S_OK;
}

STDMETHODIMP CFakeContext::SetInterest(ULONGLONG ullEventInterest, ULONGLONG ullQueuedInterest) {
    CFakeLock lock;
    m_pRecognizer->Poll();
    FakeLogCall("SetInterest 0x%016llx 0x%016llx", ullEventInterest, ullQueuedInterest);
    HRESULT hr = m_pRecognizer->Script().FailureFor("SetInterest");
    if (SUCCEEDED(hr))
        m_ullQueuedInterest = ullQueuedInterest;
    return hr;
}

STDMETHODIMP CFakeContext::GetEvents(ULONG ulCount, SPEVENT* pEventArray, ULONG* pulFetched) {
    CFakeLock lock;
    m_pRecognizer->Poll();
    HRESULT hr = m_pRecognizer->Script().FailureFor("GetEvents");
    ULONG cFetched = 0;
    if (SUCCEEDED(hr)) {
        if (!pEventArray) {
            hr = E_POINTER;
        } else {
            while (cFetched < ulCount && !m_queue.empty()) {
                pEventArray[cFetched++] = m_queue.front();
                m_queue.pop_front();
            }
            hr = cFetched == ulCount ? S_OK : S_FALSE;
        }
    }
    if (pulFetched)
        *pulFetched = cFetched;
    FakeLogCall("GetEvents count=%lu fetched=%s -> %s", ulCount, pulFetched ? "ptr" : "null",
                hr == S_OK      ? "S_OK"
                : hr == S_FALSE ? "S_FALSE"
                                : "failure");
    return hr;
}

STDMETHODIMP CFakeContext::GetRecognizer(ISpRecognizer** ppRecognizer) {
    if (!ppRecognizer)
        return E_POINTER;
    *ppRecognizer = m_pRecognizer;
    m_pRecognizer->AddRef();
    return S_OK;
}

STDMETHODIMP CFakeContext::CreateGrammar(ULONGLONG ullGrammarId, ISpRecoGrammar** ppGrammar) {
    {
        CFakeLock lock;
        m_pRecognizer->Poll();
        FakeLogCall("CreateGrammar %llu", ullGrammarId);
        if (!ppGrammar)
            return E_POINTER;
        *ppGrammar = nullptr;
        HRESULT hr = m_pRecognizer->Script().FailureFor("CreateGrammar");
        if (FAILED(hr))
            return hr;
    }
    *ppGrammar = new CFakeGrammar(this, ullGrammarId); // takes the lock itself
    return S_OK;
}

// --- CFakeRecognizer -------------------------------------------------------

std::string FakeScriptPathFromEnvironment() {
    char szPath[MAX_PATH];
    DWORD cch = GetEnvironmentVariableA("NGAUGE_FAKE_RECOGNIZER", szPath, sizeof szPath);
    if (cch == 0 || cch >= sizeof szPath)
        return std::string();
    return szPath;
}

CFakeRecognizer::CFakeRecognizer() : CFakeObject(kKindRecognizer) {
    {
        CFakeLock lock;
        Script().Open(FakeScriptPathFromEnvironment());
        g_fakeRecognizers.push_back(this);
    }
    FakeWorkerStart();
}

CFakeScript& CFakeRecognizer::Script() {
    static CFakeScript s_script;
    return s_script;
}

CFakeRecognizer::~CFakeRecognizer() {
    {
        CFakeLock lock;
        EraseFrom(g_fakeRecognizers, this);
    }
    if (m_pInput)
        m_pInput->Release();
}

void CFakeRecognizer::ForgetContext(CFakeContext* pContext) {
    if (m_pContext == pContext)
        m_pContext = nullptr;
}

STDMETHODIMP CFakeRecognizer::QueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IUnknown || riid == __uuidof(ISpProperties) ||
        riid == __uuidof(ISpRecognizer)) {
        *ppv = static_cast<ISpRecognizer*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP CFakeRecognizer::SetInput(IUnknown* pUnkInput, WINBOOL fAllowFormatChanges) {
    IUnknown* pOld;
    {
        CFakeLock lock;
        Poll();
        FakeLogCall("SetInput input=%s allow=%d", pUnkInput ? "object" : "null",
                    fAllowFormatChanges);
        HRESULT hr = Script().FailureFor("SetInput");
        if (FAILED(hr))
            return hr;
        if (pUnkInput)
            pUnkInput->AddRef();
        pOld = m_pInput;
        m_pInput = pUnkInput;
    }
    // Not under the lock: it is another's object, and may call back.
    if (pOld)
        pOld->Release();
    return S_OK;
}

// What names the token in the log: the last part of its ID, which is the
// token's key (the whole ID names the registry, which differs from one
// implementation of the category to another), and its language.
static std::string TokenText(ISpObjectToken* pToken) {
    std::string text = "?";
    LPWSTR pszId = nullptr;
    if (SUCCEEDED(pToken->GetId(&pszId)) && pszId) {
        std::wstring id = pszId;
        size_t slash = id.find_last_of(L'\\');
        if (slash != std::wstring::npos)
            id.erase(0, slash + 1);
        text.assign(id.begin(), id.end()); // our own names are ASCII
    }
    CoTaskMemFree(pszId);
    std::string language = "none";
    ISpDataKey* pAttributes = nullptr;
    if (SUCCEEDED(pToken->OpenKey(L"Attributes", &pAttributes))) {
        LPWSTR pszLanguage = nullptr;
        if (SUCCEEDED(pAttributes->GetStringValue(L"Language", &pszLanguage)) && pszLanguage) {
            std::wstring wide = pszLanguage;
            language.assign(wide.begin(), wide.end());
        }
        CoTaskMemFree(pszLanguage);
        pAttributes->Release();
    }
    return text + " language=" + language;
}

STDMETHODIMP CFakeRecognizer::SetRecognizer(ISpObjectToken* pRecognizer) {
    // Read before the lock: the token is another's object.
    std::string token = pRecognizer ? TokenText(pRecognizer) : "null";
    CFakeLock lock;
    Poll();
    FakeLogCall("SetRecognizer %s", token.c_str());
    return Script().FailureFor("SetRecognizer");
}

STDMETHODIMP CFakeRecognizer::CreateRecoContext(ISpRecoContext** ppNewCtxt) {
    CFakeLock lock;
    Poll();
    FakeLogCall("CreateRecoContext");
    if (!ppNewCtxt)
        return E_POINTER;
    *ppNewCtxt = nullptr;
    HRESULT hr = Script().FailureFor("CreateRecoContext");
    if (FAILED(hr))
        return hr;
    m_pContext = new CFakeContext(this);
    *ppNewCtxt = m_pContext;
    return S_OK;
}

STDMETHODIMP CFakeRecognizer::GetRecoState(SPRECOSTATE* pState) {
    if (!pState)
        return E_POINTER;
    CFakeLock lock;
    *pState = m_state;
    return S_OK;
}

STDMETHODIMP CFakeRecognizer::SetRecoState(SPRECOSTATE NewState) {
    CFakeLock lock;
    Poll();
    FakeLogCall("SetRecoState %s", RecoStateName(NewState));
    HRESULT hr = Script().FailureFor("SetRecoState");
    if (FAILED(hr))
        return hr;
    m_state = NewState;
    Poll();
    return S_OK;
}

// --- CFakeScript -----------------------------------------------------------

void CFakeScript::Open(const std::string& path) {
    if (path == m_strPath)
        return;
    m_strPath = path;
    m_llOffset = 0;
    m_strPartial.clear();
    m_lines.clear();
    m_failures.clear();
    m_bFailText = false;
    FakeScriptChanged(path);
}

void CFakeScript::ReadNewLines() {
    if (m_strPath.empty())
        return;
    HANDLE hFile = CreateFileA(m_strPath.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return;
    LARGE_INTEGER li;
    li.QuadPart = m_llOffset;
    if (SetFilePointerEx(hFile, li, nullptr, FILE_BEGIN)) {
        char buf[4096];
        DWORD cb;
        while (ReadFile(hFile, buf, sizeof buf, &cb, nullptr) && cb > 0) {
            m_strPartial.append(buf, cb);
            m_llOffset += cb;
        }
    }
    CloseHandle(hFile);

    // Only whole lines count: the writer may be half-way through one.
    size_t pos;
    while ((pos = m_strPartial.find('\n')) != std::string::npos) {
        std::string line = m_strPartial.substr(0, pos);
        m_strPartial.erase(0, pos + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        m_lines.push_back(line);
    }
}

void CFakeScript::Poll(CFakeRecognizer* pRecognizer) {
    assert(CFakeLock::IsHeld());
    ReadNewLines();
    while (!m_lines.empty()) {
        if (!Act(m_lines.front(), pRecognizer))
            break;
        m_lines.pop_front();
    }
}

HRESULT CFakeScript::FailureFor(const char* pszMethod) {
    for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
        if (it->method == pszMethod) {
            HRESULT hr = it->hr;
            m_failures.erase(it);
            return hr;
        }
    }
    return S_OK;
}

bool CFakeScript::TakeFailText() {
    bool b = m_bFailText;
    m_bFailText = false;
    return b;
}

static std::wstring FromUtf8(const std::string& text) {
    if (text.empty())
        return std::wstring();
    int cch =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(cch, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], cch);
    return wide;
}

static std::vector<std::string> SplitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0, pos;
    while ((pos = text.find(separator, start)) != std::string::npos) {
        parts.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

bool CFakeScript::Act(const std::string& line, CFakeRecognizer* pRecognizer) {
    size_t space = line.find(' ');
    std::string verb = line.substr(0, space);
    std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);

    if (verb.empty() || verb[0] == '#')
        return true;

    if (verb == "fail") {
        std::vector<std::string> words = SplitAt(rest, ' ');
        if (words[0].empty()) {
            FakeLogBad(line);
        } else {
            HRESULT hr = E_FAIL;
            if (words.size() > 1)
                hr = static_cast<HRESULT>(std::strtoul(words[1].c_str(), nullptr, 16));
            m_failures.push_back({words[0], hr});
        }
        FakeNoteLine();
        return true;
    }
    if (verb == "fail-text") {
        m_bFailText = true;
        FakeNoteLine();
        return true;
    }
    if (verb == "recognizers") {
        std::vector<std::string> languages;
        for (const std::string& word : SplitAt(rest, ' ')) {
            if (!word.empty())
                languages.push_back(word);
        }
        if (!FakeWriteRecognizerTokens(languages))
            FakeLogBad(line);
        FakeNoteLine();
        return true;
    }
    if (verb == "report") {
        // Counted first, so that the report shows this line acted upon.
        FakeNoteLine();
        FakeWriteReport();
        return true;
    }
    const bool bSound = verb == "sound-start" || verb == "sound-end" || verb == "false";
    const bool bInput = verb == "stream-end" || verb == "stream-start" || verb == "reco-state" ||
                        verb == "interference";
    if (verb != "phrase" && verb != "burst" && verb != "event" && !bSound && !bInput) {
        FakeLogBad(line);
        FakeNoteLine();
        return true;
    }

    // Recognitions wait until dictation runs: nobody is listening before.
    // (A "fail" line may be read before any recogniser exists.)
    CFakeContext* pContext = pRecognizer ? pRecognizer->Context() : nullptr;
    if (!pContext || !pContext->IsDictating())
        return false;

    static ULONGLONG s_ullOffset = 0;
    SPEVENT event = {};
    event.ulStreamNum = 1;

    if (bInput) {
        // What the audio input does, carried as SAPI carries it.
        unsigned long value = std::strtoul(rest.c_str(), nullptr, verb == "stream-end" ? 16 : 10);
        event.ullAudioStreamOffset = s_ullOffset += 1000;
        event.elParamType = SPET_LPARAM_IS_UNDEFINED;
        if (verb == "stream-end") {
            event.eEventId = SPEI_END_SR_STREAM;
            event.lParam = static_cast<LPARAM>(static_cast<HRESULT>(value));
        } else if (verb == "stream-start") {
            event.eEventId = SPEI_START_SR_STREAM;
        } else if (verb == "reco-state") {
            event.eEventId = SPEI_RECO_STATE_CHANGE;
            event.wParam = static_cast<WPARAM>(value);
        } else {
            event.eEventId = SPEI_INTERFERENCE;
            event.lParam = static_cast<LPARAM>(value);
        }
        if (!pContext->QueuesEvent(event.eEventId)) {
            FakeNoteLine();
            return true;
        }
        pContext->Queue(event);
    } else if (bSound) {
        event.eEventId = verb == "sound-start" ? SPEI_SOUND_START
                         : verb == "sound-end" ? SPEI_SOUND_END
                                               : SPEI_FALSE_RECOGNITION;
        event.ullAudioStreamOffset = s_ullOffset += 1000;
        // Not asked for, not queued: the line is done all the same.
        if (!pContext->QueuesEvent(event.eEventId)) {
            FakeNoteLine();
            return true;
        }
        if (event.eEventId == SPEI_FALSE_RECOGNITION) {
            auto* pResult = new CFakeResult(std::wstring(), false, false);
            event.elParamType = SPET_LPARAM_IS_OBJECT;
            event.lParam = reinterpret_cast<LPARAM>(static_cast<ISpRecoResult*>(pResult));
        } else {
            event.elParamType = SPET_LPARAM_IS_UNDEFINED;
        }
        pContext->Queue(event);
    } else if (verb == "event") {
        size_t idEnd = rest.find(' ');
        std::string text = idEnd == std::string::npos ? std::string() : rest.substr(idEnd + 1);
        event.eEventId = static_cast<SPEVENTENUM>(std::strtoul(rest.c_str(), nullptr, 10));
        event.elParamType = SPET_LPARAM_IS_STRING;
        event.ullAudioStreamOffset = s_ullOffset += 1000;
        event.lParam = reinterpret_cast<LPARAM>(CoMemCopy(FromUtf8(text)));
        pContext->Queue(event);
    } else {
        int count = 1;
        std::string text = rest;
        bool bHasText = !rest.empty();
        if (verb == "burst") {
            size_t countEnd = rest.find(' ');
            count = std::atoi(rest.c_str());
            text = countEnd == std::string::npos ? std::string() : rest.substr(countEnd + 1);
            bHasText = true;
            if (count < 1 || count > 10000) {
                FakeLogBad(line);
                FakeNoteLine();
                return true;
            }
        }
        std::vector<std::string> texts = SplitAt(text, '|');
        for (int i = 0; i < count; i++) {
            auto* pResult =
                new CFakeResult(FromUtf8(texts[i % texts.size()]), bHasText, TakeFailText());
            event.eEventId = SPEI_RECOGNITION;
            event.elParamType = SPET_LPARAM_IS_OBJECT;
            event.ullAudioStreamOffset = s_ullOffset += 1000;
            event.lParam = reinterpret_cast<LPARAM>(static_cast<ISpRecoResult*>(pResult));
            pContext->Queue(event); // the queue takes the creator's reference
        }
    }
    FakeNoteLine();
    pContext->Notify();
    return true;
}
