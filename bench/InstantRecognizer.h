// A recognition context that costs next to nothing: it hands out the
// recognitions the bench queues in it, each as a result whose GetText
// returns a task-memory copy of its phrase.  With it in place of a real
// recogniser (or of the stand-in, whose own bookkeeping is slow), the time
// from WM_APP to the wire is the program's own and the platform's.
//
// Only GetEvents, and GetText on the results, do anything; every other
// method fails with E_NOTIMPL.  Single-threaded, as the dialog uses it.
#pragma once

#include <windows.h>
#include <sapi.h>

#include <deque>
#include <string>

class CInstantContext : public ISpRecoContext {
  public:
    CInstantContext() = default;
    virtual ~CInstantContext();
    CInstantContext(const CInstantContext&) = delete;
    CInstantContext& operator=(const CInstantContext&) = delete;

    // Queues one recognition of `pszText`.
    void Queue(const WCHAR* pszText);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
    STDMETHODIMP_(ULONG) Release() override;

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
    STDMETHODIMP GetEvents(ULONG ulCount, SPEVENT* pEventArray, ULONG* pulFetched) override;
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

  private:
    ULONG m_cRef = 1;
    std::deque<ISpRecoResult*> m_queue; // a reference each
};
