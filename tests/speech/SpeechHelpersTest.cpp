// Our small speech helpers on their own, without a recogniser or a
// controller: the event record, the task-memory string, the default object
// of a token category, the recogniser of a language, and the conversion of a phrase into the ANSI
// code page.  A malloc spy watches task memory, so that every test also shows that nothing is left
// behind.
#include "speech/SpeechHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "settings/AnsiText.h"
#include "speech/ComPtr.h"
#include "tests/testbed/FakeRecognizerBed.h"
#include "tests/testbed/TestText.h"

namespace {

// An object that only counts its references.
class CCounted : public IUnknown {
  public:
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
    STDMETHODIMP_(ULONG) Release() override { return --m_cRef; }
    ULONG m_cRef = 1;
};

class SpeechHelpers : public ::testing::Test {
  protected:
    CTaskMemorySpy m_spy;
};

TEST_F(SpeechHelpers, EventRecordReleasesWhatItsParameterCarries) {
    ASSERT_TRUE(m_spy.IsInstalled());
    struct Case {
        SPEVENTLPARAMTYPE type;
        bool bObject;      // lParam is an object (else task memory)
        ULONG cRefAfter;   // the object's count after Clear
        long cBlocksAfter; // task-memory blocks left after Clear
    };
    const Case cases[] = {
        {SPET_LPARAM_IS_OBJECT, true, 1, 0},    {SPET_LPARAM_IS_TOKEN, true, 1, 0},
        {SPET_LPARAM_IS_POINTER, false, 0, 0},  {SPET_LPARAM_IS_STRING, false, 0, 0},
        {SPET_LPARAM_IS_UNDEFINED, true, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        CCounted object;
        object.AddRef(); // the event's reference
        CSpEvent event;
        EXPECT_EQ(event.eEventId, 0);
        EXPECT_EQ(event.lParam, 0);
        event.eEventId = SPEI_RECOGNITION;
        event.elParamType = c.type;
        event.ulStreamNum = 7;
        if (c.bObject)
            event.lParam = reinterpret_cast<LPARAM>(static_cast<IUnknown*>(&object));
        else
            event.lParam = reinterpret_cast<LPARAM>(CoTaskMemAlloc(16));
        event.Clear();
        if (c.bObject) {
            EXPECT_EQ(object.m_cRef, c.cRefAfter);
        }
        EXPECT_EQ(m_spy.Live(), c.cBlocksAfter);
        SPEVENT zero = {};
        EXPECT_EQ(std::memcmp(static_cast<SPEVENT*>(&event), &zero, sizeof zero), 0);
    }

    // Going out of scope clears as well.
    CCounted object;
    object.AddRef();
    {
        CSpEvent event;
        event.elParamType = SPET_LPARAM_IS_OBJECT;
        event.lParam = reinterpret_cast<LPARAM>(static_cast<IUnknown*>(&object));
    }
    EXPECT_EQ(object.m_cRef, 1u);
}

TEST_F(SpeechHelpers, DynamicStringOwnsItsTaskMemory) {
    ASSERT_TRUE(m_spy.IsInstalled());
    {
        CSpDynamicString dstr;
        EXPECT_EQ(dstr.Get(), nullptr);
        EXPECT_TRUE(dstr.Append(L" "));
        EXPECT_STREQ(dstr.Get(), L" ");
        EXPECT_TRUE(dstr.Assign(L"<Unrecognized>"));
        EXPECT_TRUE(dstr.Append(L" "));
        EXPECT_STREQ(dstr.Get(), L"<Unrecognized> ");
        EXPECT_EQ(m_spy.Live(), 1);

        // A fresh out-parameter slot frees what was there.
        WCHAR** ppsz = &dstr;
        EXPECT_EQ(*ppsz, nullptr);
        EXPECT_EQ(m_spy.Live(), 0);
        *ppsz = static_cast<WCHAR*>(CoTaskMemAlloc(4 * sizeof(WCHAR)));
        lstrcpyW(*ppsz, L"abc");
        EXPECT_TRUE(dstr.Append(nullptr));
        EXPECT_STREQ(dstr.Get(), L"abc");
    }
    EXPECT_EQ(m_spy.Live(), 0);
}

TEST_F(SpeechHelpers, DefaultObjectOfACategory) {
    // A category that does not exist is created, and has no default token:
    // the call fails and hands out nothing.
    const wchar_t kCategory[] = L"HKEY_CURRENT_USER\\Software\\NGaugeTests\\Category";
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\NGaugeTests");
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    void* pObject = reinterpret_cast<void*>(1);
    EXPECT_TRUE(FAILED(CreateDefaultObjectFromCategory(kCategory, IID_IUnknown, &pObject)));
    EXPECT_EQ(pObject, nullptr);
    HKEY hKey;
    EXPECT_EQ(
        RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\NGaugeTests\\Category", 0, KEY_READ, &hKey),
        ERROR_SUCCESS);
    RegCloseKey(hKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\NGaugeTests");

    // The audio input: Wine has the category and its default token, but
    // the token cannot create the object.
    pObject = reinterpret_cast<void*>(1);
    EXPECT_TRUE(
        FAILED(CreateDefaultObjectFromCategory(SPCAT_AUDIOIN, __uuidof(ISpAudio), &pObject)));
    EXPECT_EQ(pObject, nullptr);
    CoUninitialize();
    EXPECT_EQ(m_spy.Live(), 0);
}

// The conversion into the phrase buffer, with guard bytes behind it.
TEST(ConvertToAnsi, CutsAfterTheLastWholeCharacterThatFits) {
    ASSERT_EQ(GetACP(), 932u);
    struct Case {
        const wchar_t* pszWide;
        int cbBuffer;
        std::string expected;
    };
    const std::wstring kanji300 = Repeat(L"前", 300);
    const std::wstring a254kanji = Repeat(L"a", 254) + L"前";
    const std::wstring a255space = Repeat(L"a", 255) + L" ";
    const std::wstring a254space = Repeat(L"a", 254) + L" ";
    const Case cases[] = {
        {L"前進 ", 256, "\x91\x4F\x90\x69 "},
        {nullptr, 256, ""},
        {L"", 256, ""},
        {kanji300.c_str(), 256, Repeat("\x91\x4F", 127)},
        {a254kanji.c_str(), 256, Repeat("a", 254)},
        {a255space.c_str(), 256, Repeat("a", 255)},
        {a254space.c_str(), 256, Repeat("a", 254) + " "},
        {L"ｱ前", 3, "\xB1"}, // half-width katakana is one byte
        {L"前", 2, ""},
        {L"前", 3, "\x91\x4F"},
        {L"ab", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.size());
        char buffer[256 + 16];
        std::memset(buffer, 0xCC, sizeof buffer);
        int cb = ConvertToAnsi(c.pszWide, buffer, c.cbBuffer);
        EXPECT_EQ(cb, static_cast<int>(c.expected.size()));
        EXPECT_EQ(std::string(buffer), c.expected);
        for (size_t i = c.cbBuffer; i < sizeof buffer; i++)
            ASSERT_EQ(static_cast<unsigned char>(buffer[i]), 0xCC) << "written at " << i;
    }

    // No buffer at all: nothing is written.
    char guard = 'x';
    EXPECT_EQ(ConvertToAnsi(L"x", &guard, 0), 0);
    EXPECT_EQ(guard, 'x');
}

// A character with no form in the code page becomes '?', never a best-fit
// look-alike: Ö taken as O would make 全国Öl hold 前's bytes (91 4F) and
// ÖK a keyword "OK".  Also when the text is cut, character by character.
TEST(ConvertToAnsi, TakesNoBestFitCharacters) {
    ASSERT_EQ(GetACP(), 932u);
    // The platform has a best fit for it, so the flag is what keeps it out.
    char szFit[8] = "";
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, L"\u00D6", 1, szFit, sizeof szFit, nullptr, nullptr),
              1);
    ASSERT_EQ(szFit[0], 'O');
    char buffer[256];
    int cb = ConvertToAnsi(L"\u5168\u56FD\u00D6l ", buffer, sizeof buffer); // 全国Öl
    EXPECT_EQ(std::string(buffer, cb), "\x91\x53\x8D\x91?l ");
    const std::wstring cut = Repeat(L"a", 252) + L"\u00D6K\u524D"; // ...ÖK前, cut
    cb = ConvertToAnsi(cut.c_str(), buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, cb), Repeat("a", 252) + "?K");
}

TEST(ConvertToAnsi, KeepsSurrogatePairsWhole) {
    // U+20B9F, outside CP932: whatever it becomes, it goes in or out whole.
    const std::wstring pair = L"\xD842\xDF9F";
    char szPair[8];
    int cbPair = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, pair.c_str(), 2, szPair,
                                     sizeof szPair, nullptr, nullptr);
    ASSERT_GT(cbPair, 0);
    for (int before = 250; before <= 255; before++) {
        SCOPED_TRACE(before);
        std::wstring wide = Repeat(L"a", before) + pair + L"b";
        char buffer[256];
        int cb = ConvertToAnsi(wide.c_str(), buffer, sizeof buffer);
        std::string expected = Repeat("a", before);
        if (before + cbPair <= 255)
            expected += std::string(szPair, cbPair);
        if (static_cast<int>(expected.size()) + 1 <= 255 && expected.size() > size_t(before))
            expected += "b";
        EXPECT_EQ(std::string(buffer, cb), expected);
        EXPECT_EQ(buffer[cb], '\0');
    }
}

// A token's "Language" attribute: hexadecimal IDs separated by ';'.
TEST_F(SpeechHelpers, LanguageListHoldsItsIdsByValue) {
    struct Case {
        const WCHAR* pszList;
        bool bJapanese;
    };
    const Case cases[] = {
        {L"411", true},    {L"411;409", true}, {L"409;411", true},  {L"0411", true},
        {L"411;", true},   {L";411", true},    {L"x;411", true},    {L"409", false},
        {L"", false},      {nullptr, false},   {L"4110", false},    {L"41", false},
        {L"411x", false},  {L"1411", false},   {L"409;804", false}, {L" 411", false},
        {L"10411", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszList ? c.pszList : L"(null)");
        EXPECT_EQ(LanguageListHolds(c.pszList, 0x411), c.bJapanese);
    }
    EXPECT_TRUE(LanguageListHolds(L"411;409", 0x409));
}

// The stand-in, once registered, is installed as one Japanese recogniser.
TEST_F(SpeechHelpers, FindsTheJapaneseRecogniser) {
    CFakeRecognizerBed bed;
    ASSERT_TRUE(bed.IsReady());
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    {
        CComPtr<ISpObjectToken> cpToken;
        ASSERT_EQ(FindRecognizerToken(0x411, &cpToken), S_OK);
        ASSERT_TRUE(cpToken);
        CSpDynamicString dstrId;
        ASSERT_EQ(cpToken->GetId(&dstrId), S_OK);
        std::wstring id = dstrId.Get();
        EXPECT_EQ(id.substr(id.find_last_of(L'\\') + 1), L"NGaugeStandIn1");

        // None of English is installed.
        CComPtr<ISpObjectToken> cpEnglish;
        EXPECT_EQ(FindRecognizerToken(0x409, &cpEnglish), SPERR_NOT_FOUND);
        EXPECT_FALSE(cpEnglish);
    }
    CoUninitialize();
    EXPECT_EQ(m_spy.Live(), 0);
}

} // namespace
