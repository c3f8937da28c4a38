#include "speech/SpeechHelpers.h"

#include <cstring>
#include <cwchar>

CSpEvent::CSpEvent() { std::memset(static_cast<SPEVENT*>(this), 0, sizeof(SPEVENT)); }

CSpEvent::~CSpEvent() { Clear(); }

void CSpEvent::Clear() {
    switch (elParamType) {
    case SPET_LPARAM_IS_TOKEN:
    case SPET_LPARAM_IS_OBJECT:
        if (lParam)
            reinterpret_cast<IUnknown*>(lParam)->Release();
        break;
    case SPET_LPARAM_IS_POINTER:
    case SPET_LPARAM_IS_STRING:
        if (lParam)
            CoTaskMemFree(reinterpret_cast<void*>(lParam));
        break;
    default:
        break;
    }
    std::memset(static_cast<SPEVENT*>(this), 0, sizeof(SPEVENT));
}

void CSpDynamicString::Clear() {
    CoTaskMemFree(m_psz);
    m_psz = nullptr;
}

BOOL CSpDynamicString::Assign(const WCHAR* pszText) {
    size_t cch = std::wcslen(pszText) + 1;
    WCHAR* psz = static_cast<WCHAR*>(CoTaskMemAlloc(cch * sizeof(WCHAR)));
    if (!psz)
        return FALSE;
    std::memcpy(psz, pszText, cch * sizeof(WCHAR));
    Clear();
    m_psz = psz;
    return TRUE;
}

BOOL CSpDynamicString::Append(const WCHAR* pszSuffix) {
    size_t cchOld = m_psz ? std::wcslen(m_psz) : 0;
    size_t cchSuffix = std::wcslen(pszSuffix);
    WCHAR* psz = static_cast<WCHAR*>(CoTaskMemAlloc((cchOld + cchSuffix + 1) * sizeof(WCHAR)));
    if (!psz)
        return FALSE;
    if (cchOld)
        std::memcpy(psz, m_psz, cchOld * sizeof(WCHAR));
    std::memcpy(psz + cchOld, pszSuffix, (cchSuffix + 1) * sizeof(WCHAR));
    Clear();
    m_psz = psz;
    return TRUE;
}

HRESULT CreateDefaultObjectFromCategory(const WCHAR*, REFIID, void** ppObject) {
    *ppObject = nullptr;
    return E_NOTIMPL;
}
