// The controller's speech members: free dictation through the in-process
// SAPI 5 recogniser on the default audio input.
//
// The recogniser posts WM_APP to the dialog whenever it has queued a
// recognition; the dialog's handler calls ProcessSpeechEvents, which drains
// the queue and hands each phrase, converted to the ANSI code page and
// ending in one space, to command selection.  No command grammar is loaded:
// the keyword lists decide what a phrase means.
#include "control/TrainController.h"

// Only recognitions are announced and queued: bit 38 (SPEI_RECOGNITION) plus
// the two flag-check bits the event source insists on.
static constexpr ULONGLONG kRecognitionInterest = SPFEI(SPEI_RECOGNITION);
static_assert(kRecognitionInterest == 0x0000004240000000ull);

// Shown and matched when the recogniser cannot give the text of a phrase.
static const WCHAR kUnrecognizedText[] = L"<Unrecognized>";
// Every phrase ends in one space, so that a keyword ending in a space can
// match the last word.
static const WCHAR kPhraseSuffix[] = L" ";

HRESULT CTrainController::StartSpeech() {
    HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr))
        return hr;
    // S_FALSE (already initialised on this thread) needs balancing too.
    m_bComInitialized = TRUE;

    hr =
        CoCreateInstance(__uuidof(SpInprocRecognizer), nullptr, kSpeechClassContext,
                         __uuidof(ISpRecognizer), reinterpret_cast<void**>(&m_cpStartupRecognizer));
    if (FAILED(hr))
        return hr;

    hr = m_cpStartupRecognizer->CreateRecoContext(&m_cpRecoCtxt);
    if (FAILED(hr))
        return hr;

    // Without a window to notify there is no point asking for events.
    if (SUCCEEDED(m_cpRecoCtxt->SetNotifyWindowMessage(m_hWndDlg, WM_APP, 0, 0)))
        m_cpRecoCtxt->SetInterest(kRecognitionInterest, kRecognitionInterest);

    // The default audio input.  When there is none the recogniser is given
    // null, which leaves the choice of input to it.
    CComPtr<ISpAudio> cpAudio;
    CreateDefaultObjectFromCategory(SPCAT_AUDIOIN, __uuidof(ISpAudio),
                                    reinterpret_cast<void**>(&cpAudio));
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

    SetDlgItemTextA(m_hWndDlg, IDC_RESULT, szText);
    SelectFromText(szText);
}

void CTrainController::ReleaseSpeech() {
    if (m_cpRecoCtxt)
        m_cpRecoCtxt.Release();
    if (m_cpGrammar)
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
