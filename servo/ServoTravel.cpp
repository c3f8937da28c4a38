// The servo's travel time between two goal positions, for the wait before
// its torque goes off.
#include "servo/ServoTravel.h"

#include <cassert>
#include <cstdint>

int PositionTenthsOf(const unsigned char* pPacket) {
    assert(pPacket);
    const uint16_t raw = static_cast<uint16_t>(pPacket[7] | (pPacket[8] << 8));
    return static_cast<int16_t>(raw);
}

int TravelWaitMs(const unsigned char* pFrom, const unsigned char* pTo) {
    assert(pTo);
    if (!pFrom)
        return kTravelCapMs;
    const int from = PositionTenthsOf(pFrom);
    const int to = PositionTenthsOf(pTo);
    // At most 65535 tenths, so the product stays far inside an int.
    const int distance = from > to ? from - to : to - from;
    if (distance == 0)
        return 0;
    const int perTurn = 600; // tenths of a degree in 60 degrees
    const int travel = (distance * kServoMsPer60Degrees + perTurn - 1) / perTurn;
    const int wait = travel + kTravelMarginMs;
    return wait < kTravelCapMs ? wait : kTravelCapMs;
}
