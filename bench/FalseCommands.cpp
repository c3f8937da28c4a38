// ngauge-false-commands: which phrases would move the train.
//
//   ngauge-false-commands --stop V --forward V --backward V
//                         [--match any|whole] [--call WORD] [--list] [FILE]
//
// Reads phrases, one a line, from FILE or standard input, in code page 932
// as the program receives them from the recogniser; each is given the one
// trailing space a recognised phrase ends in.  The three keyword lists are
// built from the values V as dired.ini's [WORD] values are (separated by ,
// 、 or ，, in ANSI bytes), and every phrase goes through the program's own command
// selection under the given [VOICE] rules.  Prints the counts, one
// "NAME COUNT" a line:
//
//   phrases N    lines read
//   stop N       phrases that select STOP (then forward, backward)
//   acted N      the sum of the three
//   none N       phrases that select nothing
//
// With --list, each phrase that acted comes first, as "+COMMAND<TAB>phrase"
// (the phrase's bytes as read, without the added space).
//
// A line ends at a newline byte, and a carriage return before it is dropped:
// neither byte occurs inside a double-byte character of code page 932, so
// no phrase is ever cut.  A NUL byte ends the phrase there, as it would
// end the program's C string.  Exit code 0, 1 when FILE cannot be read,
// 2 for a bad command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/TrainCommand.h"
#include "control/VoiceRules.h"
#include "settings/WordList.h"

namespace {

const char* const kCommandNames[3] = {"stop", "forward", "backward"};

struct Options {
    const char* pszValues[3] = {nullptr, nullptr, nullptr}; // STOP, FORWARD, BACKWARD
    VoiceRules rules;
    bool bList = false;
    const char* pszFile = nullptr; // null: standard input
};

void Usage(FILE* f) {
    std::fputs("usage: ngauge-false-commands --stop V --forward V --backward V\n"
               "                             [--match any|whole] [--call WORD] [--list] [FILE]\n"
               "  --stop, --forward, --backward  keyword values as in dired.ini [WORD]\n"
               "                 (comma-separated, code page 932 bytes)\n"
               "  --match        [VOICE] MATCH: any (the default) or whole\n"
               "  --call WORD    [VOICE] CALL, code page 932 bytes\n"
               "  --list         also print each phrase that acted\n"
               "  FILE           phrases, one a line, in code page 932 (default: stdin)\n",
               f);
}

// 0 on success, 2 (after a message) for a bad command line, -1 for --help.
int ParseOptions(int argc, char** argv, Options* pOpts) {
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return -1;
        if (arg == "--list") {
            pOpts->bList = true;
            continue;
        }
        if (arg.rfind("--", 0) != 0) {
            if (pOpts->pszFile) {
                std::fprintf(stderr, "ngauge-false-commands: one FILE at most\n");
                return 2;
            }
            pOpts->pszFile = argv[i];
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "ngauge-false-commands: %s needs a value\n", argv[i]);
            return 2;
        }
        const char* pszValue = argv[++i];
        if (arg == "--stop")
            pOpts->pszValues[CMD_STOP] = pszValue;
        else if (arg == "--forward")
            pOpts->pszValues[CMD_FORWARD] = pszValue;
        else if (arg == "--backward")
            pOpts->pszValues[CMD_BACKWARD] = pszValue;
        else if (arg == "--call")
            pOpts->rules.callWord = pszValue;
        else if (arg == "--match" && std::strcmp(pszValue, "any") == 0)
            pOpts->rules.nMatch = VOICE_MATCH_ANY;
        else if (arg == "--match" && std::strcmp(pszValue, "whole") == 0)
            pOpts->rules.nMatch = VOICE_MATCH_WHOLE;
        else {
            std::fprintf(stderr, "ngauge-false-commands: unknown option %s %s\n", argv[i - 1],
                         pszValue);
            return 2;
        }
    }
    // No default lists: a run that forgot one would silently measure the
    // wrong settings.
    for (int n = CMD_STOP; n <= CMD_BACKWARD; n++) {
        if (!pOpts->pszValues[n]) {
            std::fprintf(stderr, "ngauge-false-commands: --%s is missing\n", kCommandNames[n]);
            return 2;
        }
    }
    return 0;
}

// Reads one line into `pLine` without its newline (and a carriage return
// before it); false at the end of input.
bool ReadLine(FILE* f, std::string* pLine) {
    pLine->clear();
    int c;
    while ((c = std::getc(f)) != EOF && c != '\n')
        pLine->push_back(static_cast<char>(c));
    if (c == EOF && pLine->empty())
        return false;
    if (!pLine->empty() && pLine->back() == '\r')
        pLine->pop_back();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options opts;
    int nParse = ParseOptions(argc, argv, &opts);
    if (nParse != 0) {
        Usage(nParse < 0 ? stdout : stderr);
        return nParse < 0 ? 0 : 2;
    }
    FILE* f = stdin;
    if (opts.pszFile) {
        f = std::fopen(opts.pszFile, "rb");
        if (!f) {
            std::fprintf(stderr, "ngauge-false-commands: cannot read %s\n", opts.pszFile);
            return 1;
        }
    }

    char** ppLists[3];
    for (int n = CMD_STOP; n <= CMD_BACKWARD; n++)
        ppLists[n] = SplitWordList(opts.pszValues[n], &kShiftJisWordSyntax);

    long cPhrases = 0;
    long cActed[3] = {0, 0, 0};
    std::string line, phrase;
    while (ReadLine(f, &line)) {
        cPhrases++;
        phrase.assign(line.c_str()); // up to a NUL, as the program's string ends
        phrase.push_back(' ');
        int nCommand = SelectCommandFor(ppLists, opts.rules, phrase.c_str(), IsCp932LeadByte);
        if (nCommand < 0)
            continue;
        cActed[nCommand]++;
        if (opts.bList)
            std::printf("+%s\t%s\n", kCommandNames[nCommand], line.c_str());
    }
    bool bReadError = std::ferror(f) != 0;
    if (f != stdin)
        std::fclose(f);
    for (char** pp : ppLists)
        FreeWordList(pp);
    if (bReadError) {
        std::fprintf(stderr, "ngauge-false-commands: read error\n");
        return 1;
    }

    long cActedAll = cActed[0] + cActed[1] + cActed[2];
    std::printf("phrases %ld\n", cPhrases);
    for (int n = CMD_STOP; n <= CMD_BACKWARD; n++)
        std::printf("%s %ld\n", kCommandNames[n], cActed[n]);
    std::printf("acted %ld\n", cActedAll);
    std::printf("none %ld\n", cPhrases - cActedAll);
    return 0;
}
