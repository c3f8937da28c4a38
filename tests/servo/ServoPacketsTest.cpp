// Packet constants and builders against the bytes written out by hand from
// the protocol: the tests elsewhere take their packets from these builders
// (tests/testbed/ServoWire.h), so a wrong byte here is caught here.  Built
// natively and for Windows, so the same table runs under the sanitizers and
// under Wine.
#include "servo/ServoPackets.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/testbed/Hex.h"

namespace {

Bytes Position(int angle) {
    Bytes packet(kPositionPacketSize, 0xEE);
    BuildPositionPacket(packet.data(), angle);
    return packet;
}

struct AngleCase {
    int angle;
    const char* hex;
};

// Angle 0 must reproduce the template; 6553.6 degrees and beyond wrap.
const AngleCase kAngleCases[] = {
    {0, "FA AF 01 00 1E 02 01 00 00 1C"},
    {15, "FA AF 01 00 1E 02 01 96 00 8A"},
    {90, "FA AF 01 00 1E 02 01 84 03 9B"},
    {-90, "FA AF 01 00 1E 02 01 7C FC 9C"},
    {150, "FA AF 01 00 1E 02 01 DC 05 C5"},
    {-150, "FA AF 01 00 1E 02 01 24 FA C2"},
    // 3277 * 10 = 32770 = 0x8002: past the signed 16-bit range.
    {3277, "FA AF 01 00 1E 02 01 02 80 9E"},
    // 6563 * 10 = 65630 = 0x1005E: only 0x005E is kept.
    {6563, "FA AF 01 00 1E 02 01 5E 00 42"},
    // The product overflows 32 signed bits; it still just wraps.
    // 0x7FFFFFFF * 10 = 0x4FFFFFFF6 -> low 16 bits 0xFFF6.
    {2147483647, "FA AF 01 00 1E 02 01 F6 FF 15"},
    // -2147483648 * 10 = -0x500000000 -> low 16 bits 0x0000.
    {-2147483647 - 1, "FA AF 01 00 1E 02 01 00 00 1C"},
};

class PositionPacket : public ::testing::TestWithParam<AngleCase> {};

TEST_P(PositionPacket, MatchesWireBytes) {
    EXPECT_EQ(HexBytes(Position(GetParam().angle)), GetParam().hex);
}

INSTANTIATE_TEST_SUITE_P(Angles, PositionPacket, ::testing::ValuesIn(kAngleCases),
                         [](const auto& info) {
                             int a = info.param.angle;
                             return (a < 0 ? "minus" : "plus") +
                                    std::to_string(a < 0 ? -(long long)a : a);
                         });

TEST(ServoPackets, StoredConstantsAreExact) {
    EXPECT_EQ(HexOf(kTorqueOnPacket, kTorquePacketSize), "FA AF 01 00 24 01 01 01 24");
    EXPECT_EQ(HexOf(kTorqueOffPacket, kTorquePacketSize), "FA AF 01 00 24 01 01 00 25");
    EXPECT_EQ(HexOf(kPositionTemplate, kPositionPacketSize), "FA AF 01 00 1E 02 01 00 00 1C");
}

TEST(ServoPackets, ChecksumOfStoredConstantsRecomputes) {
    const unsigned char* constants[] = {kTorqueOnPacket, kTorqueOffPacket, kPositionTemplate};
    const int lengths[] = {kTorquePacketSize, kTorquePacketSize, kPositionPacketSize};
    for (int i = 0; i < 3; i++) {
        Bytes copy(constants[i], constants[i] + lengths[i]);
        copy.back() ^= 0xFF;
        SetChecksum(copy.data(), lengths[i]);
        EXPECT_EQ(copy.back(), constants[i][lengths[i] - 1]) << "constant " << i;
    }
}

TEST(ServoPackets, ChecksumOfShortPacketsIsZero) {
    // Lengths 1 to 3 leave no ID-to-data span: the last byte becomes 0 and
    // nothing else is touched.  Length 0 has no last byte and writes nothing.
    for (int length = 0; length <= 3; length++) {
        Bytes guard(6, 0xAB);
        SetChecksum(guard.data() + 1, length);
        for (int i = 0; i < 6; i++) {
            unsigned char want = (length > 0 && i == length) ? 0x00 : 0xAB;
            EXPECT_EQ(guard[i], want) << "length " << length << " byte " << i;
        }
    }
    // Length 4 is the first with a span: only byte 2 counts.
    Bytes four = {0x11, 0x22, 0x5A, 0x99};
    SetChecksum(four.data(), 4);
    EXPECT_EQ(four[3], 0x5A);
}

} // namespace
