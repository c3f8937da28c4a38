// The servo guard's records and command line: every message the program
// writes reads back as written, in the record's exact bytes; no garbled or
// stray record is taken; the switch is recognised only as the program
// writes it, and a normal command line is never taken for it.  Built
// natively and for Windows.
#include "servo/GuardProtocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "servo/ServoPackets.h"
#include "tests/testbed/Hex.h"

namespace {

Bytes Encode(const GuardMessage& message) {
    Bytes record(kGuardRecordSize, 0xEE);
    EncodeGuardMessage(message, record.data());
    return record;
}

GuardMessage Port(uint64_t handle) {
    GuardMessage m;
    m.kind = GUARD_PORT;
    m.port = handle;
    return m;
}

GuardMessage Stop(int angle) {
    GuardMessage m;
    m.kind = GUARD_STOP;
    BuildPositionPacket(m.stop, angle);
    return m;
}

GuardMessage Done() {
    GuardMessage m;
    m.kind = GUARD_DONE;
    return m;
}

// The record's bytes written out by hand: mark, kind, payload, two zeros,
// and the byte that brings the sum of all sixteen to 0xFF.
struct RecordCase {
    const char* name;
    GuardMessage message;
    const char* hex;
};

const RecordCase kRecordCases[] = {
    {"done", Done(), "4E 47 44 00 00 00 00 00 00 00 00 00 00 00 00 26"},
    {"no_port", Port(0), "4E 47 50 00 00 00 00 00 00 00 00 00 00 00 00 1A"},
    {"port_0x1a4", Port(0x1A4), "4E 47 50 A4 01 00 00 00 00 00 00 00 00 00 00 75"},
    {"port_64_bits", Port(0x0123456789ABCDEFull),
     "4E 47 50 EF CD AB 89 67 45 23 01 00 00 00 00 5A"},
    {"stop_0", Stop(0), "4E 47 53 FA AF 01 00 1E 02 01 00 00 1C 00 00 30"},
    {"stop_minus_90", Stop(-90), "4E 47 53 FA AF 01 00 1E 02 01 7C FC 9C 00 00 38"},
};

void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

class GuardRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(GuardRecord, HasItsBytesAndReadsBack) {
    const RecordCase& c = GetParam();
    Bytes record = Encode(c.message);
    EXPECT_EQ(HexBytes(record), c.hex);
    GuardMessage back = Port(999);
    ASSERT_TRUE(DecodeGuardMessage(record.data(), &back));
    EXPECT_EQ(back.kind, c.message.kind);
    EXPECT_EQ(back.port, c.message.kind == GUARD_PORT ? c.message.port : 0u);
    EXPECT_EQ(HexOf(back.stop, kPositionPacketSize),
              HexOf(c.message.kind == GUARD_STOP ? c.message.stop : GuardMessage().stop,
                    kPositionPacketSize));
}

// Any one byte changed, to any other value, is refused, and leaves the
// message as it was.
TEST_P(GuardRecord, RefusesEveryChangedByte) {
    Bytes good = Encode(GetParam().message);
    for (int i = 0; i < kGuardRecordSize; i++) {
        for (int v = 0; v < 256; v++) {
            if (v == good[i])
                continue;
            Bytes bad = good;
            bad[i] = static_cast<unsigned char>(v);
            GuardMessage back = Port(999);
            EXPECT_FALSE(DecodeGuardMessage(bad.data(), &back)) << "byte " << i << " = " << v;
            EXPECT_EQ(back.kind, GUARD_PORT);
            EXPECT_EQ(back.port, 999u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Messages, GuardRecord, ::testing::ValuesIn(kRecordCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Records with a right check byte that EncodeGuardMessage never writes:
// each field is checked for itself, not only the sum.
struct BadRecordCase {
    const char* name;
    const char* hex; // the first fifteen bytes; the check byte is made to fit
};

const BadRecordCase kBadRecordCases[] = {
    {"wrong_mark", "4E 48 44 00 00 00 00 00 00 00 00 00 00 00 00"},
    {"unknown_kind", "4E 47 58 00 00 00 00 00 00 00 00 00 00 00 00"},
    {"kind_in_lower_case", "4E 47 64 00 00 00 00 00 00 00 00 00 00 00 00"},
    {"done_with_payload", "4E 47 44 00 00 00 00 00 00 01 00 00 00 00 00"},
    {"done_with_a_tail", "4E 47 44 00 00 00 00 00 00 00 00 00 00 00 01"},
    {"port_with_bytes_past_eight", "4E 47 50 01 00 00 00 00 00 00 00 01 00 00 00"},
    {"port_with_a_tail", "4E 47 50 01 00 00 00 00 00 00 00 00 00 01 00"},
    {"stop_with_a_tail", "4E 47 53 FA AF 01 00 1E 02 01 00 00 1C 00 01"},
    {"stop_bad_packet_checksum", "4E 47 53 FA AF 01 00 1E 02 01 00 00 1D 00 00"},
    {"stop_torque_off_instead", "4E 47 53 FA AF 01 00 24 01 01 00 25 00 00 00"},
    {"stop_other_servo", "4E 47 53 FA AF 02 00 1E 02 01 00 00 1F 00 00"},
    {"stop_no_header", "4E 47 53 00 00 01 00 1E 02 01 00 00 1C 00 00"},
};

Bytes FromHex(const char* hex) {
    Bytes bytes;
    for (const char* p = hex; *p;) {
        if (*p == ' ') {
            p++;
            continue;
        }
        bytes.push_back(static_cast<unsigned char>(std::stoul(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return bytes;
}

void PrintTo(const BadRecordCase& c, std::ostream* os) {
    *os << c.name;
}

class BadGuardRecord : public ::testing::TestWithParam<BadRecordCase> {};

TEST_P(BadGuardRecord, IsRefused) {
    Bytes record = FromHex(GetParam().hex);
    ASSERT_EQ(record.size(), static_cast<size_t>(kGuardRecordSize - 1));
    unsigned sum = 0;
    for (unsigned char b : record)
        sum += b;
    record.push_back(static_cast<unsigned char>(0xFF - (sum & 0xFF)));
    GuardMessage back = Port(999);
    EXPECT_FALSE(DecodeGuardMessage(record.data(), &back));
    EXPECT_EQ(back.port, 999u);
}

INSTANTIATE_TEST_SUITE_P(Records, BadGuardRecord, ::testing::ValuesIn(kBadRecordCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GuardProtocol, EveryBuiltPositionPacketIsOneAndTheTorquePacketsAreNot) {
    for (int angle : {-150, -45, 0, 5, 30, 150, 3277}) {
        unsigned char packet[kPositionPacketSize];
        BuildPositionPacket(packet, angle);
        EXPECT_TRUE(IsPositionPacket(packet)) << angle;
        packet[8] ^= 0x01;
        EXPECT_FALSE(IsPositionPacket(packet)) << angle;
    }
    unsigned char torque[kPositionPacketSize] = {};
    std::memcpy(torque, kTorqueOffPacket, kTorquePacketSize);
    EXPECT_FALSE(IsPositionPacket(torque));
}

// --- the command line ----------------------------------------------------------

struct SwitchCase {
    const wchar_t* line;
    GuardSwitch expected;
    uint64_t program, pipe;
};

const SwitchCase kSwitchCases[] = {
    // Normal starts: no switch, whatever else is there.
    {L"\"C:\\NGauge 1.0\\NGauge.exe\"", GUARD_SWITCH_NONE, 0, 0},
    {L"C:\\NGauge\\NGauge.exe", GUARD_SWITCH_NONE, 0, 0},
    {L"\"C:\\NGauge\\NGauge.exe\" ", GUARD_SWITCH_NONE, 0, 0},
    {L"NGauge.exe /guardian 1 2", GUARD_SWITCH_NONE, 0, 0},
    {L"NGauge.exe /GUARD 1 2", GUARD_SWITCH_NONE, 0, 0},
    {L"NGauge.exe something /guard 1 2", GUARD_SWITCH_NONE, 0, 0},
    {L"\"NGauge.exe /guard 1 2", GUARD_SWITCH_NONE, 0, 0},
    {L"", GUARD_SWITCH_NONE, 0, 0},
    // The switch as the program writes it.
    {L"\"C:\\Program Files\\NGauge\\NGauge.exe\" /guard 12 34", GUARD_SWITCH_OK, 12, 34},
    {L"NGauge.exe /guard 4294967295 18446744073709551615", GUARD_SWITCH_OK, 4294967295u,
     18446744073709551615u},
    // The switch with anything else after it.
    {L"NGauge.exe /guard", GUARD_SWITCH_BAD, 0, 0},
    {L"NGauge.exe /guard ", GUARD_SWITCH_BAD, 0, 0},
    {L"NGauge.exe /guard 12", GUARD_SWITCH_BAD, 0, 0},
    {L"NGauge.exe /guard 12 ", GUARD_SWITCH_BAD, 0, 0},
    {L"NGauge.exe /guard 12 34 56", GUARD_SWITCH_BAD, 0, 0},
    {L"NGauge.exe /guard 12  34", GUARD_SWITCH_BAD, 0, 0},
    {L"NGauge.exe /guard 0 34", GUARD_SWITCH_BAD, 0, 0},
    {L"NGauge.exe /guard 12 0", GUARD_SWITCH_BAD, 0, 0},
    {L"NGauge.exe /guard 0x1C 34", GUARD_SWITCH_BAD, 0, 0},
    {L"NGauge.exe /guard -1 34", GUARD_SWITCH_BAD, 0, 0},
    {L"NGauge.exe /guard 18446744073709551616 34", GUARD_SWITCH_BAD, 0, 0},
};

TEST(GuardProtocol, SwitchIsReadOnlyAsWritten) {
    for (const SwitchCase& c : kSwitchCases) {
        GuardArgs args;
        args.program = args.pipe = 7;
        GuardSwitch got = ParseGuardSwitch(c.line, &args);
        EXPECT_EQ(got, c.expected) << testing::PrintToString(std::wstring(c.line));
        if (c.expected == GUARD_SWITCH_OK) {
            EXPECT_EQ(args.program, c.program);
            EXPECT_EQ(args.pipe, c.pipe);
        } else {
            EXPECT_EQ(args.program, 7u);
            EXPECT_EQ(args.pipe, 7u);
        }
    }
    EXPECT_EQ(ParseGuardSwitch(nullptr, nullptr), GUARD_SWITCH_NONE);
}

TEST(GuardProtocol, WrittenArgumentsReadBack) {
    for (uint64_t value : {1ull, 0x1A4ull, 0xFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull}) {
        GuardArgs args;
        args.program = value;
        args.pipe = value ^ 0x5A5A5A5Aull ? value ^ 0x5A5A5A5Aull : 1;
        wchar_t buf[128] = L"\"C:\\NGauge\\NGauge.exe\" ";
        size_t start = std::wcslen(buf);
        int n = FormatGuardArgs(args, buf + start, static_cast<int>(128 - start));
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::wcslen(buf + start), static_cast<size_t>(n));
        GuardArgs back;
        ASSERT_EQ(ParseGuardSwitch(buf, &back), GUARD_SWITCH_OK) << value;
        EXPECT_EQ(back.program, args.program);
        EXPECT_EQ(back.pipe, args.pipe);
    }
    // Too small a buffer gives nothing, rather than a cut switch.
    GuardArgs args;
    args.program = args.pipe = 1234;
    wchar_t small[10];
    EXPECT_EQ(FormatGuardArgs(args, small, 10), 0);
}

} // namespace
