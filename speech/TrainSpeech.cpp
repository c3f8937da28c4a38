// Placeholder until dictation lands: speech is never available.
#include "control/TrainController.h"

HRESULT CTrainController::StartSpeech() { return E_NOTIMPL; }

HRESULT CTrainController::ProcessSpeechEvents(CSpEvent&) { return S_FALSE; }

void CTrainController::ReleaseSpeech() {
    m_cpRecoCtxt.Release();
    m_cpGrammar.Release();
}

void CTrainController::HandlePhrase(ISpRecoResult*) {}
