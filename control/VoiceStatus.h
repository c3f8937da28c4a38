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
    // Dictation runs, but nothing reaches it from the microphone: said even
    // while paused (a STOP by voice would not be heard either), until the
    // input comes back.
    VOICE_INPUT_ENDED, // the recogniser's audio stream ended, or it stopped listening
    VOICE_INPUT_TAKEN, // the microphone is in use by another program
    VOICE_NO_SIGNAL,   // the microphone gives no signal (muted, or held elsewhere)
    // Dictation could not start.
    VOICE_NO_RUNTIME,    // no speech runtime (the recogniser class is missing)
    VOICE_NO_RECOGNIZER, // the runtime is there, a Japanese recogniser is not
    VOICE_NO_AUDIO,      // no audio input to listen on
    VOICE_NO_CODE_PAGE,  // the ANSI code page is not Japanese: phrases could not match
    VOICE_START_ERROR,   // another failure; the status shows its code
    VOICE_STATUS_COUNT
};

// Whether dictation runs in this status (the switch and the result box
// then work).
inline bool IsDictatingStatus(VoiceStatus nStatus) {
    return nStatus <= VOICE_NO_SIGNAL;
}

// Whether the status says that nothing reaches dictation from the
// microphone.
inline bool IsInputTroubleStatus(VoiceStatus nStatus) {
    return nStatus >= VOICE_INPUT_ENDED && nStatus <= VOICE_NO_SIGNAL;
}

// The recogniser's events the status follows, numbered as SAPI numbers them.
enum {
    VOICE_EVENT_STREAM_END = 34, // detail: the stream's end result (an HRESULT's bits)
    VOICE_EVENT_SOUND_START = 35,
    VOICE_EVENT_SOUND_END = 36,
    VOICE_EVENT_RECOGNITION = 38,
    VOICE_EVENT_FALSE_RECOGNITION = 43,
    VOICE_EVENT_INTERFERENCE = 44, // detail: the kind (VOICE_INTERFERENCE_*)
    VOICE_EVENT_STATE_CHANGE = 46, // detail: the recogniser's new state (VOICE_RECO_*)
    VOICE_EVENT_STREAM_START = 48,
};

// An interference event's kinds that matter here (SPINTERFERENCE).
enum {
    VOICE_INTERFERENCE_NONE = 0,
    VOICE_INTERFERENCE_NO_SIGNAL = 2,
};

// The recogniser's states (SPRECOSTATE): only the two active ones listen.
enum {
    VOICE_RECO_INACTIVE = 0,
    VOICE_RECO_ACTIVE = 1,
    VOICE_RECO_ACTIVE_ALWAYS = 2,
    VOICE_RECO_INACTIVE_WITH_PURGE = 3,
};

// The code that ends a stream when another program holds the device
// (SPERR_DEVICE_BUSY).
constexpr uint32_t kVoiceDeviceBusy = 0x80045006;

// The status while nothing is heard.
inline VoiceStatus IdleVoiceStatus(bool bListening) {
    return bListening ? VOICE_READY : VOICE_PAUSED;
}

// The status after the recogniser's event `nEventId`, whose `nDetail` is
// what the event carries for the status (see the events above; 0 for the
// others).  An event that says the microphone is gone gives its status,
// paused or not; it stays until an event shows the input back (a stream
// starting, the recogniser listening again, a sound, a verdict, or, after
// "no signal", an interference of no kind), which gives the usual status.
// Otherwise paused stays paused whatever is heard, so that nothing
// suggests that voice acts; the end of a sound leaves "not heard" as it
// is, since the recogniser may report the end after its verdict.  A
// failed start is never left.
VoiceStatus VoiceStatusAfterEvent(VoiceStatus nNow, int nEventId, bool bListening,
                                  uint32_t nDetail = 0);

// The status after the listening switch is set to `bListening`: the idle
// one, unless the input is in trouble, which the switch does not mend.
// Only while dictation runs.
VoiceStatus VoiceStatusAfterSwitch(VoiceStatus nNow, bool bListening);

// The ANSI code page voice needs: the keywords of dired.ini and a
// recognised phrase meet as Shift_JIS bytes, which only code page 932
// gives ("Language for non-Unicode programs" set to Japanese).  Under any
// other, the UTF-8 one included, a Japanese phrase converts to other bytes
// or to '?' and no keyword could ever match it.
constexpr unsigned kVoiceCodePage = 932;
inline bool IsVoiceCodePage(unsigned nCodePage) {
    return nCodePage == kVoiceCodePage;
}

// Where in start-up dictation failed, since the same code means different
// things at different steps (a class not registered is the runtime when it
// is the recogniser object, the engine when it comes later).
enum SpeechStartStep {
    SPEECH_STEP_CODE_PAGE, // the ANSI code page (IsVoiceCodePage)
    SPEECH_STEP_COM,       // CoInitialize
    SPEECH_STEP_RUNTIME,   // creating the in-process recogniser
    SPEECH_STEP_LANGUAGE,  // finding a Japanese recogniser among those installed
    SPEECH_STEP_CONTEXT,   // selecting it and creating its context, which load the engine
    SPEECH_STEP_INPUT,     // giving it the audio input
    SPEECH_STEP_DICTATION, // activating it and loading dictation
};

// The status of a start that failed at `nStep` with `hr` (an HRESULT's
// bits).  `bHaveAudio` tells whether the default audio input object could
// be made, which parts "nothing found" into a missing input and a missing
// recogniser.
VoiceStatus StartFailureStatus(SpeechStartStep nStep, uint32_t hr, bool bHaveAudio);
