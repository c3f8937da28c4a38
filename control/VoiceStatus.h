// What the status line of the main dialog says voice is doing, and how it
// follows the recogniser's events and a failed start.  Nothing here
// depends on the platform: the recogniser's event IDs and result codes
// are the plain numbers of SAPI 5, which speech/TrainSpeech.cpp checks
// against the platform's headers.
#pragma once

#include <cstdint>

enum VoiceStatus {
    // Dictation runs.
    VOICE_READY,     // listening, waiting for a phrase
    VOICE_PAUSED,    // the listening switch is off: phrases are shown only
    VOICE_HEARING,   // the recogniser hears sound (between its start and end)
    VOICE_NOT_HEARD, // the last sound gave no phrase; until the next one
    // Dictation could not start.
    VOICE_NO_RUNTIME,    // no speech runtime (the recogniser class is missing)
    VOICE_NO_RECOGNIZER, // the runtime is there, a (Japanese) recogniser is not
    VOICE_NO_AUDIO,      // no audio input to listen on
    VOICE_START_ERROR,   // another failure; the status shows its code
    VOICE_STATUS_COUNT
};

// Whether dictation runs in this status (the switch and the result box
// then work).
inline bool IsDictatingStatus(VoiceStatus nStatus) {
    return nStatus <= VOICE_NOT_HEARD;
}

// The recogniser's events the status follows, numbered as SAPI numbers them.
enum {
    VOICE_EVENT_SOUND_START = 35,
    VOICE_EVENT_SOUND_END = 36,
    VOICE_EVENT_RECOGNITION = 38,
    VOICE_EVENT_FALSE_RECOGNITION = 43,
};

// The status while nothing is heard.
inline VoiceStatus IdleVoiceStatus(bool bListening) {
    return bListening ? VOICE_READY : VOICE_PAUSED;
}

// The status after the recogniser's event `nEventId`.  Paused stays paused
// whatever is heard, so that nothing suggests that voice acts; the end of
// a sound leaves "not heard" as it is, since the recogniser may report the
// end after its verdict.  A failed start is never left.
VoiceStatus VoiceStatusAfterEvent(VoiceStatus nNow, int nEventId, bool bListening);

// Where in start-up dictation failed, since the same code means different
// things at different steps (a class not registered is the runtime when it
// is the recogniser object, the engine when it comes later).
enum SpeechStartStep {
    SPEECH_STEP_COM,       // CoInitialize
    SPEECH_STEP_RUNTIME,   // creating the in-process recogniser
    SPEECH_STEP_CONTEXT,   // creating its context, which loads the engine
    SPEECH_STEP_DICTATION, // activating it and loading dictation
};

// The status of a start that failed at `nStep` with `hr` (an HRESULT's
// bits).  `bHaveAudio` tells whether the default audio input object could
// be made, which parts "nothing found" into a missing input and a missing
// recogniser.
VoiceStatus StartFailureStatus(SpeechStartStep nStep, uint32_t hr, bool bHaveAudio);
