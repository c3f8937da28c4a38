// Bases for test doubles of a recognition context and a recognition result:
// every method answers E_NOTIMPL (GetNotifyEventHandle: no handle) unless a
// double overrides it, so that each double spells out only what it does.
// IUnknown is left to the double, which owns its reference count.
//
// Header only: the stand-in recogniser (a DLL of its own), the speech tests
// and the benchmarks all build it into themselves.
#pragma once

#include <windows.h>
#include <sapi.h>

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
