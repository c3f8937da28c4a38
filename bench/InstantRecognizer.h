// A recognition context that costs next to nothing: it hands out the
// recognitions the bench queues in it, each as a result whose GetText
// returns a task-memory copy of its phrase.  With it in place of a real
// recogniser (or of the stand-in, whose own bookkeeping is slow), the time
// from WM_APP to the wire is the program's own and the platform's.
//
// Only GetEvents, and GetText on the results, do anything; every other
// method fails with E_NOTIMPL (the stand-ins' bases, speech/NotImplRecognition.h).
// Single-threaded, as the dialog uses it.
#pragma once

#include <windows.h>
#include <sapi.h>

#include <deque>
#include <string>

#include "speech/NotImplRecognition.h"

class CInstantContext : public CNotImplRecoContext {
  public:
    CInstantContext() = default;
    ~CInstantContext() override;
    CInstantContext(const CInstantContext&) = delete;
    CInstantContext& operator=(const CInstantContext&) = delete;

    // Queues one recognition of `pszText`.
    void Queue(const WCHAR* pszText);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
    STDMETHODIMP_(ULONG) Release() override;

    // ISpEventSource
    STDMETHODIMP GetEvents(ULONG ulCount, SPEVENT* pEventArray, ULONG* pulFetched) override;

  private:
    ULONG m_cRef = 1;
    std::deque<ISpRecoResult*> m_queue; // a reference each
};
