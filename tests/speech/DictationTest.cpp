// Dictation: from the recogniser's notification, through the controller's
// speech members, to the result box, the radio buttons and the port.
//
// Wine has no recogniser; the stand-in (tests/testbed/fake-recognizer) is registered
// for the tests that need one and scripted line by line.  The controller
// gets its word lists and packets here rather than from Init, its dialog is
// a test window holding the controls it drives, and its port is a pty.  A
// malloc spy watches task memory, so that every test also shows that no
// phrase text or event payload is left behind.
#include "control/TrainController.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "settings/WordList.h"
#include "speech/SpeechHelpers.h"
#include "tests/testbed/ControllerFixture.h"
#include "tests/testbed/TestText.h"

namespace {

bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
    return CControllerTestWindow::PumpUntil(done, ms);
}

// A bare controller on the test window and a pty, speech not yet started.
using SpeechBase = BareControllerFixture;

// The same with the stand-in registered.
class Speech : public SpeechBedFixture {
  protected:
    void Say(const std::vector<std::string>& lines) { ASSERT_TRUE(m_pBed->Say(lines)); }

    std::string HwndText() const {
        char sz[24];
        std::snprintf(sz, sizeof sz, "%08llx",
                      static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(m_window.Hwnd())));
        return sz;
    }

    size_t CountCalls(const std::string& prefix) const {
        size_t n = 0;
        for (const std::string& call : m_pBed->Calls())
            n += call.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
};

// --- start-up --------------------------------------------------------------

TEST_F(Speech, StartsFreeDictationWithTheRecognisersCallsInOrder) {
    ASSERT_EQ(m_pController->StartSpeech(), S_OK);
    EXPECT_TRUE(m_pController->m_cpRecoCtxt);
    EXPECT_TRUE(m_pController->m_cpGrammar);
    EXPECT_EQ(m_pBed->Count("listening"), 1);

    // The Japanese recogniser installed (the stand-in's one token) chosen
    // before the context loads it.  Interest in recognitions and in the
    // events the status follows: sounds, verdicts, and the input's stream,
    // state and interference.  Wine's audio-input token cannot create its
    // object, so the recogniser is given no input and left to choose (see
    // DefaultAudioInput below).
    std::vector<std::string> expected = {
        "CreateInstance ISpRecognizer",
        "SetRecognizer NGaugeStandIn1 language=411",
        "CreateRecoContext",
        "SetNotifyWindowMessage hwnd=" + HwndText() + " msg=0x8000 wparam=0 lparam=0",
        "SetInterest 0x0001585e40000000 0x0001585e40000000",
        "SetInput input=null allow=1",
        "SetRecoState SPRST_ACTIVE",
        "CreateGrammar 0",
        "LoadDictation topic=null options=0",
        "SetDictationState SPRS_ACTIVE",
    };
    EXPECT_EQ(m_pBed->Calls(), expected);

    // Start-up alone shows nothing and sends nothing.
    EXPECT_EQ(m_window.ResultText(), "");
    EXPECT_EQ(QuietPort(), "");
}

// A failing step of the dictation chain (or of creating the context) stops
// start-up with that step's failure; the context, once made, stays until
// release; a phrase is never heard.
struct ChainFailure {
    const char* pszStep;
    HRESULT hr;
    bool bContext;
    bool bGrammar;
    const char* pszLastCall;
};

class SpeechChainFailure : public Speech, public ::testing::WithParamInterface<ChainFailure> {};

TEST_P(SpeechChainFailure, LeavesSpeechUnavailableAndTheContextUntilRelease) {
    const ChainFailure& c = GetParam();
    char szLine[64];
    std::snprintf(szLine, sizeof szLine, "fail %s %08lx", c.pszStep,
                  static_cast<unsigned long>(c.hr));
    m_pBed->Append(szLine);

    EXPECT_EQ(m_pController->StartSpeech(), c.hr);
    EXPECT_EQ(static_cast<bool>(m_pController->m_cpRecoCtxt), c.bContext);
    EXPECT_EQ(static_cast<bool>(m_pController->m_cpGrammar), c.bGrammar);
    ASSERT_FALSE(m_pBed->Calls().empty());
    EXPECT_EQ(m_pBed->Calls().back(), c.pszLastCall) << m_pBed->Report();
    EXPECT_EQ(m_pBed->Alive("contexts"), c.bContext ? 1 : 0);
    EXPECT_EQ(m_pBed->Count("listening"), 0);

    // Nobody listens: the phrase waits for dictation that never comes.
    m_pBed->Append("phrase 前進");
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(m_pBed->Count("lines"), 1);
    EXPECT_EQ(m_dialog.m_cNotifications, 0);
    EXPECT_EQ(m_window.ResultText(), "");
    EXPECT_EQ(QuietPort(), "");

    m_pController->ReleaseSpeech();
    EXPECT_FALSE(m_pController->m_cpRecoCtxt);
    EXPECT_FALSE(m_pController->m_cpGrammar);
    EXPECT_EQ(m_pBed->Alive("objects"), 0) << m_pBed->Report();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SpeechChainFailure,
    ::testing::Values(ChainFailure{"CreateRecoContext", static_cast<HRESULT>(0x80045011), false,
                                   false, "CreateRecoContext"},
                      ChainFailure{"SetRecoState", static_cast<HRESULT>(0x80045012), true, false,
                                   "SetRecoState SPRST_ACTIVE"},
                      ChainFailure{"CreateGrammar", static_cast<HRESULT>(0x80045013), true, false,
                                   "CreateGrammar 0"},
                      ChainFailure{"LoadDictation", static_cast<HRESULT>(0x80045014), true, true,
                                   "LoadDictation topic=null options=0"},
                      ChainFailure{"SetDictationState", static_cast<HRESULT>(0x80045015), true,
                                   true, "SetDictationState SPRS_ACTIVE"}),
    [](const ::testing::TestParamInfo<ChainFailure>& info) { return info.param.pszStep; });

// The calls whose results start-up ignores.  Without a notify window there
// is no interest to set.
TEST_F(Speech, IgnoresFailuresOfNotifyAndInterest) {
    struct Case {
        const char* pszStep;
        size_t cInterestCalls;
    };
    const Case cases[] = {{"SetNotifyWindowMessage", 0}, {"SetInterest", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszStep);
        m_pBed->Append(std::string("fail ") + c.pszStep);
        EXPECT_EQ(m_pController->StartSpeech(), S_OK);
        EXPECT_EQ(CountCalls("SetInterest"), c.cInterestCalls);
        EXPECT_EQ(CountCalls("SetInput"), 1u);
        EXPECT_EQ(m_pBed->Calls().back(), "SetDictationState SPRS_ACTIVE");
        m_pController->ReleaseSpeech();
        EXPECT_EQ(m_pBed->Alive("objects"), 0);
    }
}

// An input the recogniser refuses leaves nothing to listen on: start-up
// stops there, and no phrase is ever heard.
TEST_F(Speech, RefusedInputStopsStartUp) {
    m_pBed->Append("fail SetInput 80045078");
    EXPECT_EQ(m_pController->StartSpeech(), static_cast<HRESULT>(0x80045078));
    EXPECT_EQ(m_pBed->Calls().back(), "SetInput input=null allow=1");
    EXPECT_EQ(CountCalls("SetRecoState"), 0u);
    EXPECT_FALSE(m_pController->m_cpGrammar);
    EXPECT_EQ(m_pBed->Count("listening"), 0);
    m_pController->ReleaseSpeech();
    EXPECT_EQ(m_pBed->Alive("objects"), 0) << m_pBed->Report();
}

// Which recogniser is chosen among those installed (the first one the
// category's default): a Japanese one, or none, and then no dictation.
struct RecognizerChoice {
    const char* pszName;
    const char* pszLine;     // the recognisers installed
    const char* pszSelected; // SetRecognizer's token, or null: none chosen
};

void PrintTo(const RecognizerChoice& c, std::ostream* os) {
    *os << c.pszName;
}

class SpeechRecognizerChoice : public Speech,
                               public ::testing::WithParamInterface<RecognizerChoice> {};

TEST_P(SpeechRecognizerChoice, TakesOnlyAJapaneseOne) {
    const RecognizerChoice& c = GetParam();
    m_pBed->Append(c.pszLine);
    HRESULT hr = m_pController->StartSpeech();
    EXPECT_EQ(m_pBed->Count("lines"), 1);
    std::vector<std::string> calls = m_pBed->Calls();
    ASSERT_FALSE(calls.empty());
    if (c.pszSelected) {
        EXPECT_EQ(hr, S_OK);
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[1], std::string("SetRecognizer ") + c.pszSelected);
        EXPECT_EQ(calls[2], "CreateRecoContext");
        EXPECT_EQ(m_pBed->Count("listening"), 1);
    } else {
        // Not even a context: the default engine, in another language,
        // is never loaded.
        EXPECT_EQ(hr, SPERR_NOT_FOUND);
        EXPECT_EQ(calls, std::vector<std::string>{"CreateInstance ISpRecognizer"});
        EXPECT_FALSE(m_pController->m_cpRecoCtxt);
        EXPECT_EQ(m_pBed->Count("listening"), 0);
    }
    m_pController->ReleaseSpeech();
    EXPECT_EQ(m_pBed->Alive("objects"), 0) << m_pBed->Report();
}

INSTANTIATE_TEST_SUITE_P(
    Installed, SpeechRecognizerChoice,
    ::testing::Values(RecognizerChoice{"JapaneseOnly", "recognizers 411",
                                       "NGaugeStandIn1 language=411"},
                      RecognizerChoice{"EnglishDefault", "recognizers 409 411;409",
                                       "NGaugeStandIn2 language=411;409"},
                      RecognizerChoice{"JapaneseDefault", "recognizers 0411 409 411",
                                       "NGaugeStandIn1 language=0411"},
                      RecognizerChoice{"EnglishOnly", "recognizers 409", nullptr},
                      RecognizerChoice{"EnglishAndChinese", "recognizers 409 804;404", nullptr},
                      RecognizerChoice{"None", "recognizers", nullptr}),
    [](const ::testing::TestParamInfo<RecognizerChoice>& info) { return info.param.pszName; });

// A recogniser that cannot load its engine stops start-up there.
TEST_F(Speech, RefusedRecognizerStopsStartUp) {
    m_pBed->Append("fail SetRecognizer 80040154");
    EXPECT_EQ(m_pController->StartSpeech(), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(m_pBed->Calls().back(), "SetRecognizer NGaugeStandIn1 language=411");
    EXPECT_FALSE(m_pController->m_cpRecoCtxt);
    m_pController->ReleaseSpeech();
    EXPECT_EQ(m_pBed->Alive("objects"), 0) << m_pBed->Report();
}

// --- phrases ---------------------------------------------------------------

TEST_F(Speech, ForwardPhraseReachesTheResultBoxAndThePort) {
    ASSERT_EQ(m_pController->StartSpeech(), S_OK);
    Say({"phrase 前進"});

    EXPECT_EQ(HexOf(m_window.ResultText()), "91 4F 90 69 20");
    EXPECT_EQ(PortBytes(10), kForwardPacket);
    EXPECT_EQ(m_window.Checks(), "010");
    EXPECT_EQ(m_pController->m_nCommand, CMD_FORWARD);
    EXPECT_EQ(m_dialog.m_cNotifications, 1);
    EXPECT_EQ(m_dialog.m_hrLastDrain, S_FALSE);

    // The whole phrase with display replacements, no attributes; one event
    // per fetch and no fetched count.
    EXPECT_EQ(CountCalls("GetText first=0xffffffff count=0xffffffff replace=1 text=ptr "
                         "attrs=null"),
              1u);
    EXPECT_EQ(CountCalls("GetText"), 1u);
    EXPECT_EQ(CountCalls("GetEvents count=1 fetched=null -> S_OK"), 1u);
    EXPECT_EQ(CountCalls("GetEvents count=1 fetched=null -> S_FALSE"), 1u);

    // The same command again by voice sends nothing and leaves the buttons.
    Say({"phrase 前へ"});
    EXPECT_EQ(HexOf(m_window.ResultText()), "91 4F 82 D6 20");
    EXPECT_EQ(QuietPort(), "");
}

TEST_F(Speech, FailedTextShowsUnrecognizedAndSelectsNothing) {
    ASSERT_EQ(m_pController->StartSpeech(), S_OK);
    Say({"fail-text", "phrase 前進"});

    EXPECT_EQ(m_window.ResultText(), "<Unrecognized> ");
    EXPECT_EQ(m_window.Checks(), "000");
    EXPECT_EQ(m_pController->m_nCommand, CMD_STOP);
    EXPECT_EQ(QuietPort(), "");
    // The stray string the failing call handed out was freed with the rest
    // (the spy checks at the end); the next phrase is text again.
    Say({"phrase 後進"});
    EXPECT_EQ(HexOf(m_window.ResultText()), "8C E3 90 69 20");
    EXPECT_EQ(PortBytes(10), kBackwardPacket);
}

TEST_F(Speech, PhraseWithoutTextShowsTheSpaceAlone) {
    ASSERT_EQ(m_pController->StartSpeech(), S_OK);
    Say({"phrase"});
    EXPECT_EQ(m_window.ResultText(), " ");
    EXPECT_EQ(QuietPort(), "");
}

TEST_F(Speech, BurstIsHandledInOrderInOneDrain) {
    ASSERT_EQ(m_pController->StartSpeech(), S_OK);
    Say({"burst 3 後進|止まれ|前進"});

    EXPECT_EQ(m_pBed->Count("posts"), 1);
    EXPECT_EQ(m_dialog.m_cNotifications, 1);
    EXPECT_EQ(m_dialog.m_hrLastDrain, S_FALSE);
    EXPECT_EQ(CountCalls("GetText"), 3u);
    EXPECT_EQ(PortBytes(30), JoinHex({kBackwardPacket, kStopPacket, kForwardPacket}));
    EXPECT_EQ(HexOf(m_window.ResultText()), "91 4F 90 69 20");
    EXPECT_EQ(m_window.Checks(), "010");
}

TEST_F(Speech, OtherEventsAreSkippedAndFreed) {
    ASSERT_EQ(m_pController->StartSpeech(), S_OK);
    // SPEI_SOUND_START (34) carrying a string, between two recognitions.
    Say({"burst 1 後進", "event 34 前進", "phrase 止まれ"});
    EXPECT_EQ(CountCalls("GetText"), 2u);
    EXPECT_EQ(PortBytes(20), JoinHex({kBackwardPacket, kStopPacket}));
    EXPECT_EQ(HexOf(m_window.ResultText()), "8E 7E 82 DC 82 EA 20");
}

TEST_F(Speech, LongPhrasesAreCutAtACharacterBoundary) {
    ASSERT_EQ(m_pController->StartSpeech(), S_OK);
    struct Case {
        std::string phrase;   // UTF-8, as in the script
        std::string expected; // CP932, as the box shows it
    };
    const Case cases[] = {
        // 300 kanji: 127 fit in 255 bytes, the 128th would need byte 256.
        {Repeat("前", 300), Repeat("\x91\x4F", 127)},
        // One byte more in front: exactly 255 bytes, still no room for more.
        {"a" + Repeat("前", 300), "a" + Repeat("\x91\x4F", 127)},
        // 254 bytes, then a kanji with one byte of room: it is left out.
        {Repeat("a", 254) + "止", Repeat("a", 254)},
        // 255 bytes of text: the space no longer fits.
        {Repeat("a", 255), Repeat("a", 255)},
        // 254 bytes of text and the space fill the buffer exactly.
        {Repeat("a", 254), Repeat("a", 254) + " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.size());
        Say({"phrase " + c.phrase});
        std::string shown = m_window.ResultText();
        EXPECT_LE(shown.size(), 255u);
        EXPECT_EQ(shown, c.expected);
        // Valid CP932 throughout: no lone lead byte at the end.
        EXPECT_GT(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, shown.data(),
                                      static_cast<int>(shown.size()), nullptr, 0),
                  0);
    }
    // The cut text still selects: 前 gives FORWARD.
    EXPECT_EQ(PortBytes(10), kForwardPacket);
}

// --- release ---------------------------------------------------------------

TEST_F(Speech, ReleaseLeavesNoReferencesAndNoEventMemory) {
    ASSERT_EQ(m_pController->StartSpeech(), S_OK);
    Say({"phrase 前進", "event 34 x"});
    // One more recognition left waiting in the queue when speech goes: its
    // notification must not drain it.
    m_dialog.m_bDrain = false;
    m_pBed->Append("phrase 後進");
    ASSERT_TRUE(PumpUntil([&] { return m_pBed->Count("lines") == 3; }));
    EXPECT_EQ(m_pBed->Count("queued"), 1);

    m_pController->ReleaseSpeech();
    EXPECT_FALSE(m_pController->m_cpRecoCtxt);
    EXPECT_FALSE(m_pController->m_cpGrammar);
    EXPECT_EQ(m_pBed->Alive("objects"), 0) << m_pBed->Report();
    EXPECT_EQ(m_pBed->Alive("refs"), 0);
    EXPECT_EQ(m_spy.Live(), 0);

    // A notification arriving after release finds nothing to drain; a
    // second release (the destructor's) does nothing more.
    CSpEvent event;
    EXPECT_EQ(m_pController->ProcessSpeechEvents(event), S_FALSE);
    m_pController->ReleaseSpeech();
}

TEST_F(Speech, StartUpRecogniserReferenceGoesWithRelease) {
    // Init normally lets the start-up reference go; without Init, release
    // must, or the recogniser outlives COM.
    ASSERT_EQ(m_pController->StartSpeech(), S_OK);
    EXPECT_EQ(m_pBed->Alive("recognizers"), 1);
    m_pController->ReleaseSpeech();
    EXPECT_EQ(m_pBed->Alive("recognizers"), 0);
}

// --- the recogniser's own thread --------------------------------------------

// SAPI posts its notification from a thread of its own, after the events
// are queued; so does the stand-in, whichever thread queued them.  The
// dialog's thread still handles each whole, and a burst still comes with
// one notification.
TEST_F(Speech, NotificationsComeFromTheRecognisersOwnThread) {
    // Waiting for dictation, this one is queued by start-up's own call on
    // this thread; the next ones by the stand-in's thread, which reads them.
    m_pBed->Append("phrase 前進");
    ASSERT_EQ(m_pController->StartSpeech(), S_OK);
    DWORD dwWorker = static_cast<DWORD>(m_pBed->Count("worker-thread"));
    ASSERT_NE(dwWorker, 0u);
    EXPECT_NE(dwWorker, GetCurrentThreadId());
    HANDLE hWorker = OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, dwWorker);
    ASSERT_NE(hWorker, nullptr);
    EXPECT_EQ(GetProcessIdOfThread(hWorker), GetCurrentProcessId());
    CloseHandle(hWorker);

    Say({});
    EXPECT_EQ(PortBytes(10), kForwardPacket);
    EXPECT_EQ(m_pBed->Count("posts"), 1);
    EXPECT_EQ(static_cast<DWORD>(m_pBed->Count("post-thread")), dwWorker);

    Say({"burst 2 後進|止まれ"});
    EXPECT_EQ(PortBytes(20), JoinHex({kBackwardPacket, kStopPacket}));
    EXPECT_EQ(m_pBed->Count("posts"), 2);
    EXPECT_EQ(m_dialog.m_cNotifications, 2);
    EXPECT_EQ(static_cast<DWORD>(m_pBed->Count("post-thread")), dwWorker);
    EXPECT_EQ(HexOf(m_window.ResultText()), "8E 7E 82 DC 82 EA 20");
}

// The thread lives as long as the stand-in has an object, whichever goes
// last, and the release of that one waits for it to end: nothing of the
// stand-in runs once the module may be unloaded.
TEST_F(Speech, TheThreadEndsWithTheLastObjectsRelease) {
    ASSERT_EQ(m_pController->StartSpeech(), S_OK);
    DWORD dwWorker = static_cast<DWORD>(m_pBed->Count("worker-thread"));
    HANDLE hWorker = OpenThread(SYNCHRONIZE, FALSE, dwWorker);
    ASSERT_NE(hWorker, nullptr);

    // A recognition result kept past the release of speech.
    m_dialog.m_bDrain = false;
    m_pBed->Append("phrase 前進");
    ASSERT_TRUE(PumpUntil([&] { return m_pBed->Count("queued") == 1; })) << m_pBed->Report();
    CSpEvent event;
    ASSERT_EQ(m_pController->m_cpRecoCtxt->GetEvents(1, &event, nullptr), S_OK);
    m_pController->ReleaseSpeech();

    EXPECT_EQ(m_pBed->Alive("objects"), 1);
    EXPECT_EQ(WaitForSingleObject(hWorker, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(static_cast<DWORD>(m_pBed->Count("worker-thread")), dwWorker);
    EXPECT_EQ(m_pBed->CanUnloadNow(), S_FALSE);

    event.Clear(); // the last object
    EXPECT_EQ(WaitForSingleObject(hWorker, 0), WAIT_OBJECT_0);
    EXPECT_EQ(m_pBed->Count("worker-thread"), 0);
    EXPECT_EQ(m_pBed->CanUnloadNow(), S_OK);
    CloseHandle(hWorker);

    // The usual end, the grammar last, ends it too; a new recogniser has a
    // thread of its own.
    ASSERT_EQ(m_pController->StartSpeech(), S_OK);
    dwWorker = static_cast<DWORD>(m_pBed->Count("worker-thread"));
    hWorker = OpenThread(SYNCHRONIZE, FALSE, dwWorker);
    ASSERT_NE(hWorker, nullptr);
    m_pController->ReleaseSpeech();
    EXPECT_EQ(WaitForSingleObject(hWorker, 0), WAIT_OBJECT_0);
    EXPECT_EQ(m_pBed->Count("worker-thread"), 0);
    CloseHandle(hWorker);
}

// Nothing is posted to a window that is gone; what waited is announced to
// the next window given.
TEST_F(Speech, NothingIsPostedToAWindowThatIsGone) {
    ASSERT_EQ(m_pController->StartSpeech(), S_OK);
    HWND hOther =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(hOther, nullptr);
    ASSERT_EQ(m_pController->m_cpRecoCtxt->SetNotifyWindowMessage(hOther, WM_APP, 0, 0), S_OK);
    m_pBed->Append("phrase 前進");
    ASSERT_TRUE(PumpUntil([&] { return m_pBed->Count("posts") == 1; })) << m_pBed->Report();

    DestroyWindow(hOther);
    m_pBed->Append("phrase 後進");
    ASSERT_TRUE(PumpUntil([&] { return m_pBed->Count("dropped") == 1; })) << m_pBed->Report();
    EXPECT_EQ(m_pBed->Count("posts"), 1);
    EXPECT_EQ(m_pBed->Count("queued"), 2);
    EXPECT_EQ(m_dialog.m_cNotifications, 0);

    ASSERT_EQ(m_pController->m_cpRecoCtxt->SetNotifyWindowMessage(m_window.Hwnd(), WM_APP, 0, 0),
              S_OK);
    ASSERT_TRUE(PumpUntil([&] { return m_pBed->Count("queued") == 0; })) << m_pBed->Report();
    EXPECT_EQ(m_dialog.m_cNotifications, 1);
    EXPECT_EQ(PortBytes(20), JoinHex({kForwardPacket, kBackwardPacket}));
}

// --- no recogniser ---------------------------------------------------------

TEST_F(SpeechBase, WithoutARecogniserSpeechIsUnavailableAndNothingShows) {
    CFakeRecognizerBed::Unregister();
    EXPECT_EQ(m_pController->StartSpeech(), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(m_pController->m_cpRecoCtxt);
    EXPECT_FALSE(m_pController->m_cpGrammar);

    // A stray WM_APP is handled without effect.
    PostMessageA(m_window.Hwnd(), WM_APP, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return m_dialog.m_cNotifications == 1; }));
    EXPECT_EQ(m_dialog.m_hrLastDrain, S_FALSE);
    EXPECT_EQ(m_window.ResultText(), "");
    EXPECT_EQ(m_window.Checks(), "000");
    EXPECT_EQ(QuietPort(), "");
}

TEST_F(SpeechBase, FailedCoInitializeIsNotBalanced) {
    // A thread already in the multithreaded apartment: CoInitialize fails
    // with RPC_E_CHANGED_MODE, and release must not end that apartment.
    HRESULT hrStart = E_UNEXPECTED, hrAfter = E_UNEXPECTED;
    std::thread worker([&] {
        if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
            return;
        CTrainController controller;
        CControllerTestDialog::SetDefaults(&controller);
        hrStart = controller.StartSpeech();
        controller.ReleaseSpeech();
        hrAfter = CoInitializeEx(nullptr, COINIT_MULTITHREADED); // S_FALSE: still in
        if (SUCCEEDED(hrAfter))
            CoUninitialize();
        CoUninitialize();
    });
    worker.join();
    EXPECT_EQ(hrStart, RPC_E_CHANGED_MODE);
    EXPECT_EQ(hrAfter, S_FALSE);
}

} // namespace
