// What the settings dialog decides, apart from its window: whether an
// angle or a keyword list may be used, and what a phrase would do with the
// keywords as they stand in the dialog.  Nothing here depends on the
// platform; the conversion into the ANSI code page comes in as a function
// (settings/WordList.h), the platform's in the program.
#pragma once

#include <cstddef>
#include <string>

#include "control/TrainCommand.h"
#include "control/VoiceRules.h"
#include "settings/SettingKeys.h" // kRecommendedKeywords
#include "settings/WordList.h"

// The angles the servo takes, in whole degrees.
constexpr int kMinServoAngle = -150;
constexpr int kMaxServoAngle = 150;

enum AngleCheck {
    ANGLE_OK,
    ANGLE_NOT_WHOLE,   // empty, or not a signed run of ASCII digits
    ANGLE_OUT_OF_RANGE // a whole number outside kMinServoAngle..kMaxServoAngle
};

// Reads an angle as typed: blanks around it allowed, an optional '+' or
// '-', then ASCII digits and nothing else.  On ANGLE_OK the angle is
// stored in `*pnAngle`.
AngleCheck ParseAngleText(const std::u16string& text, int* pnAngle);

enum KeywordCheck {
    KEYWORDS_OK,
    KEYWORDS_CONTROL_CHAR, // a line end or other control character: the file
                           // would take it for the end of the line
    KEYWORDS_NO_ANSI_FORM, // a keyword with a character the ANSI code page
                           // has no form of (a lone surrogate included)
    KEYWORDS_TOO_LONG,     // more than kMaxWordValueBytes bytes once converted
    KEYWORDS_EDGE_BLANK    // the value starts or ends with a blank, or sits in
                           // a pair of quotes: the file's reader drops those
};

struct KeywordReport {
    KeywordCheck check = KEYWORDS_OK;
    // KEYWORDS_NO_ANSI_FORM: the keyword (as typed) that has no form.
    std::u16string badKeyword;
    // The value in the ANSI code page, once it converts at all.
    std::string ansi;
    // Some keyword is empty (an empty value, or a separator at either end
    // or beside another).  In STOP's list it matches every phrase, so the
    // dialog asks first there (EmptyWordMatches, control/WordMatch.h).
    bool bHasEmptyKeyword = false;
};

// Checks a keyword value as typed (separated by ',', 、 or ，), in the order of the
// KeywordCheck values; the first problem found is the one reported.
KeywordReport CheckKeywordValue(const std::u16string& value, AnsiCharConverter convert,
                                void* pContext);

struct PhraseVerdict {
    bool bMatched = false;
    // VOICE_HELD_BY_CALL_WORD, not matched: the phrase holds a keyword of
    // FORWARD or BACKWARD, given below, but does not begin with the call
    // word.
    VoiceHold nHold = VOICE_NOT_HELD;
    TrainCommand nCommand = CMD_STOP;
    std::string keyword; // ANSI bytes of the keyword that matched (or was held back)
};

// What command selection would make of `pszPhrase` (ANSI) with the three
// keyword values as typed, built into lists as a UTF settings file's
// values are (BuildConvertedWordList: a keyword with no ANSI form is no
// keyword; only whole keywords within 511 bytes count).  The lists are
// tried STOP, FORWARD, BACKWARD, each word in order, with the empty-word
// rule of each command, as command selection tries them; a keyword counts
// only as whole characters of the phrase, in code page 932.
PhraseVerdict JudgePhrase(const std::u16string values[3], const char* pszPhrase,
                          AnsiCharConverter convert, void* pContext);

// The same under the [VOICE] rules as they stand in the dialog (whole
// phrases, a call word), in the code page `isLeadByte` tells the
// characters of: what command selection would make of the phrase once
// those rules are stored, the listening switch on (a STOP keyword acts
// without the call word).  JudgePhrase is this under the default rules.
PhraseVerdict JudgePhraseByRules(const std::u16string values[3], const VoiceRules& rules,
                                 const char* pszPhrase, AnsiCharConverter convert, void* pContext,
                                 LeadByteTest isLeadByte);

// The recommended set, which the dialog's おすすめ fills in, is
// kRecommendedKeywords (settings/SettingKeys.h): keywords that ordinary talk
// seldom says whole, meant for MATCH=WHOLE and no call word.
