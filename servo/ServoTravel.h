// How long the servo takes to turn from one goal position to another: the
// wait between the STOP position and the torque off at every ending, so
// that the servo has reached STOP before its torque goes.  Nothing in this
// file depends on the platform.
#pragma once

#include "servo/ServoPackets.h"

// The RS30x turns about 60 degrees in 0.16 s to 0.2 s at its rated supply;
// the slower figure is taken, since the knob it turns is a load and the
// supply may be low.
constexpr int kServoMsPer60Degrees = 200;
// Added to every wait: the packet's time in the adapter's queue and on the
// line (a write does not wait for the bytes to leave) and the servo's own
// start and settling.
constexpr int kTravelMarginMs = 100;
// The whole range of +-150 degrees takes 1 s at the speed above; no wait
// is longer, so that no ending (the session's above all, which Windows
// does not wait for long) is held up further.
constexpr int kTravelCapMs = 1000;

// The goal position a packet of BuildPositionPacket carries, in tenths of
// a degree, read as the servo reads it: signed 16 bits.
int PositionTenthsOf(const unsigned char* pPacket);

// The wait, in milliseconds, for the servo to turn from the position of
// packet `pFrom` to that of packet `pTo`: the distance at the speed above,
// rounded up, plus the margin, at most the cap.  A null `pFrom` (the
// servo's position is not known) gives the cap.  The same position gives
// no wait: the servo was sent there before and has been on its way since,
// and a packet that changes nothing needs no time to act.
int TravelWaitMs(const unsigned char* pFrom, const unsigned char* pTo);
