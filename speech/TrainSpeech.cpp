// The controller's speech members: free dictation through the in-process
// SAPI 5 recogniser on the default audio input.
//
// The recogniser posts WM_APP to the dialog whenever it has queued a
// recognition; the dialog's handler calls ProcessSpeechEvents, which drains
// the queue and hands each phrase, converted to the ANSI code page and
// ending in one space, to command selection.  No command grammar is loaded:
// the keyword lists decide what a phrase means.
#include "control/TrainController.h"
#include "settings/AnsiText.h"

// Announced and queued: recognitions, and what the status line follows:
// the start and end of sound, a sound that gave no phrase, and whether
// sound can reach the recogniser at all (its audio stream ending and
// starting again, its state, interference such as no signal).  Each is its
// bit (38; 35, 36, 43; 34, 48, 46, 44) plus the two flag-check bits (30,
// 33) the event source insists on.
static constexpr ULONGLONG kSpeechInterest =
    SPFEI(SPEI_RECOGNITION) | SPFEI(SPEI_SOUND_START) | SPFEI(SPEI_SOUND_END) |
    SPFEI(SPEI_FALSE_RECOGNITION) | SPFEI(SPEI_END_SR_STREAM) | SPFEI(SPEI_START_SR_STREAM) |
    SPFEI(SPEI_RECO_STATE_CHANGE) | SPFEI(SPEI_INTERFERENCE);
static_assert(kSpeechInterest == 0x0001585E40000000ull);
static_assert(int{VOICE_EVENT_SOUND_START} == int{SPEI_SOUND_START} &&
              int{VOICE_EVENT_SOUND_END} == int{SPEI_SOUND_END} &&
              int{VOICE_EVENT_RECOGNITION} == int{SPEI_RECOGNITION} &&
              int{VOICE_EVENT_FALSE_RECOGNITION} == int{SPEI_FALSE_RECOGNITION} &&
              int{VOICE_EVENT_STREAM_END} == int{SPEI_END_SR_STREAM} &&
              int{VOICE_EVENT_STREAM_START} == int{SPEI_START_SR_STREAM} &&
              int{VOICE_EVENT_STATE_CHANGE} == int{SPEI_RECO_STATE_CHANGE} &&
              int{VOICE_EVENT_INTERFERENCE} == int{SPEI_INTERFERENCE});
static_assert(int{VOICE_INTERFERENCE_NONE} == int{SPINTERFERENCE_NONE} &&
              int{VOICE_INTERFERENCE_NO_SIGNAL} == int{SPINTERFERENCE_NOSIGNAL} &&
              int{VOICE_RECO_INACTIVE} == int{SPRST_INACTIVE} &&
              int{VOICE_RECO_ACTIVE} == int{SPRST_ACTIVE} &&
              int{VOICE_RECO_ACTIVE_ALWAYS} == int{SPRST_ACTIVE_ALWAYS} &&
              int{VOICE_RECO_INACTIVE_WITH_PURGE} == int{SPRST_INACTIVE_WITH_PURGE});

// Only a Japanese recogniser can give the phrases the keywords are made
// of.
static const LANGID kRecognizerLanguage = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
static_assert(kRecognizerLanguage == 0x411);

// The code page check fails start-up with this code: no phrase could be
// converted to bytes the keywords are written in.
static const HRESULT kNoJapaneseCodePage = HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);

// Shown and matched when the recogniser cannot give the text of a phrase.
static const WCHAR kUnrecognizedText[] = L"<Unrecognized>";
// Every phrase ends in one space, so that a keyword ending in a space can
// match the last word.
static const WCHAR kPhraseSuffix[] = L" ";

HRESULT CTrainController::StartSpeech(SpeechStart* pStart) {
    SpeechStart start;
    start.hr = StartDictation(&start);
    if (pStart)
        *pStart = start;
    return start.hr;
}

// What an event carries for the status line (VoiceStatusAfterEvent):
// where the platform puts it for each event.
static uint32_t EventDetail(const SPEVENT& event) {
    switch (event.eEventId) {
    case SPEI_END_SR_STREAM: // the stream's end result
    case SPEI_INTERFERENCE:  // the kind of interference
        return static_cast<uint32_t>(event.lParam);
    case SPEI_RECO_STATE_CHANGE: // the new state
        return static_cast<uint32_t>(event.wParam);
    default:
        return 0;
    }
}

HRESULT CTrainController::StartDictation(SpeechStart* pStart) {
    // Under another code page (another "Language for non-Unicode programs",
    // or the UTF-8 one) a phrase could never match: dictation is not even
    // started, so that the status says why instead of "ready", and no
    // phrase of bytes unlike the keywords' is ever matched.
    pStart->nStep = SPEECH_STEP_CODE_PAGE;
    if (!IsVoiceCodePage(GetACP()))
        return kNoJapaneseCodePage;

    pStart->nStep = SPEECH_STEP_COM;
    HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr))
        return hr;
    // S_FALSE (already initialised on this thread) needs balancing too.
    m_bComInitialized = TRUE;

    // Held only here: the context keeps the recogniser alive once made.
    pStart->nStep = SPEECH_STEP_RUNTIME;
    CComPtr<ISpRecognizer> cpRecognizer;
    hr = CoCreateInstance(__uuidof(SpInprocRecognizer), nullptr, kSpeechClassContext,
                          __uuidof(ISpRecognizer), reinterpret_cast<void**>(&cpRecognizer));
    if (FAILED(hr))
        return hr;

    // Left to itself the recogniser loads the default engine, whatever its
    // language: with an English one every phrase would come in English and
    // nothing would ever match, while the status said "ready".
    pStart->nStep = SPEECH_STEP_LANGUAGE;
    CComPtr<ISpObjectToken> cpEngine;
    hr = FindRecognizerToken(kRecognizerLanguage, &cpEngine);
    if (FAILED(hr))
        return hr;

    pStart->nStep = SPEECH_STEP_CONTEXT;
    hr = cpRecognizer->SetRecognizer(cpEngine);
    cpEngine.Release();
    if (FAILED(hr))
        return hr;
    hr = cpRecognizer->CreateRecoContext(&m_cpRecoCtxt);
    if (FAILED(hr))
        return hr;

    // Without a window to notify there is no point asking for events.
    if (SUCCEEDED(m_cpRecoCtxt->SetNotifyWindowMessage(m_hWndDlg, WM_APP, 0, 0)))
        m_cpRecoCtxt->SetInterest(kSpeechInterest, kSpeechInterest);

    // The default audio input.  When there is none the recogniser is given
    // null, which leaves the choice of input to it.  An input it refuses
    // leaves nothing to listen on: start-up stops there.
    pStart->nStep = SPEECH_STEP_INPUT;
    CComPtr<ISpAudio> cpAudio;
    CreateDefaultObjectFromCategory(SPCAT_AUDIOIN, __uuidof(ISpAudio),
                                    reinterpret_cast<void**>(&cpAudio));
    pStart->bAudio = cpAudio ? TRUE : FALSE;
    hr = cpRecognizer->SetInput(cpAudio, TRUE);
    cpAudio.Release();
    if (FAILED(hr))
        return hr;

    pStart->nStep = SPEECH_STEP_DICTATION;
    hr = cpRecognizer->SetRecoState(SPRST_ACTIVE);
    if (SUCCEEDED(hr))
        hr = m_cpRecoCtxt->CreateGrammar(0, &m_cpGrammar);
    if (SUCCEEDED(hr))
        hr = m_cpGrammar->LoadDictation(nullptr, SPLO_STATIC);
    if (SUCCEEDED(hr))
        hr = m_cpGrammar->SetDictationState(SPRS_ACTIVE);

    // The recogniser keeps its own reference to the input (let go above),
    // and the context its own to the recogniser (let go on return, before
    // any CoUninitialize).
    return hr;
}

HRESULT CTrainController::ProcessSpeechEvents(CSpEvent& event) {
    if (!m_cpRecoCtxt)
        return S_FALSE;

    // One notification may stand for many queued events: take them all.
    HRESULT hr;
    for (;;) {
        event.Clear();
        hr = m_cpRecoCtxt->GetEvents(1, &event, nullptr);
        if (hr != S_OK)
            break;
        // Inside Init or ChangePort (their failure box's own loop delivered
        // the notification) a phrase is taken off the queue and dropped: a
        // failed start must leave no button checked and STOP in force.
        if (m_bInLifecycle)
            continue;
        if (event.eEventId == SPEI_RECOGNITION && event.RecoResult())
            HandlePhrase(event.RecoResult());
        FollowSpeechEvent(event.eEventId, EventDetail(event));
    }
    return hr;
}

void CTrainController::HandlePhrase(ISpRecoResult* pResult) {
    CSpDynamicString dstrText;
    HRESULT hr = pResult->GetText(SP_GETWHOLEPHRASE, SP_GETWHOLEPHRASE, TRUE, &dstrText, nullptr);
    if (FAILED(hr)) {
        // A failed call may still have handed something out.
        dstrText.Clear();
        dstrText.Assign(kUnrecognizedText);
    }
    dstrText.Append(kPhraseSuffix);

    // A phrase too long for the buffer is cut after its last whole
    // character rather than dropped: what fits still shows and still
    // selects.
    char szText[kPhraseBufferSize];
    ConvertToAnsi(dstrText, szText, sizeof szText);

    // The settings dialog is trying phrases: show it what was heard, and
    // let nothing move.
    if (m_hWndPhraseTester) {
        SetDlgItemTextA(m_hWndPhraseTester, IDC_SETTINGS_PHRASE, szText);
        return;
    }

    // Paused, the phrase still shows, so that the user sees voice works,
    // and a STOP keyword still stops the train (SelectFromText).
    SetDlgItemTextA(m_hWndDlg, IDC_RESULT, szText);
    SelectFromText(szText);
}

void CTrainController::ReleaseSpeech() {
    m_cpRecoCtxt.Release();
    m_cpGrammar.Release();

    // Only a successful CoInitialize is balanced: after a failed one there
    // is nothing of ours to undo, and a second call finds nothing to do.
    if (m_bComInitialized) {
        m_bComInitialized = FALSE;
        CoUninitialize();
    }
}
