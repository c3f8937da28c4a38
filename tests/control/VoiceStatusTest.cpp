// The voice status: how it follows the recogniser's events, and what a
// failed start is taken to mean.
#include "control/VoiceStatus.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct EventCase {
    const char* name;
    VoiceStatus nNow;
    int nEvent;
    bool bListening;
    VoiceStatus nAfter;
};

void PrintTo(const EventCase& c, std::ostream* os) {
    *os << c.name;
}

const int kOtherEvent = 34; // SPEI_END_SR_STREAM

const EventCase kEventCases[] = {
    {"SoundStartHears", VOICE_READY, VOICE_EVENT_SOUND_START, true, VOICE_HEARING},
    {"SoundEndBackToReady", VOICE_HEARING, VOICE_EVENT_SOUND_END, true, VOICE_READY},
    {"PhraseBackToReady", VOICE_HEARING, VOICE_EVENT_RECOGNITION, true, VOICE_READY},
    {"FalseNotHeard", VOICE_HEARING, VOICE_EVENT_FALSE_RECOGNITION, true, VOICE_NOT_HEARD},
    // The end of the sound may come after the verdict: it must not hide it.
    {"SoundEndKeepsNotHeard", VOICE_NOT_HEARD, VOICE_EVENT_SOUND_END, true, VOICE_NOT_HEARD},
    {"NextSoundAfterNotHeard", VOICE_NOT_HEARD, VOICE_EVENT_SOUND_START, true, VOICE_HEARING},
    {"NextPhraseAfterNotHeard", VOICE_NOT_HEARD, VOICE_EVENT_RECOGNITION, true, VOICE_READY},
    {"OtherEventChangesNothing", VOICE_HEARING, kOtherEvent, true, VOICE_HEARING},
    // Paused stays paused, whatever is heard.
    {"PausedHearsNothing", VOICE_PAUSED, VOICE_EVENT_SOUND_START, false, VOICE_PAUSED},
    {"PausedPhrase", VOICE_PAUSED, VOICE_EVENT_RECOGNITION, false, VOICE_PAUSED},
    {"PausedFalse", VOICE_PAUSED, VOICE_EVENT_FALSE_RECOGNITION, false, VOICE_PAUSED},
    // A failed start is never left (no events should come; if one does it
    // must not claim that voice works).
    {"FailureStays", VOICE_NO_AUDIO, VOICE_EVENT_RECOGNITION, true, VOICE_NO_AUDIO},
    {"ErrorStays", VOICE_START_ERROR, VOICE_EVENT_SOUND_START, true, VOICE_START_ERROR},
};

class VoiceStatusEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(VoiceStatusEvents, Follow) {
    const EventCase& c = GetParam();
    EXPECT_EQ(VoiceStatusAfterEvent(c.nNow, c.nEvent, c.bListening), c.nAfter);
}

INSTANTIATE_TEST_SUITE_P(Events, VoiceStatusEvents, ::testing::ValuesIn(kEventCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct StartCase {
    const char* name;
    SpeechStartStep nStep;
    uint32_t hr;
    bool bHaveAudio;
    VoiceStatus nStatus;
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

const StartCase kStartCases[] = {
    // No runtime: the recogniser class is not there, or its server's file.
    {"RuntimeClassNotRegistered", SPEECH_STEP_RUNTIME, 0x80040154, true, VOICE_NO_RUNTIME},
    {"RuntimeDllNotFound", SPEECH_STEP_RUNTIME, 0x800401F8, true, VOICE_NO_RUNTIME},
    {"RuntimeModuleNotFound", SPEECH_STEP_RUNTIME, 0x8007007E, true, VOICE_NO_RUNTIME},
    {"RuntimeOtherFailure", SPEECH_STEP_RUNTIME, 0x80004005, true, VOICE_START_ERROR},
    // COM itself refusing is neither.
    {"ComChangedMode", SPEECH_STEP_COM, 0x80010106, true, VOICE_START_ERROR},
    // The runtime answers, the engine does not.
    {"ContextRecognizerNotFound", SPEECH_STEP_CONTEXT, 0x80045077, true, VOICE_NO_RECOGNIZER},
    {"ContextNotFound", SPEECH_STEP_CONTEXT, 0x8004503A, false, VOICE_NO_RECOGNIZER},
    {"ContextEngineNotRegistered", SPEECH_STEP_CONTEXT, 0x80040154, true, VOICE_NO_RECOGNIZER},
    {"DictationRecognizerNotFound", SPEECH_STEP_DICTATION, 0x80045077, true, VOICE_NO_RECOGNIZER},
    // The input.
    {"DictationAudioNotFound", SPEECH_STEP_DICTATION, 0x80045078, true, VOICE_NO_AUDIO},
    {"DictationNoDriver", SPEECH_STEP_DICTATION, 0x80045009, true, VOICE_NO_AUDIO},
    {"DictationDeviceBusy", SPEECH_STEP_DICTATION, 0x80045006, true, VOICE_NO_AUDIO},
    {"DictationDeviceNotEnabled", SPEECH_STEP_DICTATION, 0x80045008, true, VOICE_NO_AUDIO},
    {"ContextAudioNotFound", SPEECH_STEP_CONTEXT, 0x80045078, true, VOICE_NO_AUDIO},
    // "Not found" late in the chain: the input when none could be made.
    {"DictationNotFoundNoInput", SPEECH_STEP_DICTATION, 0x8004503A, false, VOICE_NO_AUDIO},
    {"DictationNotFoundWithInput", SPEECH_STEP_DICTATION, 0x8004503A, true, VOICE_NO_RECOGNIZER},
    // Anything else shows its code.
    {"DictationOutOfMemory", SPEECH_STEP_DICTATION, 0x8007000E, true, VOICE_START_ERROR},
    {"DictationRuleNotFound", SPEECH_STEP_DICTATION, 0x80045011, false, VOICE_START_ERROR},
    {"ContextFail", SPEECH_STEP_CONTEXT, 0x80004005, false, VOICE_START_ERROR},
};

class VoiceStartFailure : public ::testing::TestWithParam<StartCase> {};

TEST_P(VoiceStartFailure, GivesItsReason) {
    const StartCase& c = GetParam();
    EXPECT_EQ(StartFailureStatus(c.nStep, c.hr, c.bHaveAudio), c.nStatus);
}

INSTANTIATE_TEST_SUITE_P(Codes, VoiceStartFailure, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VoiceStatus, OnlyTheDictatingStatusesLetVoiceAct) {
    EXPECT_TRUE(IsDictatingStatus(VOICE_READY));
    EXPECT_TRUE(IsDictatingStatus(VOICE_NOT_HEARD));
    EXPECT_FALSE(IsDictatingStatus(VOICE_NO_RUNTIME));
    EXPECT_FALSE(IsDictatingStatus(VOICE_START_ERROR));
    EXPECT_EQ(IdleVoiceStatus(true), VOICE_READY);
    EXPECT_EQ(IdleVoiceStatus(false), VOICE_PAUSED);
}

} // namespace
