// The voice status: the recogniser's events and failed starts.
#include "control/VoiceStatus.h"

#include <cassert>

// The status an event gives when it says that nothing reaches dictation
// from the microphone; VOICE_READY when it does not.
static VoiceStatus InputTroubleOf(int nEventId, uint32_t nDetail) {
    switch (nEventId) {
    case VOICE_EVENT_STREAM_END:
        return nDetail == kVoiceDeviceBusy ? VOICE_INPUT_TAKEN : VOICE_INPUT_ENDED;
    case VOICE_EVENT_STATE_CHANGE:
        return nDetail == VOICE_RECO_ACTIVE || nDetail == VOICE_RECO_ACTIVE_ALWAYS
                   ? VOICE_READY
                   : VOICE_INPUT_ENDED;
    case VOICE_EVENT_INTERFERENCE:
        return nDetail == VOICE_INTERFERENCE_NO_SIGNAL ? VOICE_NO_SIGNAL : VOICE_READY;
    default:
        return VOICE_READY;
    }
}

// Whether an event shows that sound reaches dictation again after the
// input trouble `nNow`.
static bool ShowsInputBack(VoiceStatus nNow, int nEventId, uint32_t nDetail) {
    switch (nEventId) {
    case VOICE_EVENT_STREAM_START:
    case VOICE_EVENT_SOUND_START:
    case VOICE_EVENT_RECOGNITION:
    case VOICE_EVENT_FALSE_RECOGNITION:
        return true;
    case VOICE_EVENT_STATE_CHANGE:
        return nDetail == VOICE_RECO_ACTIVE || nDetail == VOICE_RECO_ACTIVE_ALWAYS;
    case VOICE_EVENT_INTERFERENCE:
        // "None" ends only "no signal"; the other kinds (noise, too loud,
        // too fast) come only with sound.  ("No signal" itself is trouble.)
        return nDetail != VOICE_INTERFERENCE_NONE || nNow == VOICE_NO_SIGNAL;
    default:
        return false;
    }
}

VoiceStatus VoiceStatusAfterEvent(VoiceStatus nNow, int nEventId, bool bListening,
                                  uint32_t nDetail) {
    assert(nNow >= 0 && nNow < VOICE_STATUS_COUNT);
    if (!IsDictatingStatus(nNow))
        return nNow;
    VoiceStatus nTrouble = InputTroubleOf(nEventId, nDetail);
    if (nTrouble != VOICE_READY)
        return nTrouble;
    if (IsInputTroubleStatus(nNow)) {
        if (!ShowsInputBack(nNow, nEventId, nDetail))
            return nNow;
        // Back: as if from the idle status.
        nNow = IdleVoiceStatus(bListening);
    }
    if (!bListening)
        return VOICE_PAUSED;
    switch (nEventId) {
    case VOICE_EVENT_SOUND_START:
        return VOICE_HEARING;
    case VOICE_EVENT_SOUND_END:
        return nNow == VOICE_HEARING ? VOICE_READY : nNow;
    case VOICE_EVENT_RECOGNITION:
        return VOICE_READY;
    case VOICE_EVENT_FALSE_RECOGNITION:
        return VOICE_NOT_HEARD;
    default:
        return nNow;
    }
}

VoiceStatus VoiceStatusAfterSwitch(VoiceStatus nNow, bool bListening) {
    assert(IsDictatingStatus(nNow));
    return IsInputTroubleStatus(nNow) ? nNow : IdleVoiceStatus(bListening);
}

// The result codes that say which piece is missing.  COM's and Win32's own,
// and SAPI's (facility ITF, 0x8004_5xxx).
static const uint32_t kClassNotRegistered = 0x80040154; // REGDB_E_CLASSNOTREG
static const uint32_t kDllNotFound = 0x800401F8;        // CO_E_DLLNOTFOUND
static const uint32_t kModuleNotFound = 0x8007007E;     // HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)
static const uint32_t kFileNotFound = 0x80070002;       // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
static const uint32_t kSpNotFound = 0x8004503A;         // SPERR_NOT_FOUND: no such token
static const uint32_t kSpRecognizerNotFound = 0x80045077; // SPERR_RECOGNIZER_NOT_FOUND
static const uint32_t kSpAudioNotFound = 0x80045078;      // SPERR_AUDIO_NOT_FOUND
static const uint32_t kSpDeviceNotSupported = 0x80045007; // SPERR_DEVICE_NOT_SUPPORTED
static const uint32_t kSpDeviceNotEnabled = 0x80045008;   // SPERR_DEVICE_NOT_ENABLED
static const uint32_t kSpNoDriver = 0x80045009;           // SPERR_NO_DRIVER

// A code that names a piece of software that is not there: a class with
// no registration, or a registered server whose file is gone.
static bool IsMissingCode(uint32_t hr) {
    return hr == kClassNotRegistered || hr == kDllNotFound || hr == kModuleNotFound ||
           hr == kFileNotFound;
}

// The wave device is missing, switched off, taken or unusable.
static bool IsAudioCode(uint32_t hr) {
    return hr == kSpAudioNotFound || hr == kVoiceDeviceBusy || hr == kSpDeviceNotSupported ||
           hr == kSpDeviceNotEnabled || hr == kSpNoDriver;
}

VoiceStatus StartFailureStatus(SpeechStartStep nStep, uint32_t hr, bool bHaveAudio) {
    assert(hr & 0x80000000u); // a failure
    switch (nStep) {
    case SPEECH_STEP_CODE_PAGE:
        return VOICE_NO_CODE_PAGE;
    case SPEECH_STEP_LANGUAGE:
        // Whatever stopped the search, no Japanese recogniser was found.
        return VOICE_NO_RECOGNIZER;
    case SPEECH_STEP_INPUT:
        // The recogniser refused the input: there is nothing to listen on.
        return VOICE_NO_AUDIO;
    case SPEECH_STEP_COM:
        return VOICE_START_ERROR;
    case SPEECH_STEP_RUNTIME:
        return IsMissingCode(hr) ? VOICE_NO_RUNTIME : VOICE_START_ERROR;
    case SPEECH_STEP_CONTEXT:
    case SPEECH_STEP_DICTATION:
        if (IsAudioCode(hr))
            return VOICE_NO_AUDIO;
        if (hr == kSpRecognizerNotFound || IsMissingCode(hr))
            return VOICE_NO_RECOGNIZER;
        // Nothing found: the engine is loaded with the context, so there
        // it is the engine's token; later it is the input's, when there is
        // no input object to be had.
        if (hr == kSpNotFound)
            return nStep == SPEECH_STEP_DICTATION && !bHaveAudio ? VOICE_NO_AUDIO
                                                                 : VOICE_NO_RECOGNIZER;
        return VOICE_START_ERROR;
    }
    return VOICE_START_ERROR;
}
