// The servo's packets: the two fixed torque packets, the goal-position
// template, and the checksum and builder that turn an angle into a packet.
#include "servo/ServoPackets.h"

#include <cstdint>
#include <cstring>

// Torque enable (address 0x24) set to 1 and to 0.
const unsigned char kTorqueOnPacket[kTorquePacketSize] = {0xFA, 0xAF, 0x01, 0x00, 0x24,
                                                          0x01, 0x01, 0x01, 0x24};
const unsigned char kTorqueOffPacket[kTorquePacketSize] = {0xFA, 0xAF, 0x01, 0x00, 0x24,
                                                           0x01, 0x01, 0x00, 0x25};

// Goal position (address 0x1E) of 0; bytes 7 and 8 carry the position.
const unsigned char kPositionTemplate[kPositionPacketSize] = {0xFA, 0xAF, 0x01, 0x00, 0x1E,
                                                              0x02, 0x01, 0x00, 0x00, 0x1C};

void SetChecksum(unsigned char* pPacket, int length) {
    // A packet too short to hold an ID and data gets a zero checksum.  A
    // length of zero or less has no last byte to write at all.
    if (length <= 0)
        return;
    if (length - 1 <= 2) {
        pPacket[length - 1] = 0;
        return;
    }
    unsigned char sum = 0;
    for (int i = 2; i <= length - 2; i++)
        sum ^= pPacket[i];
    pPacket[length - 1] = sum;
}

void BuildPositionPacket(unsigned char* pPacket, int angle) {
    std::memcpy(pPacket, kPositionTemplate, kPositionPacketSize);
    // Unsigned arithmetic so that any angle the settings file can hold wraps
    // into 16 bits instead of overflowing a signed int.
    uint32_t position = static_cast<uint32_t>(angle) * 10u;
    pPacket[7] = static_cast<unsigned char>(position & 0xFF);
    pPacket[8] = static_cast<unsigned char>((position >> 8) & 0xFF);
    SetChecksum(pPacket, kPositionPacketSize);
}
