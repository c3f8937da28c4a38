// Recogniser faults at controller level: a burst of 10,000 recognitions,
// text retrieval failing on every other phrase, phrases of every awkward
// length, lone surrogates and characters the code page has no form for.
// Whatever comes, nothing may crash or leak (the stand-in's objects and
// references, task memory) and the result box must always show valid
// text: valid CP932, at most 255 bytes, ending in the phrase's space
// whenever the whole phrase and its space fit.
//
// Most cases go through the stand-in recogniser (tests/testbed/fake-recognizer),
// scripted in UTF-8.  UTF-8 cannot carry a lone surrogate, so those cases
// hand the controller a small recognition context of this file's own,
// which gives any UTF-16 text at all.
#include "control/TrainController.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "speech/SpeechHelpers.h"
#include "speech/NotImplRecognition.h"
#include "tests/testbed/ControllerFixture.h"
#include "tests/testbed/TestText.h"

namespace {

// The code page's form of one character (a surrogate pair counts as one).
// One character as a phrase is converted: no best-fit look-alike.
std::string AnsiOf(const wchar_t* p, int cch) {
    char buf[16];
    int cb = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, p, cch, buf, sizeof buf, nullptr,
                                 nullptr);
    return std::string(buf, cb > 0 ? cb : 0);
}

// What the result box may show for `phrase` (the recogniser's text, before
// the space is added), whatever the cutting rule: valid CP932 of at most
// 255 bytes; the whole phrase and its space when they fit; otherwise the
// longest run of whole characters from the start that fits.
::testing::AssertionResult ShowsValidText(const std::string& shown, const std::wstring& phrase) {
    if (shown.size() > 255)
        return ::testing::AssertionFailure() << shown.size() << " bytes";
    if (!shown.empty() && MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, shown.data(),
                                              static_cast<int>(shown.size()), nullptr, 0) == 0)
        return ::testing::AssertionFailure() << "not valid CP932";
    std::wstring whole = phrase + L" ";
    std::string expected;
    for (size_t i = 0; i < whole.size();) {
        int cch =
            (IS_HIGH_SURROGATE(whole[i]) && i + 1 < whole.size() && IS_LOW_SURROGATE(whole[i + 1]))
                ? 2
                : 1;
        std::string ansi = AnsiOf(&whole[i], cch);
        if (expected.size() + ansi.size() > 255)
            break;
        expected += ansi;
        i += cch;
    }
    if (shown != expected)
        return ::testing::AssertionFailure()
               << "shows " << shown.size() << " bytes, " << expected.size() << " expected";
    return ::testing::AssertionSuccess();
}

// A bare controller on the test window and a pty, with the default
// keywords (止, 前, 後) and angles 0, 90, -90.
using FaultSpeechBase = BareControllerFixture;

// --- through the stand-in ----------------------------------------------------

class FaultSpeech : public SpeechBedFixture {
  protected:
    void SetUp() override {
        SpeechBedFixture::SetUp();
        ASSERT_EQ(m_pController->StartSpeech(), S_OK);
    }

    // A burst of 10,000 takes a while under Wine.
    void Say(const std::vector<std::string>& lines) { ASSERT_TRUE(m_pBed->Say(lines, 60000)); }
};

TEST_F(FaultSpeech, TenThousandRecognitionsInOneBurst) {
    // 前進, 止まれ, 後進 each change the command; あ matches nothing.
    Say({"burst 10000 前進|止まれ|後進|あ"});
    EXPECT_EQ(m_pBed->Count("posts"), 1);

    // Every one was handled, in order: three packets for every four.
    std::string expected = RepeatHex(JoinHex({kForwardPacket, kStopPacket, kBackwardPacket}), 2500);
    std::string got = PortBytes(7500 * 10, 30000);
    EXPECT_TRUE(got == expected) << got.size() << " of " << expected.size() << " hex characters";
    EXPECT_EQ(QuietPort(), "");
    EXPECT_TRUE(ShowsValidText(Shown(), L"\x3042"));
    EXPECT_EQ(m_pController->m_nCommand, CMD_BACKWARD);
    EXPECT_EQ(m_window.Checks(), "001");
}

TEST_F(FaultSpeech, TextFailingOnEveryOtherPhrase) {
    // Odd phrases fail and show "<Unrecognized> ", which names no command;
    // the even ones give their text.  One write, one drain after another.
    const char* kTexts[] = {"前進", "止まれ", "後ろへ"};
    const std::string kPackets[] = {kForwardPacket, kStopPacket, kBackwardPacket};
    std::vector<std::string> lines;
    std::string expected;
    const int kPhrases = 300;
    for (int i = 0; i < kPhrases; i++) {
        if (i % 2) {
            lines.push_back("fail-text");
            lines.push_back("phrase 前進");
        } else {
            lines.push_back(std::string("phrase ") + kTexts[(i / 2) % 3]);
            expected = JoinHex({expected, kPackets[(i / 2) % 3]});
        }
    }
    Say(lines);
    EXPECT_EQ(PortBytes(kPhrases / 2 * 10, 30000), expected);
    EXPECT_EQ(QuietPort(), "");
    EXPECT_EQ(Shown(), "<Unrecognized> ");

    // And one by one, each failure shows the fallback and the next phrase
    // its own text.
    for (int i = 0; i < 4; i++) {
        Say({"fail-text", "phrase 止まれ"});
        EXPECT_EQ(Shown(), "<Unrecognized> ");
        Say({"phrase 前"});
        EXPECT_EQ(Shown(), "\x91\x4F ");
    }
}

struct PhraseCase {
    const char* name;
    std::string utf8; // the phrase as the script gives it
};

void PrintTo(const PhraseCase& c, std::ostream* os) {
    *os << c.name;
}

const PhraseCase kPhraseCases[] = {
    {"Empty", ""},
    {"OneLetter", "a"},
    {"OneKanji", "前"},
    {"Letters254", Repeat("a", 254)},
    {"Letters255", Repeat("a", 255)},
    {"Letters256", Repeat("a", 256)},
    {"Kanji127", Repeat("前", 127)},
    {"Kanji128", Repeat("前", 128)},
    {"Kanji255", Repeat("前", 255)},
    {"Kanji256", Repeat("前", 256)},
    {"Letters10000", Repeat("b", 10000)},
    {"Kanji10000", Repeat("後", 10000)},
    {"LetterThenKanji", Repeat("a", 254) + "止"},
    // No CP932 form: the euro sign, a snowman, an emoji (a surrogate pair),
    // a rare kanji outside JIS (U+20B9F), accented Latin letters.
    {"NoCodePageForm", "€☃😀𠮟éñ"},
    {"NoCodePageFormLong", Repeat("€😀", 200)},
    {"EmojiAtTheEdge", Repeat("a", 253) + "😀😀"},
    {"HalfWidthKana", Repeat("ｱ", 300)},
    {"ControlCharacters", "\t\x01\x7F" + Repeat("前", 3)},
};

class FaultSpeechPhrase : public FaultSpeech, public ::testing::WithParamInterface<PhraseCase> {};

TEST_P(FaultSpeechPhrase, ShowsValidText) {
    Say({"phrase " + GetParam().utf8});
    EXPECT_TRUE(ShowsValidText(Shown(), FromUtf8(GetParam().utf8)));
    // A second time on top of the first: the box is replaced, not added to.
    Say({"phrase " + GetParam().utf8});
    EXPECT_TRUE(ShowsValidText(Shown(), FromUtf8(GetParam().utf8)));
}

INSTANTIATE_TEST_SUITE_P(Phrases, FaultSpeechPhrase, ::testing::ValuesIn(kPhraseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaultSpeech, AllPhraseCasesInOneBurstSelectAsTheyShow) {
    // Every case of the table in one drain: what selects is what shows.
    std::string texts;
    for (const PhraseCase& c : kPhraseCases)
        texts += (texts.empty() ? "" : "|") + c.utf8;
    Say({"burst " + std::to_string(std::size(kPhraseCases)) + " " + texts});
    // OneKanji (前) forwards, ...Kanji (前) stays, Kanji10000 (後) goes
    // backward, LetterThenKanji's 止 is cut off, ControlCharacters' 前
    // forwards again.
    EXPECT_EQ(PortBytes(30), JoinHex({kForwardPacket, kBackwardPacket, kForwardPacket}));
    EXPECT_EQ(QuietPort(), "");
}

// --- lone surrogates, through a context of our own ----------------------------

// A recognition context whose queue holds results of the texts given; the
// only call the controller makes on it while dictating is GetEvents.
class CTextContext : public CNotImplRecoContext {
  public:
    explicit CTextContext(long* pcLive) : m_pcLive(pcLive) { ++*m_pcLive; }

    void Queue(const std::wstring& text) { m_texts.push_back(text); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == __uuidof(ISpRecoContext)) {
            *ppv = static_cast<ISpRecoContext*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG c = --m_cRef;
        if (c == 0) {
            --*m_pcLive;
            delete this;
        }
        return c;
    }

    STDMETHODIMP GetEvents(ULONG ulCount, SPEVENT* pEvents, ULONG* pulFetched) override {
        if (pulFetched)
            *pulFetched = 0;
        if (ulCount == 0 || m_texts.empty())
            return S_FALSE;
        memset(pEvents, 0, sizeof *pEvents);
        pEvents->eEventId = SPEI_RECOGNITION;
        pEvents->elParamType = SPET_LPARAM_IS_OBJECT;
        pEvents->lParam = reinterpret_cast<LPARAM>(
            static_cast<ISpRecoResult*>(new CTextRecoResult(m_texts.front(), m_pcLive)));
        m_texts.pop_front();
        if (pulFetched)
            *pulFetched = 1;
        return S_OK;
    }

  private:
    ~CTextContext() override = default;
    std::deque<std::wstring> m_texts;
    long* m_pcLive;
    ULONG m_cRef = 1;
};

class FaultSpeechSurrogates : public FaultSpeechBase {
  protected:
    void SetUp() override {
        FaultSpeechBase::SetUp();
        m_pContext = new CTextContext(&m_cLive);
        // The controller takes over our reference, as from CreateRecoContext.
        *&m_pController->m_cpRecoCtxt = m_pContext;
    }

    void TearDown() override {
        FaultSpeechBase::TearDown(); // the controller goes, and its context
        EXPECT_EQ(m_cLive, 0) << "results or contexts left alive";
    }

    // Queues the phrases and drains them as the dialog's handler does.
    void Recognise(const std::vector<std::wstring>& phrases) {
        for (const std::wstring& phrase : phrases)
            m_pContext->Queue(phrase);
        SendMessageA(m_window.Hwnd(), WM_APP, 0, 0);
    }

    long m_cLive = 0;
    CTextContext* m_pContext = nullptr;
};

TEST_F(FaultSpeechSurrogates, LoneSurrogatesShowAsValidText) {
    const std::wstring cases[] = {
        L"\xD800",
        L"\xDC00",
        L"a\xD83D",             // a high surrogate at the very end
        L"\xDE00\xD83D",        // a pair the wrong way round
        L"\xD83D\xD83D\xDE00",  // two highs, then a low
        L"\x524D\xDBFF\x9032",  // 前, a lone high, 進
        Repeat(L"\xD800", 300), // more lone surrogates than fit
        Repeat(L"a", 254) + L"\xD800",
        Repeat(L"a", 253) + L"\xD83D\xDE00", // a pair that just fits or not
        Repeat(L"\xDFFF\x524D", 5000),       // 10,000 units
    };
    for (const std::wstring& phrase : cases) {
        SCOPED_TRACE(phrase.size());
        Recognise({phrase});
        EXPECT_TRUE(ShowsValidText(Shown(), phrase));
    }
    // 前 with lone surrogates around it still names FORWARD.
    EXPECT_EQ(PortBytes(10), kForwardPacket);
    EXPECT_EQ(m_pController->m_nCommand, CMD_FORWARD);
}

TEST_F(FaultSpeechSurrogates, ManyInOneDrainLeaveNothingBehind) {
    std::vector<std::wstring> phrases;
    for (int i = 0; i < 2000; i++)
        phrases.push_back(i % 2 ? L"\xD800\x5F8C" : L"\x6B62\xDC00"); // 後, 止 with strays
    Recognise(phrases);
    // STOP and BACKWARD in turn, BACKWARD last: the first names STOP, the
    // command in force, which is sent all the same.
    std::string expected = RepeatHex(JoinHex({kStopPacket, kBackwardPacket}), 1000);
    EXPECT_EQ(PortBytes(2000 * 10, 30000), expected);
    EXPECT_EQ(QuietPort(), "");
}

} // namespace
