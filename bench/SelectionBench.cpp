// What a command costs before it reaches the platform: keyword matching and
// the choice of packet, the packet builder, and the splitting of a settings
// value into a keyword list.  Built natively without sanitizers (scripts/bench
// makes a tree of its own for it) and run with Google Benchmark.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "control/TrainCommand.h"
#include "control/WordMatch.h"
#include "servo/ServoPackets.h"
#include "settings/WordList.h"

namespace {

// The controller's selection without its window: the lists in the fixed
// order STOP, FORWARD, BACKWARD, then the packet of the command found.  The
// check of the command in force and the radio buttons are left out; they
// belong to the Windows side, which the end-to-end figures cover.
struct CSelection {
    char** ppWords[3];
    unsigned char packets[3][kPositionPacketSize];
};

const unsigned char* SelectPacket(const CSelection& sel, const char* pszText) {
    for (TrainCommand nCommand = CMD_STOP; nCommand <= CMD_BACKWARD; nCommand++) {
        if (MatchWordList(sel.ppWords[nCommand], pszText, nCommand, IsCp932LeadByte))
            return sel.packets[nCommand];
    }
    return nullptr;
}

// The three lists and their packets, freed with the object.
class CSelectionFixture {
  public:
    CSelectionFixture(const std::string values[3]) {
        static const int kAngles[3] = {0, 30, -30};
        for (int i = 0; i < 3; i++) {
            m_sel.ppWords[i] = SplitWordList(values[i].c_str());
            BuildPositionPacket(m_sel.packets[i], kAngles[i]);
        }
    }
    ~CSelectionFixture() {
        for (char** pp : m_sel.ppWords)
            FreeWordList(pp);
    }
    CSelectionFixture(const CSelectionFixture&) = delete;
    CSelectionFixture& operator=(const CSelectionFixture&) = delete;
    const CSelection& Get() const { return m_sel; }

  private:
    CSelection m_sel;
};

// Shift_JIS, as the program sees its keywords and phrases.
const char kStopChar[] = "\x8E\x7E";     // 止
const char kForwardChar[] = "\x91\x4F";  // 前
const char kBackwardChar[] = "\x8C\xE3"; // 後

// A Shift_JIS katakana character (ァ 0x8340 onwards, 86 of them).
std::string Katakana(int n) {
    int code = 0x8340 + n % 86;
    if (code >= 0x837F) // 0x7F is not a trail byte
        code++;
    return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

// 50 keywords of three katakana each, distinct across the three lists.
std::string FiftyKeywords(int nList) {
    std::string value;
    for (int i = 0; i < 50; i++) {
        int n = nList * 50 + i;
        if (i)
            value += ',';
        value += Katakana(n % 86) + Katakana(n / 86 + 40) + Katakana(n * 7 % 86);
    }
    return value;
}

// A phrase of 20 double-byte characters and the trailing space, made of
// hiragana (0x829F onwards), which no katakana keyword can occur in.
std::string TwentyCharPhrase(const std::string& tail = std::string()) {
    std::string phrase;
    int chars = 20 - static_cast<int>(tail.size()) / 2;
    for (int i = 0; i < chars; i++) {
        int code = 0x829F + i * 3;
        phrase += static_cast<char>(code >> 8);
        phrase += static_cast<char>(code & 0xFF);
    }
    return phrase + tail + " ";
}

void RunSelection(benchmark::State& state, const std::string values[3], const std::string& phrase,
                  bool bExpectMatch) {
    CSelectionFixture fixture(values);
    const CSelection& sel = fixture.Get();
    if ((SelectPacket(sel, phrase.c_str()) != nullptr) != bExpectMatch) {
        state.SkipWithError("the phrase does not select as the case says");
        return;
    }
    for (auto _ : state) {
        const unsigned char* p = SelectPacket(sel, phrase.c_str());
        benchmark::DoNotOptimize(p);
    }
}

const std::string kDefaultLists[3] = {kStopChar, kForwardChar, kBackwardChar};

void BM_SelectDefaultForward(benchmark::State& state) {
    // 前進: STOP is tried and fails, FORWARD matches.
    RunSelection(state, kDefaultLists, std::string(kForwardChar) + "\x90\x69 ", true);
}
BENCHMARK(BM_SelectDefaultForward);

void BM_SelectDefaultNone(benchmark::State& state) {
    // こんにちは: every list is tried.
    RunSelection(state, kDefaultLists, "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD ", false);
}
BENCHMARK(BM_SelectDefaultNone);

const std::string kFiftyLists[3] = {FiftyKeywords(0), FiftyKeywords(1), FiftyKeywords(2)};

void BM_Select3x50LastKeyword(benchmark::State& state) {
    // The worst match: the last keyword of the last list, at the phrase's end.
    std::string last = kFiftyLists[2].substr(kFiftyLists[2].rfind(',') + 1);
    RunSelection(state, kFiftyLists, TwentyCharPhrase(last), true);
}
BENCHMARK(BM_Select3x50LastKeyword);

void BM_Select3x50None(benchmark::State& state) {
    // All 150 keywords tried against the whole phrase.
    RunSelection(state, kFiftyLists, TwentyCharPhrase(), false);
}
BENCHMARK(BM_Select3x50None);

void BM_BuildPositionPacket(benchmark::State& state) {
    unsigned char packet[kPositionPacketSize];
    int angle = -180;
    for (auto _ : state) {
        BuildPositionPacket(packet, angle);
        benchmark::DoNotOptimize(packet);
        benchmark::ClobberMemory();
        angle = angle == 180 ? -180 : angle + 1;
    }
}
BENCHMARK(BM_BuildPositionPacket);

// The longest value the settings file hands out: 511 bytes.
std::string Value511(bool bWords) {
    std::string value;
    if (!bWords)
        return std::string(511, 'a');
    // Keywords such as the sample settings have, 止,ストップ,とまれ, repeated.
    static const char kWords[] = "\x8E\x7E,\x83\x58\x83\x67\x83\x62\x83\x76,"
                                 "\x82\xC6\x82\xDC\x82\xEA,";
    while (value.size() < 511)
        value += kWords;
    // Cut as the settings file cuts: at 511 bytes, wherever that falls.
    value.resize(511);
    return value;
}

void RunSplit(benchmark::State& state, const std::string& value) {
    for (auto _ : state) {
        char** ppWords = SplitWordList(value.c_str());
        benchmark::DoNotOptimize(ppWords);
        FreeWordList(ppWords);
    }
    char** ppWords = SplitWordList(value.c_str());
    int count = 0;
    while (ppWords[count])
        count++;
    FreeWordList(ppWords);
    state.counters["words"] = count;
}

void BM_SplitWordList511Words(benchmark::State& state) {
    RunSplit(state, Value511(true));
}
BENCHMARK(BM_SplitWordList511Words);

void BM_SplitWordList511OneWord(benchmark::State& state) {
    RunSplit(state, Value511(false));
}
BENCHMARK(BM_SplitWordList511OneWord);

} // namespace

BENCHMARK_MAIN();
