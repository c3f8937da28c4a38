// Bases for test doubles of a recognition context and a recognition result:
// every method answers E_NOTIMPL (GetNotifyEventHandle: no handle) unless a
// double overrides it, so that each double spells out only what it does.
// IUnknown is left to the double, which owns its reference count.
//
// CTextRecoResult is the one result double the speech tests and the
// benchmark share: it holds a text and hands out copies of it.
//
// Header only: the stand-in recogniser (a DLL of its own), the speech tests
// and the latency benchmark all build it into themselves, and NGauge.exe
// includes none of it.  It lives with the speech module, not with the tests,
// because it is plain SAPI plumbing that a benchmark may use as well as a
// test: a benchmark never includes test code.
#pragma once

#include <windows.h>
#include <sapi.h>

#include <cstring>
#include <string>

class CNotImplRecoResult : public ISpRecoResult {
  public:
    // ISpPhrase
    STDMETHODIMP GetPhrase(SPPHRASE**) override { return E_NOTIMPL; }
    STDMETHODIMP GetSerializedPhrase(SPSERIALIZEDPHRASE**) override { return E_NOTIMPL; }
    STDMETHODIMP GetText(ULONG, ULONG, WINBOOL, LPWSTR*, BYTE*) override { return E_NOTIMPL; }
    STDMETHODIMP Discard(DWORD) override { return E_NOTIMPL; }
    // ISpRecoResult
    STDMETHODIMP GetResultTimes(SPRECORESULTTIMES*) override { return E_NOTIMPL; }
    STDMETHODIMP GetAlternates(ULONG, ULONG, ULONG, ISpPhraseAlt**, ULONG*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetAudio(ULONG, ULONG, ISpStreamFormat**) override { return E_NOTIMPL; }
    STDMETHODIMP SpeakAudio(ULONG, ULONG, DWORD, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP Serialize(SPSERIALIZEDRESULT**) override { return E_NOTIMPL; }
    STDMETHODIMP ScaleAudio(const GUID*, const WAVEFORMATEX*) override { return E_NOTIMPL; }
    STDMETHODIMP GetRecoContext(ISpRecoContext**) override { return E_NOTIMPL; }

  protected:
    virtual ~CNotImplRecoResult() = default;
};

class CNotImplRecoContext : public ISpRecoContext {
  public:
    // ISpNotifySource
    STDMETHODIMP SetNotifySink(ISpNotifySink*) override { return E_NOTIMPL; }
    STDMETHODIMP SetNotifyWindowMessage(HWND, UINT, WPARAM, LPARAM) override { return E_NOTIMPL; }
    STDMETHODIMP SetNotifyCallbackFunction(SPNOTIFYCALLBACK*, WPARAM, LPARAM) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP SetNotifyCallbackInterface(ISpNotifyCallback*, WPARAM, LPARAM) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP SetNotifyWin32Event() override { return E_NOTIMPL; }
    STDMETHODIMP WaitForNotifyEvent(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP_(HANDLE) GetNotifyEventHandle() override { return nullptr; }
    // ISpEventSource
    STDMETHODIMP SetInterest(ULONGLONG, ULONGLONG) override { return E_NOTIMPL; }
    STDMETHODIMP GetEvents(ULONG, SPEVENT*, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP GetInfo(SPEVENTSOURCEINFO*) override { return E_NOTIMPL; }
    // ISpRecoContext
    STDMETHODIMP GetRecognizer(ISpRecognizer**) override { return E_NOTIMPL; }
    STDMETHODIMP CreateGrammar(ULONGLONG, ISpRecoGrammar**) override { return E_NOTIMPL; }
    STDMETHODIMP GetStatus(SPRECOCONTEXTSTATUS*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMaxAlternates(ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP SetMaxAlternates(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetAudioOptions(SPAUDIOOPTIONS, const GUID*, const WAVEFORMATEX*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetAudioOptions(SPAUDIOOPTIONS*, GUID*, WAVEFORMATEX**) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP DeserializeResult(const SPSERIALIZEDRESULT*, ISpRecoResult**) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Bookmark(SPBOOKMARKOPTIONS, ULONGLONG, LPARAM) override { return E_NOTIMPL; }
    STDMETHODIMP SetAdaptationData(LPCWSTR, const ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Pause(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Resume(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetVoice(ISpVoice*, WINBOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetVoice(ISpVoice**) override { return E_NOTIMPL; }
    STDMETHODIMP SetVoicePurgeEvent(ULONGLONG) override { return E_NOTIMPL; }
    STDMETHODIMP GetVoicePurgeEvent(ULONGLONG*) override { return E_NOTIMPL; }
    STDMETHODIMP SetContextState(SPCONTEXTSTATE) override { return E_NOTIMPL; }
    STDMETHODIMP GetContextState(SPCONTEXTSTATE*) override { return E_NOTIMPL; }

  protected:
    virtual ~CNotImplRecoContext() = default;
};

// A recognition result whose GetText hands out a copy of its text in task
// memory, as a recogniser's does.  Made with one reference; `pcLive`, when
// given, counts the results alive, so that a test sees every one released.
class CTextRecoResult : public CNotImplRecoResult {
  public:
    explicit CTextRecoResult(const std::wstring& text, long* pcLive = nullptr)
        : m_strText(text), m_pcLive(pcLive) {
        if (m_pcLive)
            ++*m_pcLive;
    }
    CTextRecoResult(const CTextRecoResult&) = delete;
    CTextRecoResult& operator=(const CTextRecoResult&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == __uuidof(ISpPhrase) ||
            riid == __uuidof(ISpRecoResult)) {
            *ppv = static_cast<ISpRecoResult*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG cRef = --m_cRef;
        if (cRef == 0)
            delete this;
        return cRef;
    }

    STDMETHODIMP GetText(ULONG, ULONG, WINBOOL, LPWSTR* ppszCoMemText,
                         BYTE* pbDisplayAttributes) override {
        if (!ppszCoMemText)
            return E_POINTER;
        if (pbDisplayAttributes)
            *pbDisplayAttributes = 0;
        size_t cb = (m_strText.size() + 1) * sizeof(WCHAR);
        *ppszCoMemText = static_cast<LPWSTR>(CoTaskMemAlloc(cb));
        if (!*ppszCoMemText)
            return E_OUTOFMEMORY;
        std::memcpy(*ppszCoMemText, m_strText.c_str(), cb);
        return S_OK;
    }

  private:
    ~CTextRecoResult() override {
        if (m_pcLive)
            --*m_pcLive;
    }
    std::wstring m_strText;
    long* m_pcLive;
    ULONG m_cRef = 1;
};
