// The program's own packets as hex text (tests/testbed/Hex.h), for the
// tests that check which packet reached the line and when: the torque
// packets and the position packet of an angle, taken from
// servo/ServoPackets.h rather than written out again in each test.
//
// These say nothing about whether a packet's bytes are right: a test
// comparing the line against them cannot see a fault in the builder or the
// constants.  tests/servo/ServoPacketsTest.cpp holds the bytes written by
// hand from the protocol for that, and the controller's start-up test
// (tests/control/LifecycleTest.cpp) the same bytes as they reach the line.
// Header only and free of the platform.
#pragma once

#include <string>

#include "servo/ServoPackets.h"
#include "tests/testbed/Hex.h"

inline std::string TorqueOnHex() {
    return HexOf(kTorqueOnPacket, kTorquePacketSize);
}

inline std::string TorqueOffHex() {
    return HexOf(kTorqueOffPacket, kTorquePacketSize);
}

// The goal-position packet that turns the servo to `nAngle` degrees.
inline std::string PositionHex(int nAngle) {
    unsigned char packet[kPositionPacketSize];
    BuildPositionPacket(packet, nAngle);
    return HexOf(packet, kPositionPacketSize);
}
