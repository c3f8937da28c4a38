// The wait for the servo's travel between two goal positions, on a table of
// distances worked out by hand from the speed (200 ms per 60 degrees), the
// margin (100 ms) and the cap (1 s); none for no distance.  Built natively and for Windows.
#include "servo/ServoTravel.h"

#include <gtest/gtest.h>

namespace {

struct TravelCase {
    int from; // degrees
    int to;
    int ms;
};

const TravelCase kTravelCases[] = {
    {0, 0, 0},                            // sent there already: nothing to wait for
    {-45, -45, 0},     {30, 0, 200},      // 30 degrees: 100 ms of travel
    {0, 30, 200},                         // the same either way
    {-30, 30, 300},                       // across zero
    {90, 0, 400},                         // 90 degrees: 300 ms
    {1, 0, 104},                          // 3.33 ms, rounded up
    {-90, 90, 700},                       // 180 degrees
    {150, -150, 1000},                    // the whole range: 1000 ms of travel, capped
    {150, 0, 600},     {-150, 120, 1000}, // 270 degrees: 900 + 100 ms, at the cap
    {3277, 0, 1000}, // past the signed range: read as the servo reads it, still capped
};

TEST(ServoTravel, WaitFollowsTheDistance) {
    for (const TravelCase& c : kTravelCases) {
        unsigned char from[kPositionPacketSize];
        unsigned char to[kPositionPacketSize];
        BuildPositionPacket(from, c.from);
        BuildPositionPacket(to, c.to);
        EXPECT_EQ(TravelWaitMs(from, to), c.ms) << c.from << " to " << c.to;
    }
}

TEST(ServoTravel, AnUnknownStartWaitsTheCap) {
    unsigned char stop[kPositionPacketSize];
    BuildPositionPacket(stop, 0);
    EXPECT_EQ(TravelWaitMs(nullptr, stop), kTravelCapMs);
}

struct TenthsCase {
    int angle;
    int tenths;
};

// The servo reads its goal as signed 16 bits: 3277 degrees wraps to -32766.
const TenthsCase kTenthsCases[] = {{0, 0}, {15, 150}, {-90, -900}, {150, 1500}, {3277, -32766}};

TEST(ServoTravel, PositionAsTheServoReadsIt) {
    for (const TenthsCase& c : kTenthsCases) {
        unsigned char packet[kPositionPacketSize];
        BuildPositionPacket(packet, c.angle);
        EXPECT_EQ(PositionTenthsOf(packet), c.tenths) << c.angle;
    }
}

} // namespace
