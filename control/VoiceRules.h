// The rules that decide whether a recognised phrase may move the train at
// all, and which command it gives: the [VOICE] section of dired.ini.
//
//   MATCH=ANY    a keyword anywhere in the phrase gives its command (the
//                program's first and default rule), as whole characters
//                of it (control/WordMatch.h).
//   MATCH=WHOLE  the phrase must be exactly one keyword, once blanks and
//                punctuation marks at either end are set aside.  Any value
//                other than ANY reads as WHOLE (ParseVoiceMatch).
//   CALL=word    when set, only a phrase that begins with the word moves
//                the train; the word (and the blanks or marks after it) is
//                taken off before MATCH applies.
//
// STOP is the one command that can always be given: a STOP keyword acts
// without the call word, and while the listening switch pauses the moving
// words.  MATCH applies to it all the same: a user who chose WHOLE chose
// how phrases match.
//
// Nothing here depends on the platform: the one thing it needs of the
// code page, whether a byte starts a double-byte character, comes in as a
// function.
#pragma once

#include <string>

#include "control/WordMatch.h" // LeadByteTest

enum VoiceMatch { VOICE_MATCH_ANY, VOICE_MATCH_WHOLE };

struct VoiceRules {
    VoiceMatch nMatch = VOICE_MATCH_ANY; // [VOICE] MATCH=ANY (default) or WHOLE
    std::string callWord;                // [VOICE] CALL, ANSI bytes; empty = none
};

// The call word that stands for one with no form in the ANSI code page: no
// phrase can begin with it, since a recognised phrase never holds a line
// end and a value read from the file cannot either.  A word the user asked
// for is so never silently dropped, which would let every phrase act;
// STOP's keywords act without it, as they act without any call word.
constexpr char kUnmatchableCallWord = '\n';

// The rule a [VOICE] MATCH value (UTF-16, as the file holds it) names.
// The value counts up to its first blank (space, tab, full-width space) or
// ';', so that a comment after it changes nothing; full-width letters are
// taken as their ASCII forms (ＡＮＹ is ANY) and case does not count.
// ANY, and a value with nothing before the blank or ';' (the key left
// empty, which says no more than a missing key), give the program's first
// rule; anything else, a misspelling included, gives WHOLE: a rule the
// program cannot read is taken as the stricter one, so that a mistyped
// WHOLE never leaves chatter able to move the train.
VoiceMatch ParseVoiceMatch(const char16_t* pszValue);

// Which words may act: all of them, or, while the listening switch is off,
// STOP's alone.
enum VoiceWords { VOICE_ALL_WORDS, VOICE_STOP_WORDS_ONLY };

// What held back a phrase that holds a keyword of FORWARD or BACKWARD.
enum VoiceHold {
    VOICE_NOT_HELD,
    VOICE_HELD_BY_CALL_WORD, // it does not begin with the call word
    VOICE_HELD_BY_PAUSE,     // the listening switch is off
};

struct VoiceSelection {
    int nCommand = -1;                // the command selected; -1 for none
    const char* pszKeyword = nullptr; // the keyword that selected it, as its list holds it
    VoiceHold nHold = VOICE_NOT_HELD; // with no command: why a moving keyword did not act
    int nHeldCommand = -1;            // that keyword's command, and the keyword
    const char* pszHeldKeyword = nullptr;
};

// What the phrase selects with the keyword lists ppLists[0..2] (STOP,
// FORWARD, BACKWARD) under `rules`.  pszPhrase is ANSI, as command
// selection receives it (a recognised phrase ends in one space).
//
// The lists are always tried STOP, FORWARD, BACKWARD; the first that
// matches wins.  Under ANY a list matches as MatchWordList says.  Under
// WHOLE a keyword matches when it equals the phrase, both with their
// blanks and marks at either end set aside; a keyword that is nothing but
// those (an empty one included) matches no phrase, so that a cough
// transcribed as "。" never moves the train.  With a call word, FORWARD
// and BACKWARD are tried only on a phrase that begins with it, and on
// what follows it; STOP is tried on that too, or on the whole phrase when
// the call word is not at its start.  VOICE_STOP_WORDS_ONLY tries STOP
// alone.
VoiceSelection SelectByVoiceRules(char** const ppLists[3], const VoiceRules& rules,
                                  const char* pszPhrase, LeadByteTest isLeadByte,
                                  VoiceWords nWords = VOICE_ALL_WORDS);

// The command (CMD_STOP/CMD_FORWARD/CMD_BACKWARD) SelectByVoiceRules
// selects, or -1 when it selects none.
int SelectCommandFor(char** const ppLists[3], const VoiceRules& rules, const char* pszPhrase,
                     LeadByteTest isLeadByte, VoiceWords nWords = VOICE_ALL_WORDS);

// The text of `pszPhrase` between its leading and trailing blanks and
// marks: the ASCII space and tab, the full-width space, and
// 。、．，.,!?！？・「」 (their code-page-932 forms).  Never cuts a
// double-byte character: characters are found by scanning from the start.
std::string TrimVoiceEdges(const char* pszPhrase, LeadByteTest isLeadByte);
