// The simulator's decoder, fed streams in given pieces.  Each case lists
// the events expected (every input byte in exactly one of them) and the
// servo's state at the end.
#include "tools/servo-sim/ServoDecoder.h"
#include "tools/servo-sim/ServoReport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/testbed/Hex.h"

namespace {

// "position 900 ok [FA AF ...]", "junk [00 11]", "truncated [FA AF 01]";
// " id=N" for other servos.
std::string Describe(const ServoEvent& e) {
    static const char* const kKinds[] = {"torque", "position", "other", "junk", "truncated"};
    std::string s = kKinds[e.nKind];
    if (e.nKind != SERVO_EVENT_JUNK && e.nKind != SERVO_EVENT_TRUNCATED) {
        if (e.nKind != SERVO_EVENT_OTHER)
            s += " " + std::to_string(e.nValue);
        s += e.bChecksumOk ? " ok" : " bad";
        if (e.nId != kSimServoId)
            s += " id=" + std::to_string(e.nId);
    }
    return s + " [" + ServoHex(e.pBytes, e.cbBytes) + "]";
}

std::string DescribeState(const ServoState& s) {
    return "torque=" + std::to_string(s.nTorque) + " position=" + std::to_string(s.nPosition);
}

struct Decoded {
    std::vector<std::string> events;
    size_t nBeforeFinish = 0; // events that came out before Finish
    std::string state;
};

Decoded Decode(const std::vector<Bytes>& pieces) {
    CServoDecoder decoder;
    Decoded out;
    ServoEvent e;
    for (const Bytes& piece : pieces) {
        decoder.Feed(piece.data(), piece.size());
        while (decoder.Next(&e))
            out.events.push_back(Describe(e));
    }
    out.nBeforeFinish = out.events.size();
    decoder.Finish();
    while (decoder.Next(&e))
        out.events.push_back(Describe(e));
    EXPECT_EQ(decoder.Pending(), 0u);
    out.state = DescribeState(decoder.State());
    return out;
}

const char kOn[] = "FA AF 01 00 24 01 01 01 24";
const char kOff[] = "FA AF 01 00 24 01 01 00 25";
const char kPlus90[] = "FA AF 01 00 1E 02 01 84 03 9B";
const char kMinus90[] = "FA AF 01 00 1E 02 01 7C FC 9C";

struct StreamCase {
    const char* name;
    std::vector<std::string> pieces; // hex, one string per read
    std::vector<std::string> events;
    size_t nBeforeFinish; // how many of the events a live reader sees at once
    const char* state;
};

const StreamCase kStreams[] = {
    {"Empty", {}, {}, 0, "torque=0 position=0"},
    {"TorqueOnOff",
     {kOn, kOff},
     {std::string("torque 1 ok [") + kOn + "]", std::string("torque 0 ok [") + kOff + "]"},
     2,
     "torque=0 position=0"},
    {"TorqueBrake",
     {"FA AF 01 00 24 01 01 02 27"},
     {"torque 2 ok [FA AF 01 00 24 01 01 02 27]"},
     1,
     "torque=2 position=0"},
    // The goal is signed: -90 degrees is FC7C, -900 tenths.
    {"PositionsSigned",
     {kPlus90, kMinus90, "FA AF 01 00 1E 02 01 FB FF 18"},
     {std::string("position 900 ok [") + kPlus90 + "]",
      std::string("position -900 ok [") + kMinus90 + "]",
      "position -5 ok [FA AF 01 00 1E 02 01 FB FF 18]"},
     3,
     "torque=0 position=-5"},
    // Other addresses, other sizes and a packet without data are packets,
    // but change nothing.
    {"OtherPackets",
     {"FA AF 01 00 10 01 01 05 14", "FA AF 01 20 FF 00 00 DE",
      "FA AF 01 00 1E 04 01 84 03 64 00 F9"},
     {"other ok [FA AF 01 00 10 01 01 05 14]", "other ok [FA AF 01 20 FF 00 00 DE]",
      "other ok [FA AF 01 00 1E 04 01 84 03 64 00 F9]"},
     3,
     "torque=0 position=0"},
    {"OtherServoIgnored",
     {"FA AF 02 00 24 01 01 01 27"},
     {"torque 1 ok id=2 [FA AF 02 00 24 01 01 01 27]"},
     1,
     "torque=0 position=0"},
    // Reported in full, and the goal stays where it was.
    {"BadChecksum",
     {kOn, "FA AF 01 00 1E 02 01 84 03 9C", kMinus90},
     {std::string("torque 1 ok [") + kOn + "]", "position 900 bad [FA AF 01 00 1E 02 01 84 03 9C]",
      std::string("position -900 ok [") + kMinus90 + "]"},
     3,
     "torque=1 position=-900"},
    {"SplitAcrossReads",
     {"FA AF 01 00 1E", "02 01 84 03 9B"},
     {std::string("position 900 ok [") + kPlus90 + "]"},
     1,
     "torque=0 position=900"},
    {"SplitInsideHeader",
     {"FA", "AF 01 00 24 01 01 01 24"},
     {std::string("torque 1 ok [") + kOn + "]"},
     1,
     "torque=1 position=0"},
    {"JunkBeforeAndBetween",
     {std::string("00 FF 13 ") + kOn + " AF FA 11 " + kPlus90},
     {"junk [00 FF 13]", std::string("torque 1 ok [") + kOn + "]", "junk [AF FA 11]",
      std::string("position 900 ok [") + kPlus90 + "]"},
     4,
     "torque=1 position=900"},
    // FA FA AF: the first FA is junk, the second starts the packet.
    {"DoubledFirstHeaderByte",
     {std::string("FA ") + kOn},
     {"junk [FA]", std::string("torque 1 ok [") + kOn + "]"},
     2,
     "torque=1 position=0"},
    {"TruncatedAtEnd",
     {kOn, "FA AF 01 00 1E 02 01 84"},
     {std::string("torque 1 ok [") + kOn + "]", "truncated [FA AF 01 00 1E 02 01 84]"},
     1,
     "torque=1 position=0"},
    // A lone first header byte is held: its AF may be on the way.  When the
    // input ends it is too little to call a packet.
    {"LoneHeaderByteAtEnd",
     {kOn, "FA"},
     {std::string("torque 1 ok [") + kOn + "]", "junk [FA]"},
     1,
     "torque=1 position=0"},
    // A false header whose packet would end inside the real one.
    {"HeaderInsideJunk",
     {std::string("FA AF 05 00 00 00 ") + kOn},
     {"junk [FA AF 05 00 00 00]", std::string("torque 1 ok [") + kOn + "]"},
     2,
     "torque=1 position=0"},
    // A false header claiming 8 + 255 * 255 bytes must not hold back the
    // good packet behind it, even before the input ends.
    {"HeaderInsideJunkClaimingALongPacket",
     {"00 FA AF 13 37 00 FF FF", kPlus90, kOn},
     {"junk [00]", "junk [FA AF 13 37 00 FF FF]", std::string("position 900 ok [") + kPlus90 + "]",
      std::string("torque 1 ok [") + kOn + "]"},
     4,
     "torque=1 position=900"},
    // Nothing good behind a header whose packet never completes: once the
    // input ends, a truncated packet up to the inner header, which is one
    // too.
    {"HeaderInsideJunkAtEnd",
     {"FA AF 00 00 00 10 10 00 FA AF 01 00"},
     {"truncated [FA AF 00 00 00 10 10 00]", "truncated [FA AF 01 00]"},
     0,
     "torque=0 position=0"},
};

class Stream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(Stream, DecodesAsListed) {
    const StreamCase& c = GetParam();
    std::vector<Bytes> pieces;
    for (const std::string& hex : c.pieces)
        pieces.push_back(FromHex(hex));
    Decoded d = Decode(pieces);
    EXPECT_EQ(d.events, c.events);
    EXPECT_EQ(d.nBeforeFinish, c.nBeforeFinish);
    EXPECT_EQ(d.state, c.state);
}

INSTANTIATE_TEST_SUITE_P(Streams, Stream, ::testing::ValuesIn(kStreams),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                             return std::string(info.param.name);
                         });

// Long junk comes out in pieces of at most 32 bytes, as soon as it is seen.
TEST(ServoDecoder, LongJunkComesInShortEvents) {
    Decoded d = Decode({Bytes(40, 0x00)});
    ASSERT_EQ(d.events.size(), 2u);
    EXPECT_EQ(d.events[0], "junk [" + ServoHex(Bytes(32, 0).data(), 32) + "]");
    EXPECT_EQ(d.events[1], "junk [" + ServoHex(Bytes(8, 0).data(), 8) + "]");
}

// Consecutive junk events merged, so that streams cut differently compare.
std::vector<std::string> MergeJunk(const std::vector<std::string>& events) {
    std::vector<std::string> out;
    for (const std::string& e : events) {
        bool bJunk = e.rfind("junk [", 0) == 0;
        if (bJunk && !out.empty() && out.back().rfind("junk [", 0) == 0) {
            out.back().pop_back();
            out.back() += " " + e.substr(6);
        } else {
            out.push_back(e);
        }
    }
    return out;
}

// However the line cuts a mixed stream, the same packets come out.
TEST(ServoDecoder, EveryCutGivesTheSameEvents) {
    Bytes stream = FromHex(std::string("00 ") + kOn + " FA AF 05 00 00 00 " + kPlus90 +
                           " FA AF 01 00 1E 02 01 84 03 9C " + kMinus90 + " 13");
    Decoded whole = Decode({stream});
    ASSERT_EQ(whole.events.size(), 7u);
    for (size_t cut = 1; cut < stream.size(); cut++) {
        Decoded d = Decode({Bytes(stream.begin(), stream.begin() + cut),
                            Bytes(stream.begin() + cut, stream.end())});
        EXPECT_EQ(MergeJunk(d.events), MergeJunk(whole.events)) << "cut at " << cut;
        EXPECT_EQ(d.state, whole.state) << "cut at " << cut;
    }
    std::vector<Bytes> bytes;
    for (unsigned char b : stream)
        bytes.push_back(Bytes(1, b));
    Decoded d = Decode(bytes);
    EXPECT_EQ(MergeJunk(d.events), MergeJunk(whole.events));
}

} // namespace
