// The simulator's output lines: one per decoder event, and the final state.
//
// Text is for a person ("torque on", "goal position +90.0°", "bad checksum ...");
// JSON is one flat object per line for scripts and tests.  No line carries
// its newline.  Nothing here depends on the platform.
#pragma once

#include "tools/servo-sim/ServoDecoder.h"

#include <string>

// "FA AF 01": upper-case hex, single spaces.
std::string ServoHex(const unsigned char* pBytes, size_t cbBytes);

std::string FormatEventText(const ServoEvent& event);
std::string FormatEventJson(const ServoEvent& event);

// "final: torque on, goal position +90.0°", or "final: torque on, no goal
// position received" when none came
std::string FormatFinalText(const ServoState& state);
// {"final": {"torque": 1, "goal_position": 900}}; "goal_position": null
// when none came
std::string FormatFinalJson(const ServoState& state);
