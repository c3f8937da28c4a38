// The bench's recognition context that costs next to nothing.
#include "bench/InstantRecognizer.h"

#include <cstring>

CInstantContext::~CInstantContext() {
    for (ISpRecoResult* pResult : m_queue)
        pResult->Release();
}

void CInstantContext::Queue(const WCHAR* pszText) {
    m_queue.push_back(new CTextRecoResult(pszText));
}

STDMETHODIMP CInstantContext::QueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IUnknown || riid == __uuidof(ISpNotifySource) ||
        riid == __uuidof(ISpEventSource) || riid == __uuidof(ISpRecoContext)) {
        *ppv = static_cast<ISpRecoContext*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CInstantContext::Release() {
    ULONG cRef = --m_cRef;
    if (cRef == 0)
        delete this;
    return cRef;
}

STDMETHODIMP CInstantContext::GetEvents(ULONG ulCount, SPEVENT* pEventArray, ULONG* pulFetched) {
    if (!pEventArray)
        return E_POINTER;
    // Recognition events as the platform fills them; the receiver owns the
    // result's reference.
    ULONG cFetched = 0;
    while (cFetched < ulCount && !m_queue.empty()) {
        SPEVENT& event = pEventArray[cFetched++];
        std::memset(&event, 0, sizeof event);
        event.eEventId = SPEI_RECOGNITION;
        event.elParamType = SPET_LPARAM_IS_OBJECT;
        event.ulStreamNum = 1;
        event.lParam = reinterpret_cast<LPARAM>(m_queue.front());
        m_queue.pop_front();
    }
    if (pulFetched)
        *pulFetched = cFetched;
    return cFetched == ulCount ? S_OK : S_FALSE;
}
