// Fuzzes the servo's packet builders against a reference written apart
// from them: the goal-position packet from the field layout and 64-bit
// arithmetic, the checksum from the definition, byte by byte.
//
// Input: four bytes of angle (little-endian, any int), one byte that picks
// a length, then the bytes of a packet for SetChecksum.  The packet lives
// in a heap block of exactly its size, so AddressSanitizer sees any write
// beyond it; bytes past the length given must come back untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "servo/ServoPackets.h"

static void Check(bool bOk) {
    if (!bOk)
        abort();
}

// The goal-position packet for `angle` degrees, made from its fields.
static void ReferencePosition(int angle, unsigned char out[10]) {
    // Tenths of a degree, reduced modulo 2^16 as the servo's 16-bit field
    // holds it (two's complement for negative positions).
    int64_t tenths = static_cast<int64_t>(angle) * 10;
    uint16_t field = static_cast<uint16_t>(((tenths % 65536) + 65536) % 65536);
    const unsigned char fields[10] = {0xFA,
                                      0xAF,
                                      0x01, // servo ID
                                      0x00, // flags
                                      0x1E, // goal position
                                      0x02, // data length
                                      0x01, // servo count
                                      static_cast<unsigned char>(field % 256),
                                      static_cast<unsigned char>(field / 256),
                                      0x00};
    std::memcpy(out, fields, 10);
    unsigned char sum = 0;
    for (int i = 2; i <= 8; i++)
        sum ^= out[i];
    out[9] = sum;
}

// SetChecksum's definition: nothing for an empty packet, a zero checksum
// when there is no ID and data to sum, else the XOR of bytes 2 to n - 2.
static void ReferenceChecksum(std::vector<unsigned char>& packet, int length) {
    if (length <= 0)
        return;
    if (length <= 3) {
        packet[length - 1] = 0;
        return;
    }
    unsigned char sum = 0;
    for (int i = 2; i < length - 1; i++)
        sum ^= packet[i];
    packet[length - 1] = sum;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size) {
    if (size < 4)
        return 0;
    uint32_t raw =
        pData[0] | pData[1] << 8 | pData[2] << 16 | static_cast<uint32_t>(pData[3]) << 24;
    int angle = static_cast<int>(raw);

    // The builder, into a block of exactly ten bytes.
    auto* pPacket = new unsigned char[kPositionPacketSize];
    std::memset(pPacket, 0xEE, kPositionPacketSize);
    BuildPositionPacket(pPacket, angle);
    unsigned char expected[10];
    ReferencePosition(angle, expected);
    Check(std::memcmp(pPacket, expected, 10) == 0);
    // The servo reads the field as a signed 16-bit position: angle * 10
    // whenever that fits.
    int16_t position = static_cast<int16_t>(pPacket[7] | pPacket[8] << 8);
    if (angle >= -3276 && angle <= 3276)
        Check(position == angle * 10);
    delete[] pPacket;

    if (size < 5)
        return 0;
    // SetChecksum on the rest, with its full length and with a shorter one
    // (from the length byte, possibly zero or negative).
    std::vector<unsigned char> original(pData + 5, pData + size);
    int cb = static_cast<int>(original.size());
    int lengths[2] = {cb, static_cast<int>(pData[4] % (cb + 1)) - (pData[4] >= 0xF0 ? 20 : 0)};
    for (int length : lengths) {
        auto* pBlock = new unsigned char[cb > 0 ? cb : 1];
        if (cb > 0)
            std::memcpy(pBlock, original.data(), cb);
        SetChecksum(pBlock, length);
        std::vector<unsigned char> reference = original;
        ReferenceChecksum(reference, length);
        Check(cb == 0 || std::memcmp(pBlock, reference.data(), cb) == 0);
        delete[] pBlock;
    }

    // The stored torque packets carry the checksum their bytes give.
    std::vector<unsigned char> on(kTorqueOnPacket, kTorqueOnPacket + kTorquePacketSize);
    std::vector<unsigned char> off(kTorqueOffPacket, kTorqueOffPacket + kTorquePacketSize);
    ReferenceChecksum(on, kTorquePacketSize);
    ReferenceChecksum(off, kTorquePacketSize);
    Check(std::memcmp(on.data(), kTorqueOnPacket, kTorquePacketSize) == 0);
    Check(std::memcmp(off.data(), kTorqueOffPacket, kTorquePacketSize) == 0);
    return 0;
}
