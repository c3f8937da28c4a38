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

// Announced and queued: recognitions, and what the status line follows,
// the start and end of sound and a sound that gave no phrase.  Each is its
// bit (38, 35, 36, 43) plus the two flag-check bits (30, 33) the event
// source insists on.
static constexpr ULONGLONG kSpeechInterest = SPFEI(SPEI_RECOGNITION) | SPFEI(SPEI_SOUND_START) |
                                             SPFEI(SPEI_SOUND_END) | SPFEI(SPEI_FALSE_RECOGNITION);
static_assert(kSpeechInterest == 0x0000085A40000000ull);
static_assert(int{VOICE_EVENT_SOUND_START} == int{SPEI_SOUND_START} &&
              int{VOICE_EVENT_SOUND_END} == int{SPEI_SOUND_END} &&
              int{VOICE_EVENT_RECOGNITION} == int{SPEI_RECOGNITION} &&
              int{VOICE_EVENT_FALSE_RECOGNITION} == int{SPEI_FALSE_RECOGNITION});

// Shown and matched when the recogniser cannot give the text of a phrase.
static const WCHAR kUnrecognizedText[] = L"<Unrecognized>";
// Every phrase ends in one space, so that a keyword ending in a space can
// match the last word.
static const WCHAR kPhraseSuffix[] = L" ";

HRESULT CTrainController::StartSpeech() {
    // Where a failure stops start-up, and whether an input was found, tell
    // the status line why voice does not work (VoiceStatus.h).
    m_nSpeechStartStep = SPEECH_STEP_COM;
    m_bSpeechAudio = FALSE;
    m_hrSpeechStart = StartDictation();
    return m_hrSpeechStart;
}

HRESULT CTrainController::StartDictation() {
    HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr))
        return hr;
    // S_FALSE (already initialised on this thread) needs balancing too.
    m_bComInitialized = TRUE;

    m_nSpeechStartStep = SPEECH_STEP_RUNTIME;
    hr =
        CoCreateInstance(__uuidof(SpInprocRecognizer), nullptr, kSpeechClassContext,
                         __uuidof(ISpRecognizer), reinterpret_cast<void**>(&m_cpStartupRecognizer));
    if (FAILED(hr))
        return hr;

    m_nSpeechStartStep = SPEECH_STEP_CONTEXT;
    hr = m_cpStartupRecognizer->CreateRecoContext(&m_cpRecoCtxt);
    if (FAILED(hr))
        return hr;

    // Without a window to notify there is no point asking for events.
    if (SUCCEEDED(m_cpRecoCtxt->SetNotifyWindowMessage(m_hWndDlg, WM_APP, 0, 0)))
        m_cpRecoCtxt->SetInterest(kSpeechInterest, kSpeechInterest);

    // The default audio input.  When there is none the recogniser is given
    // null, which leaves the choice of input to it.
    m_nSpeechStartStep = SPEECH_STEP_DICTATION;
    CComPtr<ISpAudio> cpAudio;
    CreateDefaultObjectFromCategory(SPCAT_AUDIOIN, __uuidof(ISpAudio),
                                    reinterpret_cast<void**>(&cpAudio));
    m_bSpeechAudio = cpAudio ? TRUE : FALSE;
    m_cpStartupRecognizer->SetInput(cpAudio, TRUE);

    hr = m_cpStartupRecognizer->SetRecoState(SPRST_ACTIVE);
    if (SUCCEEDED(hr))
        hr = m_cpRecoCtxt->CreateGrammar(0, &m_cpGrammar);
    if (SUCCEEDED(hr))
        hr = m_cpGrammar->LoadDictation(nullptr, SPLO_STATIC);
    if (SUCCEEDED(hr))
        hr = m_cpGrammar->SetDictationState(SPRS_ACTIVE);

    // The recogniser keeps its own reference to the input; the recogniser
    // itself is let go once start-up is over (Init), the context holding
    // it from then on.
    cpAudio.Release();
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
        FollowSpeechEvent(event.eEventId);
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
    // Normally gone already (Init lets it go); not when start-up stopped
    // early or never reached the end of Init.  It must go before COM does.
    m_cpStartupRecognizer.Release();

    // Only a successful CoInitialize is balanced: after a failed one there
    // is nothing of ours to undo, and a second call finds nothing to do.
    if (m_bComInitialized) {
        m_bComInitialized = FALSE;
        CoUninitialize();
    }
}
