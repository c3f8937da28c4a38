// Our own equivalents of the few speech SDK helpers the dictation code uses.
#include "speech/SpeechHelpers.h"

#include <cstddef>
#include <cstring>
#include <cwchar>

#include "speech/ComPtr.h"

// --- CSpEvent --------------------------------------------------------------

// The platform's record: two 16-bit fields, the 32-bit stream number, the
// 64-bit offset, then wParam and lParam, which are pointer-sized (24 bytes
// in a 32-bit program, 32 in a 64-bit one).
static_assert(offsetof(SPEVENT, wParam) == 16);
static_assert(offsetof(SPEVENT, lParam) == 16 + sizeof(WPARAM));
static_assert(sizeof(SPEVENT) == 16 + sizeof(WPARAM) + sizeof(LPARAM));

CSpEvent::CSpEvent() {
    std::memset(static_cast<SPEVENT*>(this), 0, sizeof(SPEVENT));
}

CSpEvent::~CSpEvent() {
    Clear();
}

void CSpEvent::Clear() {
    // What lParam carries is ours once the event has been fetched: the
    // recogniser AddRef'ed the object or allocated the memory for us.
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

// --- CSpDynamicString ------------------------------------------------------

void CSpDynamicString::Clear() {
    CoTaskMemFree(m_psz);
    m_psz = nullptr;
}

BOOL CSpDynamicString::Assign(const WCHAR* pszText) {
    size_t cch = (pszText ? std::wcslen(pszText) : 0) + 1;
    WCHAR* psz = static_cast<WCHAR*>(CoTaskMemAlloc(cch * sizeof(WCHAR)));
    if (!psz)
        return FALSE;
    if (pszText)
        std::memcpy(psz, pszText, cch * sizeof(WCHAR));
    else
        psz[0] = L'\0';
    Clear();
    m_psz = psz;
    return TRUE;
}

BOOL CSpDynamicString::Append(const WCHAR* pszSuffix) {
    size_t cchOld = m_psz ? std::wcslen(m_psz) : 0;
    size_t cchSuffix = pszSuffix ? std::wcslen(pszSuffix) : 0;
    WCHAR* psz = static_cast<WCHAR*>(CoTaskMemAlloc((cchOld + cchSuffix + 1) * sizeof(WCHAR)));
    if (!psz)
        return FALSE;
    if (cchOld)
        std::memcpy(psz, m_psz, cchOld * sizeof(WCHAR));
    if (cchSuffix)
        std::memcpy(psz + cchOld, pszSuffix, cchSuffix * sizeof(WCHAR));
    psz[cchOld + cchSuffix] = L'\0';
    Clear();
    m_psz = psz;
    return TRUE;
}

// --- CreateDefaultObjectFromCategory ---------------------------------------

HRESULT CreateDefaultObjectFromCategory(const WCHAR* pszCategoryId, REFIID riid, void** ppObject) {
    *ppObject = nullptr;

    CComPtr<ISpObjectTokenCategory> cpCategory;
    HRESULT hr =
        CoCreateInstance(__uuidof(SpObjectTokenCategory), nullptr, kSpeechClassContext,
                         __uuidof(ISpObjectTokenCategory), reinterpret_cast<void**>(&cpCategory));
    if (SUCCEEDED(hr))
        hr = cpCategory->SetId(pszCategoryId, TRUE);

    CSpDynamicString dstrTokenId;
    if (SUCCEEDED(hr))
        hr = cpCategory->GetDefaultTokenId(&dstrTokenId);

    CComPtr<ISpObjectToken> cpToken;
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(__uuidof(SpObjectToken), nullptr, kSpeechClassContext,
                              __uuidof(ISpObjectToken), reinterpret_cast<void**>(&cpToken));
    if (SUCCEEDED(hr))
        hr = cpToken->SetId(nullptr, dstrTokenId, FALSE);
    if (SUCCEEDED(hr))
        hr = cpToken->CreateInstance(nullptr, kSpeechClassContext, riid, ppObject);

    if (FAILED(hr))
        *ppObject = nullptr;
    return hr;
}

// --- FindRecognizerToken ---------------------------------------------------

bool LanguageListHolds(const WCHAR* pszList, LANGID langId) {
    if (!pszList)
        return false;
    const WCHAR* p = pszList;
    while (*p) {
        // One item: hexadecimal digits up to ';' or the end.
        unsigned long value = 0;
        bool bDigits = false, bValid = true;
        for (; *p && *p != L';'; p++) {
            WCHAR ch = *p;
            int digit = ch >= L'0' && ch <= L'9'   ? ch - L'0'
                        : ch >= L'a' && ch <= L'f' ? ch - L'a' + 10
                        : ch >= L'A' && ch <= L'F' ? ch - L'A' + 10
                                                   : -1;
            if (digit < 0 || value > 0xFFFF) {
                bValid = false;
                continue;
            }
            value = value * 16 + static_cast<unsigned long>(digit);
            bDigits = true;
        }
        if (bDigits && bValid && value == langId)
            return true;
        if (*p == L';')
            p++;
    }
    return false;
}

// Whether the token's Attributes key says it is of language `langId`.
static bool TokenHasLanguage(ISpObjectToken* pToken, LANGID langId) {
    CComPtr<ISpDataKey> cpAttributes;
    if (FAILED(pToken->OpenKey(L"Attributes", &cpAttributes)))
        return false;
    CSpDynamicString dstrLanguage;
    if (FAILED(cpAttributes->GetStringValue(L"Language", &dstrLanguage)))
        return false;
    return LanguageListHolds(dstrLanguage, langId);
}

HRESULT FindRecognizerToken(LANGID langId, ISpObjectToken** ppToken) {
    *ppToken = nullptr;

    CComPtr<ISpObjectTokenCategory> cpCategory;
    HRESULT hr =
        CoCreateInstance(__uuidof(SpObjectTokenCategory), nullptr, kSpeechClassContext,
                         __uuidof(ISpObjectTokenCategory), reinterpret_cast<void**>(&cpCategory));
    if (SUCCEEDED(hr))
        hr = cpCategory->SetId(SPCAT_RECOGNIZERS, FALSE);
    if (FAILED(hr))
        return hr;

    // The user's choice in the control panel first, when it fits.
    CSpDynamicString dstrDefaultId;
    if (SUCCEEDED(cpCategory->GetDefaultTokenId(&dstrDefaultId))) {
        CComPtr<ISpObjectToken> cpDefault;
        if (SUCCEEDED(CoCreateInstance(__uuidof(SpObjectToken), nullptr, kSpeechClassContext,
                                       __uuidof(ISpObjectToken),
                                       reinterpret_cast<void**>(&cpDefault))) &&
            SUCCEEDED(cpDefault->SetId(nullptr, dstrDefaultId, FALSE)) &&
            TokenHasLanguage(cpDefault, langId)) {
            *ppToken = cpDefault.Detach();
            return S_OK;
        }
    }

    // The query narrows the list where the category honours it; each token
    // is checked all the same, since not every implementation does.
    WCHAR szQuery[32];
    swprintf(szQuery, sizeof szQuery / sizeof szQuery[0], L"Language=%X",
             static_cast<unsigned>(langId));
    CComPtr<IEnumSpObjectTokens> cpTokens;
    hr = cpCategory->EnumTokens(szQuery, nullptr, &cpTokens);
    if (FAILED(hr))
        return hr;
    for (;;) {
        CComPtr<ISpObjectToken> cpToken;
        if (cpTokens->Next(1, &cpToken, nullptr) != S_OK || !cpToken)
            break;
        if (TokenHasLanguage(cpToken, langId)) {
            *ppToken = cpToken.Detach();
            return S_OK;
        }
    }
    return SPERR_NOT_FOUND;
}
