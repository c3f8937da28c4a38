// The stand-in recogniser: an in-process COM server that answers to the
// class ID of the in-process SAPI 5 recogniser, for tests only (Wine has no
// recogniser).  It never ships and is never linked into NGauge.exe.
//
// It implements what the dictation code calls; every other method returns
// E_NOTIMPL.  What it recognises comes from a script file named in the
// environment variable NGAUGE_FAKE_RECOGNIZER (read when the recogniser is
// created), one command per line, UTF-8, read as lines are appended:
//
//   phrase TEXT          one recognition of TEXT; "phrase" alone gives a
//                        recognition without text (GetText: S_FALSE, null)
//   burst N TEXT         N recognitions queued before a single notification;
//                        TEXT may hold several texts separated by '|', used
//                        in turn
//   event ID TEXT        one event of id ID (not a recognition) carrying a
//                        task-memory copy of TEXT (SPET_LPARAM_IS_STRING)
//   sound-start          the recogniser hears sound (SPEI_SOUND_START)
//   sound-end            the sound ends (SPEI_SOUND_END)
//   false                a sound that gave no phrase (SPEI_FALSE_RECOGNITION,
//                        carrying a result without text)
//   stream-end [HR]      the audio stream ends (SPEI_END_SR_STREAM) with the
//                        result HR (hex, default 0) in lParam
//   stream-start         the audio stream starts again (SPEI_START_SR_STREAM)
//   reco-state N         the recogniser's state changes to N (SPRECOSTATE
//                        in wParam: 0 inactive, 1 active; SPEI_RECO_STATE_CHANGE)
//   interference N       interference of kind N (SPINTERFERENCE in lParam: 0
//                        none, 2 no signal; SPEI_INTERFERENCE)
//                        These seven are queued, as SAPI queues them, only
//                        when the context's queued interest holds them.
//   recognizers [L ...]  the recognisers installed, as tokens of the
//                        recogniser category: one per L, its "Language"
//                        attribute (say 411, 409 or 411;409), the first as the
//                        category's default; none without an L.  At most
//                        kFakeTokenCount.  Registration makes one, of 411.
//                        Acted upon at once (the program looks for its
//                        recogniser right after creating ours).
//   fail-text            the GetText of the next recognition fails (and
//                        hands out a stray string, which the caller must free)
//   fail METHOD [HR]     the next call of METHOD (SetRecoState, CreateGrammar,
//                        LoadDictation, SetDictationState, or any other
//                        method the report lists) fails with HR (hex,
//                        default E_FAIL)
//                        CreateInstance fails the creation of the
//                        recogniser itself, as CoCreateInstance returns it
//                        (say 80040154, a class that is not registered)
//   report               writes the report file now (see below)
//   # ...                a comment
//
// Lines are acted upon in order.  A recognition (phrase, burst, event) waits
// until dictation runs: recogniser state active, a grammar with dictation
// loaded and active.  The script is read at every call into the stand-in
// (so that a "fail" line appended just before a call applies to it) and,
// every few milliseconds, by the stand-in's own thread, so that lines
// appended while a program sits in its message loop still arrive.
//
// As SAPI does, the stand-in announces events from a thread of its own: a
// worker that runs from the first recogniser made until the last object of
// the stand-in goes (that release joins it, and DllCanUnloadNow says no
// while it runs).  Whichever thread reads a line queues its events; only the
// worker posts the notification, one per line acted upon, after the line's
// events are all queued, and never to a window that is gone.  The
// program's threads and the worker share the queues, the script and the
// log under one lock (FakeLock); reference counts are interlocked.  No
// object is released while the lock is held, so that the release of the
// last one, which waits for the worker, never holds what the worker needs.
//
// It counts its live objects and their references, and keeps a log of the
// calls made into it since the last recogniser was created.  Both are in its
// report: FakeRecognizerReport gives it in-process at any time; the file
// <script>.report is written when the script asks ("report") and when the
// last object goes (after the worker has ended).  Not at every call: a
// burst of ten thousand recognitions would rewrite an ever longer file ten
// thousand times.
//
//   objects N        live objects (recognisers, contexts, grammars, results)
//   refs N           the sum of their reference counts
//   recognizers N / contexts N / grammars N / results N
//   queued N         events waiting in the contexts' queues
//   posts N          notification messages posted
//   dropped N        notifications not posted: the window was gone
//   post-thread T    the thread that posted the latest one (0: none yet)
//   worker-thread T  the stand-in's own thread while it runs, else 0
//   lines N          script lines acted upon
//   listening 0|1    whether dictation runs
//   call ...         one line per call, in order, with its arguments
//                    (SetRecognizer: the token's key name and its language)
//   bad ...          a script line that was not understood
//
// Posts, the posting thread and the calls start afresh with each recogniser.
#pragma once

#include <windows.h>
#include <sapi.h>

#include <deque>
#include <string>
#include <vector>

#include "speech/NotImplRecognition.h"

// {41B89B6B-9399-11D2-9623-00C04F8EE628}: the in-process recogniser.
extern const CLSID kClsidFakeRecognizer;
extern const wchar_t kClsidFakeRecognizerText[];

extern HMODULE g_hFakeModule;

// The recogniser tokens the stand-in installs, each with its class ID:
// HKLM\SOFTWARE\Microsoft\Speech\Recognizers\Tokens\NGaugeStandIn1 and on,
// up to kFakeTokenCount.  Written by registration and the "recognizers"
// line, removed by unregistration.  FALSE when the registry refused.
constexpr int kFakeTokenCount = 3;
bool FakeWriteRecognizerTokens(const std::vector<std::string>& languages);

// --- counting --------------------------------------------------------------

enum FakeKind { kKindRecognizer, kKindContext, kKindGrammar, kKindResult, kKindCount };

// Reference counting shared by every object of the stand-in, with the
// global tallies the report shows.
class CFakeObject {
  public:
    CFakeObject(const CFakeObject&) = delete;
    CFakeObject& operator=(const CFakeObject&) = delete;

  protected:
    explicit CFakeObject(FakeKind kind);
    virtual ~CFakeObject();
    ULONG DoAddRef();
    ULONG DoRelease();

  private:
    FakeKind m_kind;
    LONG m_cRef = 1; // the creator's reference
};

LONG FakeLiveObjects();
extern LONG g_cFakeLocks;

// --- the lock and the worker -----------------------------------------------

// The one lock over the stand-in's shared state, held for the scope of the
// object; it may be taken again by the thread that holds it.
class CFakeLock {
  public:
    CFakeLock();
    ~CFakeLock();
    CFakeLock(const CFakeLock&) = delete;
    CFakeLock& operator=(const CFakeLock&) = delete;
    // Whether the calling thread holds the lock.
    static bool IsHeld();
};

// Made and deleted by DllMain.
void FakeLockInit();
void FakeLockTerm();

// Starts the worker unless it runs.
void FakeWorkerStart();
// Ends the worker and waits for it, if it runs and no object is left.  Not
// to be called with the lock held, nor by the worker.
void FakeWorkerStopIfIdle();
bool FakeWorkerRunning();
DWORD FakeWorkerThreadId();
// Has the worker look for notifications to post now rather than at its next
// round.
void FakeWorkerWake();

// --- the log and the report ------------------------------------------------

// Appends "call <text>" to the log.
void FakeLogCall(const char* pszFormat, ...) __attribute__((format(gnu_printf, 1, 2)));
void FakeLogBad(const std::string& line);
void FakeNotePost(DWORD dwThreadId);
void FakeNoteDropped();
void FakeNoteLine();
// A new recogniser starts a new log of calls and posts.
void FakeResetLog();
// The script NGAUGE_FAKE_RECOGNIZER names; empty when none.
std::string FakeScriptPathFromEnvironment();
// The script in use; lines are counted afresh when it changes.
void FakeScriptChanged(const std::string& scriptPath);
// Writes the report file (if a script is named), whole: written aside and
// moved into place.
void FakeWriteReport();
std::string FakeReportText();

// --- the objects -----------------------------------------------------------

class CFakeContext;
class CFakeRecognizer;

// A recognition result: the phrase's text, or none, or a failing GetText.
class CFakeResult : public CNotImplRecoResult, private CFakeObject {
  public:
    CFakeResult(const std::wstring& text, bool bHasText, bool bFailText);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return DoAddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return DoRelease(); }

    // ISpPhrase
    STDMETHODIMP GetText(ULONG ulStart, ULONG ulCount, WINBOOL fUseTextReplacements,
                         LPWSTR* ppszCoMemText, BYTE* pbDisplayAttributes) override;

  private:
    std::wstring m_strText;
    bool m_bHasText;
    bool m_bFailText;
};

// The grammar: only dictation.
class CFakeGrammar : public ISpRecoGrammar, private CFakeObject {
  public:
    CFakeGrammar(CFakeContext* pContext, ULONGLONG ullId);
    ~CFakeGrammar() override;

    bool IsDictating() const { return m_bLoaded && m_bActive; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return DoAddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return DoRelease(); }

    // ISpGrammarBuilder
    STDMETHODIMP ResetGrammar(WORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetRule(LPCWSTR, DWORD, DWORD, WINBOOL, SPSTATEHANDLE*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP ClearRule(SPSTATEHANDLE) override { return E_NOTIMPL; }
    STDMETHODIMP CreateNewState(SPSTATEHANDLE, SPSTATEHANDLE*) override { return E_NOTIMPL; }
    STDMETHODIMP AddWordTransition(SPSTATEHANDLE, SPSTATEHANDLE, LPCWSTR, LPCWSTR,
                                   SPGRAMMARWORDTYPE, float, const SPPROPERTYINFO*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP AddRuleTransition(SPSTATEHANDLE, SPSTATEHANDLE, SPSTATEHANDLE, float,
                                   const SPPROPERTYINFO*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP AddResource(SPSTATEHANDLE, LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP Commit(DWORD) override { return E_NOTIMPL; }
    // ISpRecoGrammar
    STDMETHODIMP GetGrammarId(ULONGLONG* pullGrammarId) override;
    STDMETHODIMP GetRecoContext(ISpRecoContext** ppRecoCtxt) override;
    STDMETHODIMP LoadCmdFromFile(LPCWSTR, SPLOADOPTIONS) override { return E_NOTIMPL; }
    STDMETHODIMP LoadCmdFromObject(REFCLSID, LPCWSTR, SPLOADOPTIONS) override { return E_NOTIMPL; }
    STDMETHODIMP LoadCmdFromResource(HMODULE, LPCWSTR, LPCWSTR, WORD, SPLOADOPTIONS) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP LoadCmdFromMemory(const SPBINARYGRAMMAR*, SPLOADOPTIONS) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP LoadCmdFromProprietaryGrammar(REFGUID, LPCWSTR, const void*, ULONG,
                                               SPLOADOPTIONS) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP SetRuleState(LPCWSTR, void*, SPRULESTATE) override { return E_NOTIMPL; }
    STDMETHODIMP SetRuleIdState(ULONG, SPRULESTATE) override { return E_NOTIMPL; }
    STDMETHODIMP LoadDictation(LPCWSTR pszTopicName, SPLOADOPTIONS Options) override;
    STDMETHODIMP UnloadDictation() override;
    STDMETHODIMP SetDictationState(SPRULESTATE NewState) override;
    STDMETHODIMP SetWordSequenceData(const WCHAR*, ULONG, const SPTEXTSELECTIONINFO*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP SetTextSelection(const SPTEXTSELECTIONINFO*) override { return E_NOTIMPL; }
    STDMETHODIMP IsPronounceable(LPCWSTR, SPWORDPRONOUNCEABLE*) override { return E_NOTIMPL; }
    STDMETHODIMP SetGrammarState(SPGRAMMARSTATE) override { return E_NOTIMPL; }
    STDMETHODIMP SaveCmd(IStream*, LPWSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP GetGrammarState(SPGRAMMARSTATE*) override { return E_NOTIMPL; }

  private:
    CFakeContext* m_pContext; // a reference of ours
    ULONGLONG m_ullId;
    bool m_bLoaded = false;
    bool m_bActive = false;
};

// The recognition context: the event queue and its notification.
class CFakeContext : public CNotImplRecoContext, private CFakeObject {
  public:
    explicit CFakeContext(CFakeRecognizer* pRecognizer);
    ~CFakeContext() override;

    // These are called with the lock held.
    CFakeRecognizer* Recognizer() const { return m_pRecognizer; }
    bool IsDictating() const;
    size_t Queued() const { return m_queue.size(); }
    // Takes over the caller's reference or memory carried by the event.
    void Queue(const SPEVENT& event) { m_queue.push_back(event); }
    // Owes one notification, if a window was given: the worker posts it.
    void Notify();
    // On the worker: posts the notifications owed.
    void PostOwed();
    // Whether SetInterest asked for event `nEventId` to be queued.
    bool QueuesEvent(int nEventId) const { return (m_ullQueuedInterest >> nEventId) & 1; }
    void AddGrammar(CFakeGrammar* pGrammar) { m_grammars.push_back(pGrammar); }
    void RemoveGrammar(CFakeGrammar* pGrammar);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return DoAddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return DoRelease(); }

    // ISpNotifySource
    STDMETHODIMP SetNotifyWindowMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) override;
    // ISpEventSource
    STDMETHODIMP SetInterest(ULONGLONG ullEventInterest, ULONGLONG ullQueuedInterest) override;
    STDMETHODIMP GetEvents(ULONG ulCount, SPEVENT* pEventArray, ULONG* pulFetched) override;
    // ISpRecoContext
    STDMETHODIMP GetRecognizer(ISpRecognizer** ppRecognizer) override;
    STDMETHODIMP CreateGrammar(ULONGLONG ullGrammarId, ISpRecoGrammar** ppGrammar) override;

  private:
    CFakeRecognizer* m_pRecognizer; // a reference of ours: it lives while we do
    std::deque<SPEVENT> m_queue;
    std::vector<CFakeGrammar*> m_grammars; // not referenced: each holds us
    HWND m_hWndNotify = nullptr;
    UINT m_uMsgNotify = 0;
    WPARAM m_wParamNotify = 0;
    LPARAM m_lParamNotify = 0;
    bool m_bNotify = false;
    int m_cOwed = 0; // notifications the worker is yet to post
    ULONGLONG m_ullQueuedInterest = 0;
};

// The script: lines read from the file as they are appended.  There is one
// for the process: a recogniser created later with the same script goes on
// where the last one stopped; another script starts afresh.
class CFakeScript {
  public:
    // Names the script file (empty: none).
    void Open(const std::string& path);

    // Reads what was appended and acts on whatever lines can be acted on.
    void Poll(CFakeRecognizer* pRecognizer);
    // S_OK, or the failure a "fail METHOD" line asked of this call.
    HRESULT FailureFor(const char* pszMethod);
    bool TakeFailText();

  private:
    void ReadNewLines();
    // false when the line must wait until dictation runs.
    bool Act(const std::string& line, CFakeRecognizer* pRecognizer);

    struct Failure {
        std::string method;
        HRESULT hr;
    };
    std::string m_strPath;
    LONGLONG m_llOffset = 0;
    std::string m_strPartial;
    std::deque<std::string> m_lines;
    std::vector<Failure> m_failures;
    bool m_bFailText = false;
};

// The recogniser: its state, its input and its (latest) context.
class CFakeRecognizer : public ISpRecognizer, private CFakeObject {
  public:
    CFakeRecognizer();
    ~CFakeRecognizer() override;

    // With the lock held.
    void Poll() { Script().Poll(this); }
    static CFakeScript& Script();
    CFakeContext* Context() const { return m_pContext; }
    void ForgetContext(CFakeContext* pContext);
    bool IsActive() const { return m_state == SPRST_ACTIVE || m_state == SPRST_ACTIVE_ALWAYS; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return DoAddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return DoRelease(); }

    // ISpProperties
    STDMETHODIMP SetPropertyNum(LPCWSTR, LONG) override { return E_NOTIMPL; }
    STDMETHODIMP GetPropertyNum(LPCWSTR, LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP SetPropertyString(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetPropertyString(LPCWSTR, LPWSTR*) override { return E_NOTIMPL; }
    // ISpRecognizer
    STDMETHODIMP SetRecognizer(ISpObjectToken* pRecognizer) override;
    STDMETHODIMP GetRecognizer(ISpObjectToken**) override { return E_NOTIMPL; }
    STDMETHODIMP SetInput(IUnknown* pUnkInput, WINBOOL fAllowFormatChanges) override;
    STDMETHODIMP GetInputObjectToken(ISpObjectToken**) override { return E_NOTIMPL; }
    STDMETHODIMP GetInputStream(ISpStreamFormat**) override { return E_NOTIMPL; }
    STDMETHODIMP CreateRecoContext(ISpRecoContext** ppNewCtxt) override;
    STDMETHODIMP GetRecoProfile(ISpObjectToken**) override { return E_NOTIMPL; }
    STDMETHODIMP SetRecoProfile(ISpObjectToken*) override { return E_NOTIMPL; }
    STDMETHODIMP IsSharedInstance() override { return S_FALSE; }
    STDMETHODIMP GetRecoState(SPRECOSTATE* pState) override;
    STDMETHODIMP SetRecoState(SPRECOSTATE NewState) override;
    STDMETHODIMP GetStatus(SPRECOGNIZERSTATUS*) override { return E_NOTIMPL; }
    STDMETHODIMP GetFormat(SPSTREAMFORMATTYPE, GUID*, WAVEFORMATEX**) override { return E_NOTIMPL; }
    STDMETHODIMP IsUISupported(LPCWSTR, void*, ULONG, WINBOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP DisplayUI(HWND, LPCWSTR, LPCWSTR, void*, ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP EmulateRecognition(ISpPhrase*) override { return E_NOTIMPL; }

  private:
    SPRECOSTATE m_state = SPRST_INACTIVE;
    IUnknown* m_pInput = nullptr;       // a reference of ours
    CFakeContext* m_pContext = nullptr; // not referenced: it holds us
};

// The live recognisers, oldest first: the worker reads the script for the
// newest.  The live contexts, for the worker and the report.  Both under
// the lock.
extern std::vector<CFakeRecognizer*> g_fakeRecognizers;
extern std::vector<CFakeContext*> g_fakeContexts;
