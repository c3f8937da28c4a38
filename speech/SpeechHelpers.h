// Small helpers for the speech code, standing in for the ones the speech SDK
// ships (which this toolchain lacks).
//
//   CSpEvent             an event record that owns what its lParam carries
//   CSpDynamicString     a wide string in task memory
//   CreateDefaultObjectFromCategory
//                        the default object of a token category
#pragma once

#include <windows.h>
#include <sapi.h>

// One SPEVENT, created zeroed.  Clear() releases the object or frees the
// memory that lParam carries, according to elParamType, and zeroes the
// record; it runs again when the record goes out of scope.
class CSpEvent : public SPEVENT {
  public:
    CSpEvent();
    ~CSpEvent();
    CSpEvent(const CSpEvent&) = delete;
    CSpEvent& operator=(const CSpEvent&) = delete;

    void Clear();

    // The recognition result of a recognition event, not AddRef'ed.
    ISpRecoResult* RecoResult() const { return reinterpret_cast<ISpRecoResult*>(lParam); }
};

// A NUL-terminated wide string owned in task memory (CoTaskMemAlloc), as the
// recogniser hands out.  Null when empty-handed.
class CSpDynamicString {
  public:
    CSpDynamicString() = default;
    ~CSpDynamicString() { Clear(); }
    CSpDynamicString(const CSpDynamicString&) = delete;
    CSpDynamicString& operator=(const CSpDynamicString&) = delete;

    // Frees the string, leaving it null.
    void Clear();
    // Replaces the string with a task-memory copy of pszText.  FALSE (and the
    // old string kept) when the copy cannot be made.
    BOOL Assign(const WCHAR* pszText);
    // Appends pszSuffix; a new block replaces the old one.  FALSE (and the
    // string left as it was) when the allocation fails.
    BOOL Append(const WCHAR* pszSuffix);

    // The slot for a call that hands out a task-memory string.
    WCHAR** operator&() { return &m_psz; }
    operator const WCHAR*() const { return m_psz; }
    const WCHAR* Get() const { return m_psz; }

  private:
    WCHAR* m_psz = nullptr;
};

// Creates the default object of a token category (such as SPCAT_AUDIOIN):
// the category's default token, then CreateInstance on it with class
// context 7.  The category is created if missing.
HRESULT CreateDefaultObjectFromCategory(const WCHAR* pszCategoryId, REFIID riid, void** ppObject);
