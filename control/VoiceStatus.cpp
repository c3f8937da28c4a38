// The voice status: the recogniser's events and failed starts.
#include "control/VoiceStatus.h"

#include <cassert>

VoiceStatus VoiceStatusAfterEvent(VoiceStatus nNow, int nEventId, bool bListening) {
    assert(nNow >= 0 && nNow < VOICE_STATUS_COUNT);
    if (!IsDictatingStatus(nNow))
        return nNow;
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

// The result codes that say which piece is missing.  COM's and Win32's own,
// and SAPI's (facility ITF, 0x8004_5xxx).
static const uint32_t kClassNotRegistered = 0x80040154; // REGDB_E_CLASSNOTREG
static const uint32_t kDllNotFound = 0x800401F8;        // CO_E_DLLNOTFOUND
static const uint32_t kModuleNotFound = 0x8007007E;     // HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)
static const uint32_t kFileNotFound = 0x80070002;       // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
static const uint32_t kSpNotFound = 0x8004503A;         // SPERR_NOT_FOUND: no such token
static const uint32_t kSpRecognizerNotFound = 0x80045077; // SPERR_RECOGNIZER_NOT_FOUND
static const uint32_t kSpAudioNotFound = 0x80045078;      // SPERR_AUDIO_NOT_FOUND
static const uint32_t kSpDeviceBusy = 0x80045006;         // SPERR_DEVICE_BUSY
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
    return hr == kSpAudioNotFound || hr == kSpDeviceBusy || hr == kSpDeviceNotSupported ||
           hr == kSpDeviceNotEnabled || hr == kSpNoDriver;
}

VoiceStatus StartFailureStatus(SpeechStartStep nStep, uint32_t hr, bool bHaveAudio) {
    assert(hr & 0x80000000u); // a failure
    switch (nStep) {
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
