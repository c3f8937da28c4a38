// Short packets for the Futaba RS30x command servo.
//
// Every byte the program ever sends to the servo is defined here: two fixed
// torque packets and the goal-position packets built from the template.
// Layout: FA AF, servo ID, flags, memory address, data length, servo count,
// data (little-endian), then the XOR of everything from the ID to the last
// data byte.  Nothing in this file depends on the platform.
#pragma once

constexpr int kTorquePacketSize = 9;
constexpr int kPositionPacketSize = 10;

extern const unsigned char kTorqueOnPacket[kTorquePacketSize];
extern const unsigned char kTorqueOffPacket[kTorquePacketSize];
extern const unsigned char kPositionTemplate[kPositionPacketSize];

// Writes the checksum into the last byte of a packet of `length` bytes.
void SetChecksum(unsigned char* pPacket, int length);

// Fills a 10-byte buffer with the goal-position packet for `angle` whole
// degrees.  The position is angle * 10 in tenths of a degree; only its low
// 16 bits are stored, so out-of-range angles wrap instead of failing.
void BuildPositionPacket(unsigned char* pPacket, int angle);
