// Small helpers for the speech code, standing in for the ones the speech SDK
// ships (which this toolchain lacks).
//
//   CSpEvent             an event record that owns what its lParam carries
//   CSpDynamicString     a wide string in task memory
//   CreateDefaultObjectFromCategory
//                        the default object of a token category
//   FindRecognizerToken  an installed recogniser of a given language
//
// A recognised phrase goes into the ANSI code page through ConvertToAnsi
// (settings/AnsiText.h), into a buffer of kPhraseBufferSize.
#pragma once

#include <windows.h>
#include <sapi.h>
#include <sperror.h>

// The class context every speech object is created with: in-process server
// or handler, or a local server.
constexpr DWORD kSpeechClassContext =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;
static_assert(kSpeechClassContext == 7);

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
    // Replaces the string with a task-memory copy of pszText (a null
    // pszText counts as empty).  FALSE, and the old string kept, when the
    // copy cannot be made.
    BOOL Assign(const WCHAR* pszText);
    // Appends pszSuffix; a new block of both lengths plus the terminator
    // replaces the old one.  A null string counts as empty, so appending to
    // it gives the suffix alone.  FALSE, and the string left as it was, when
    // the allocation fails.
    BOOL Append(const WCHAR* pszSuffix);

    // The slot for a call that hands out a task-memory string.  Whatever the
    // string held is freed first, so that nothing is overwritten unfreed.
    WCHAR** operator&() {
        Clear();
        return &m_psz;
    }
    operator const WCHAR*() const { return m_psz; }
    const WCHAR* Get() const { return m_psz; }

  private:
    WCHAR* m_psz = nullptr;
};

// Creates the default object of a token category (such as SPCAT_AUDIOIN):
// the category object, its default token (the category is created if
// missing), then CreateInstance on that token; all with class context 7.
// On failure *ppObject is null.
HRESULT CreateDefaultObjectFromCategory(const WCHAR* pszCategoryId, REFIID riid, void** ppObject);

// Whether `pszList`, a token's "Language" attribute, holds `langId`: the
// attribute is a list of hexadecimal language IDs separated by ';' ("411",
// "411;409"), compared by value ("0411" is 411).  A null or empty list, and
// items that are not hexadecimal, hold nothing.
bool LanguageListHolds(const WCHAR* pszList, LANGID langId);

// Finds an installed recogniser of language `langId` (0x411, Japanese)
// among the tokens of SPCAT_RECOGNIZERS: the category's default when it
// has that language, else the first such token of the category.  The
// language is checked in each token's own attributes, whatever the
// category's query returned.  SPERR_NOT_FOUND when there is none; another
// failure when the category cannot be read (none installed at all,
// often).  On failure *ppToken is null.
HRESULT FindRecognizerToken(LANGID langId, ISpObjectToken** ppToken);

// The buffer a recognised phrase is converted into (ConvertToAnsi): 255
// bytes of text and the terminator.
constexpr int kPhraseBufferSize = 256;
