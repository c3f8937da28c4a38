// The rules that decide whether a recognised phrase may move the train at
// all, and which command it gives: the [VOICE] section of dired.ini.
//
//   MATCH=ANY    a keyword anywhere in the phrase gives its command (the
//                program's first and default rule).
//   MATCH=WHOLE  the phrase must be exactly one keyword, once blanks and
//                punctuation marks at either end are set aside.
//   CALL=word    when set, only a phrase that begins with the word acts;
//                the word (and the blanks or marks after it) is taken off
//                before MATCH applies.
//
// Nothing here depends on the platform: the one thing it needs of the
// code page, whether a byte starts a double-byte character, comes in as a
// function.
#pragma once

#include <string>

enum VoiceMatch { VOICE_MATCH_ANY, VOICE_MATCH_WHOLE };

struct VoiceRules {
    VoiceMatch nMatch = VOICE_MATCH_ANY; // [VOICE] MATCH=ANY (default) or WHOLE
    std::string callWord;                // [VOICE] CALL, ANSI bytes; empty = none
};

// The rule a [VOICE] MATCH value names: WHOLE in any case of its letters,
// else (ANY, empty, anything unknown) the program's first rule.
VoiceMatch ParseVoiceMatch(const char* pszValue);

// Whether `byte` starts a double-byte character in the ANSI code page the
// phrase is in (IsDBCSLeadByte on Windows; a fixed code-page-932 test
// natively).
using LeadByteTest = bool (*)(unsigned char byte);

// Lead bytes of code page 932 (Shift_JIS): 81-9F and E0-FC.  The native
// stand-in for IsDBCSLeadByte, for tests and the benchmark.
bool IsCp932LeadByte(unsigned char byte);

// The command (CMD_STOP/CMD_FORWARD/CMD_BACKWARD) that the phrase selects
// with the keyword lists ppLists[0..2] (STOP, FORWARD, BACKWARD) under
// `rules`, or -1 when it selects none.  pszPhrase is ANSI, as command
// selection receives it (a recognised phrase ends in one space).
//
// The lists are always tried STOP, FORWARD, BACKWARD; the first that
// matches wins.  Under ANY a list matches as MatchWordList says.  Under
// WHOLE a keyword matches when it equals the phrase, both with their
// blanks and marks at either end set aside; a keyword that is nothing but
// those (an empty one included) matches no phrase, so that a cough
// transcribed as "。" never moves the train.
int SelectCommandFor(char** const ppLists[3], const VoiceRules& rules, const char* pszPhrase,
                     LeadByteTest isLeadByte);

// The keyword by which SelectCommandFor selects its command, stored in
// `*pnCommand` (-1, and null returned, when it selects none): a word of
// ppLists[*pnCommand] as the list holds it.  The settings dialog shows it,
// so that a person sees what a phrase hit.
const char* FindSelectingKeyword(char** const ppLists[3], const VoiceRules& rules,
                                 const char* pszPhrase, LeadByteTest isLeadByte, int* pnCommand);

// The text of `pszPhrase` between its leading and trailing blanks and
// marks: the ASCII space and tab, the full-width space, and
// 。、．，.,!?！？・「」 (their code-page-932 forms).  Never cuts a
// double-byte character: characters are found by scanning from the start.
std::string TrimVoiceEdges(const char* pszPhrase, LeadByteTest isLeadByte);
