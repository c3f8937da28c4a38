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
    uint32_t nDetail = 0; // what the event carries; 0 when the row does not say
};

void PrintTo(const EventCase& c, std::ostream* os) {
    *os << c.name;
}

const int kOtherEvent = 39;                 // SPEI_HYPOTHESIS
const uint32_t kAudioNotFound = 0x80045078; // SPERR_AUDIO_NOT_FOUND
const uint32_t kNoise = 1;                  // SPINTERFERENCE_NOISE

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
    {"FailureIgnoresStreamEnd", VOICE_NO_RECOGNIZER, VOICE_EVENT_STREAM_END, true,
     VOICE_NO_RECOGNIZER},
    // The microphone's input gone: said whatever was said, paused too.
    {"StreamEnds", VOICE_READY, VOICE_EVENT_STREAM_END, true, VOICE_INPUT_ENDED},
    {"StreamEndsWithError", VOICE_HEARING, VOICE_EVENT_STREAM_END, true, VOICE_INPUT_ENDED,
     kAudioNotFound},
    {"StreamEndsDeviceBusy", VOICE_READY, VOICE_EVENT_STREAM_END, true, VOICE_INPUT_TAKEN,
     kVoiceDeviceBusy},
    {"StreamEndsWhilePaused", VOICE_PAUSED, VOICE_EVENT_STREAM_END, false, VOICE_INPUT_ENDED},
    {"StateInactive", VOICE_READY, VOICE_EVENT_STATE_CHANGE, true, VOICE_INPUT_ENDED,
     VOICE_RECO_INACTIVE},
    {"StateInactivePurged", VOICE_NOT_HEARD, VOICE_EVENT_STATE_CHANGE, true, VOICE_INPUT_ENDED,
     VOICE_RECO_INACTIVE_WITH_PURGE},
    {"NoSignal", VOICE_READY, VOICE_EVENT_INTERFERENCE, true, VOICE_NO_SIGNAL,
     VOICE_INTERFERENCE_NO_SIGNAL},
    {"NoSignalWhilePaused", VOICE_PAUSED, VOICE_EVENT_INTERFERENCE, false, VOICE_NO_SIGNAL,
     VOICE_INTERFERENCE_NO_SIGNAL},
    {"DeviceBusyAfterNoSignal", VOICE_NO_SIGNAL, VOICE_EVENT_STREAM_END, true, VOICE_INPUT_TAKEN,
     kVoiceDeviceBusy},
    // Nothing of the input: nothing changes.
    {"ActiveWhileHearing", VOICE_HEARING, VOICE_EVENT_STATE_CHANGE, true, VOICE_HEARING,
     VOICE_RECO_ACTIVE},
    {"NoiseWhileReady", VOICE_READY, VOICE_EVENT_INTERFERENCE, true, VOICE_READY, kNoise},
    {"StreamStartWhileReady", VOICE_READY, VOICE_EVENT_STREAM_START, true, VOICE_READY},
    // Until the input shows it is back...
    {"SoundEndKeepsEnded", VOICE_INPUT_ENDED, VOICE_EVENT_SOUND_END, true, VOICE_INPUT_ENDED},
    {"OtherEventKeepsEnded", VOICE_INPUT_ENDED, kOtherEvent, true, VOICE_INPUT_ENDED},
    {"NoInterferenceKeepsEnded", VOICE_INPUT_ENDED, VOICE_EVENT_INTERFERENCE, true,
     VOICE_INPUT_ENDED, VOICE_INTERFERENCE_NONE},
    {"StillInactive", VOICE_INPUT_TAKEN, VOICE_EVENT_STATE_CHANGE, true, VOICE_INPUT_ENDED,
     VOICE_RECO_INACTIVE},
    // ...and then the usual status, paused included.
    {"StreamStartsAgain", VOICE_INPUT_TAKEN, VOICE_EVENT_STREAM_START, true, VOICE_READY},
    {"StreamStartsAgainPaused", VOICE_INPUT_ENDED, VOICE_EVENT_STREAM_START, false, VOICE_PAUSED},
    {"ActiveAgain", VOICE_INPUT_ENDED, VOICE_EVENT_STATE_CHANGE, true, VOICE_READY,
     VOICE_RECO_ACTIVE},
    {"ActiveAlwaysAgainPaused", VOICE_INPUT_ENDED, VOICE_EVENT_STATE_CHANGE, false, VOICE_PAUSED,
     VOICE_RECO_ACTIVE_ALWAYS},
    {"SoundAfterEnded", VOICE_INPUT_ENDED, VOICE_EVENT_SOUND_START, true, VOICE_HEARING},
    {"PhraseAfterTakenPaused", VOICE_INPUT_TAKEN, VOICE_EVENT_RECOGNITION, false, VOICE_PAUSED},
    {"FalseAfterNoSignal", VOICE_NO_SIGNAL, VOICE_EVENT_FALSE_RECOGNITION, true, VOICE_NOT_HEARD},
    {"NoInterferenceEndsNoSignal", VOICE_NO_SIGNAL, VOICE_EVENT_INTERFERENCE, true, VOICE_READY,
     VOICE_INTERFERENCE_NONE},
    {"NoiseEndsNoSignal", VOICE_NO_SIGNAL, VOICE_EVENT_INTERFERENCE, true, VOICE_READY, kNoise},
};

class VoiceStatusEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(VoiceStatusEvents, Follow) {
    const EventCase& c = GetParam();
    EXPECT_EQ(VoiceStatusAfterEvent(c.nNow, c.nEvent, c.bListening, c.nDetail), c.nAfter);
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
    // A code page that is not Japanese; no Japanese recogniser, whatever
    // stopped the search; an input the recogniser refused.
    {"CodePage", SPEECH_STEP_CODE_PAGE, 0x80070459, true, VOICE_NO_CODE_PAGE},
    {"LanguageNotFound", SPEECH_STEP_LANGUAGE, 0x8004503A, true, VOICE_NO_RECOGNIZER},
    {"LanguageNoCategory", SPEECH_STEP_LANGUAGE, 0x80045040, true, VOICE_NO_RECOGNIZER},
    {"LanguageFail", SPEECH_STEP_LANGUAGE, 0x80004005, false, VOICE_NO_RECOGNIZER},
    {"InputFail", SPEECH_STEP_INPUT, 0x80004005, false, VOICE_NO_AUDIO},
    {"InputNotFound", SPEECH_STEP_INPUT, 0x80045078, true, VOICE_NO_AUDIO},
};

class VoiceStartFailure : public ::testing::TestWithParam<StartCase> {};

TEST_P(VoiceStartFailure, GivesItsReason) {
    const StartCase& c = GetParam();
    EXPECT_EQ(StartFailureStatus(c.nStep, c.hr, c.bHaveAudio), c.nStatus);
}

INSTANTIATE_TEST_SUITE_P(Codes, VoiceStartFailure, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SwitchCase {
    VoiceStatus nNow;
    bool bListening;
    VoiceStatus nAfter;
};

TEST(VoiceStatus, TheSwitchGivesTheIdleStatusUnlessTheInputIsGone) {
    const SwitchCase cases[] = {
        {VOICE_READY, false, VOICE_PAUSED},
        {VOICE_PAUSED, true, VOICE_READY},
        {VOICE_HEARING, false, VOICE_PAUSED},
        {VOICE_NOT_HEARD, true, VOICE_READY},
        {VOICE_INPUT_ENDED, false, VOICE_INPUT_ENDED},
        {VOICE_INPUT_TAKEN, true, VOICE_INPUT_TAKEN},
        {VOICE_NO_SIGNAL, false, VOICE_NO_SIGNAL},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.nNow));
        EXPECT_EQ(VoiceStatusAfterSwitch(c.nNow, c.bListening), c.nAfter);
    }
}

TEST(VoiceStatus, OnlyTheJapaneseCodePageLetsVoiceMatch) {
    struct Case {
        unsigned nCodePage;
        bool bVoice;
    };
    // Japanese (Shift_JIS) only: not Western, Cyrillic, Chinese or Korean
    // (the other double-byte ones), not UTF-8 (the "Beta: Use Unicode
    // UTF-8" option), not EUC-JP, not the OEM page.
    const Case cases[] = {{932, true},    {1252, false}, {1251, false},  {936, false},
                          {949, false},   {950, false},  {65001, false}, {20932, false},
                          {51932, false}, {437, false},  {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nCodePage);
        EXPECT_EQ(IsVoiceCodePage(c.nCodePage), c.bVoice);
    }
}

TEST(VoiceStatus, OnlyTheDictatingStatusesLetVoiceAct) {
    EXPECT_TRUE(IsDictatingStatus(VOICE_READY));
    EXPECT_TRUE(IsDictatingStatus(VOICE_NOT_HEARD));
    EXPECT_TRUE(IsDictatingStatus(VOICE_INPUT_ENDED));
    EXPECT_TRUE(IsDictatingStatus(VOICE_NO_SIGNAL));
    EXPECT_FALSE(IsDictatingStatus(VOICE_NO_RUNTIME));
    EXPECT_FALSE(IsDictatingStatus(VOICE_NO_CODE_PAGE));
    EXPECT_FALSE(IsDictatingStatus(VOICE_START_ERROR));
    EXPECT_EQ(IdleVoiceStatus(true), VOICE_READY);
    EXPECT_EQ(IdleVoiceStatus(false), VOICE_PAUSED);
}

} // namespace
