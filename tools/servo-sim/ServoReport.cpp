// The simulator's output lines, as text for a person and as JSON lines for
// scripts and tests.
#include "tools/servo-sim/ServoReport.h"

#include <cstdio>
#include <cstdlib>

std::string ServoHex(const unsigned char* pBytes, size_t cbBytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(cbBytes * 3);
    for (size_t i = 0; i < cbBytes; i++) {
        if (i > 0)
            s += ' ';
        s += kDigits[pBytes[i] >> 4];
        s += kDigits[pBytes[i] & 15];
    }
    return s;
}

static std::string Format(const char* pszFormat, int a, int b = 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, pszFormat, a, b);
    return buf;
}

static std::string TorqueWord(int nValue) {
    switch (nValue) {
    case 0:
        return "off";
    case 1:
        return "on";
    case 2:
        return "brake";
    default:
        return Format("0x%02X", nValue);
    }
}

// Tenths of a degree as "+90.0°", "-0.5°".
static std::string Degrees(int nTenths) {
    int nAbs = std::abs(nTenths);
    return Format(nTenths < 0 ? "-%d.%d°" : "+%d.%d°", nAbs / 10, nAbs % 10);
}

static const char* KindName(ServoEventKind nKind) {
    switch (nKind) {
    case SERVO_EVENT_TORQUE:
        return "torque";
    case SERVO_EVENT_POSITION:
        return "goal_position";
    case SERVO_EVENT_TRUNCATED:
        return "truncated";
    case SERVO_EVENT_OTHER:
        return "other";
    case SERVO_EVENT_JUNK:
        break;
    }
    return "junk";
}

std::string FormatEventText(const ServoEvent& e) {
    std::string hex = ServoHex(e.pBytes, e.cbBytes);
    if (e.nKind == SERVO_EVENT_JUNK)
        return "junk: " + hex;
    if (e.nKind == SERVO_EVENT_TRUNCATED)
        return "truncated packet: " + hex;
    if (!e.bChecksumOk)
        return Format("bad checksum (sent %02X, expected %02X): ", e.nChecksum,
                      e.nExpectedChecksum) +
               hex;

    std::string s;
    if (e.nKind == SERVO_EVENT_TORQUE)
        s = "torque " + TorqueWord(e.nValue);
    else if (e.nKind == SERVO_EVENT_POSITION)
        s = "goal position " + Degrees(e.nValue);
    else
        s = Format("other: address 0x%02X, length %d", e.nAddress, e.nLength) +
            Format(", count %d: ", e.nCount) + hex;
    if (e.nFlags != 0)
        s += Format(" (flags 0x%02X)", e.nFlags);
    if (e.nId != kSimServoId)
        s += Format(" (for servo %d, ignored)", e.nId);
    return s;
}

std::string FormatEventJson(const ServoEvent& e) {
    std::string s = "{\"kind\": \"";
    s += KindName(e.nKind);
    s += "\"";
    if (e.nKind == SERVO_EVENT_JUNK || e.nKind == SERVO_EVENT_TRUNCATED) {
        s += ", \"id\": null, \"flags\": null, \"address\": null, \"length\": null, "
             "\"count\": null, \"value\": null";
    } else {
        s += Format(", \"id\": %d, \"flags\": %d", e.nId, e.nFlags);
        s += Format(", \"address\": %d, \"length\": %d", e.nAddress, e.nLength);
        s += Format(", \"count\": %d", e.nCount);
        s += e.nKind == SERVO_EVENT_OTHER ? std::string(", \"value\": null")
                                          : Format(", \"value\": %d", e.nValue);
    }
    s += e.bChecksumOk ? ", \"checksum_ok\": true" : ", \"checksum_ok\": false";
    s += ", \"hex\": \"" + ServoHex(e.pBytes, e.cbBytes) + "\"}";
    return s;
}

// A servo that was never sent a goal position holds wherever it was; a
// figure such as +0.0° would claim a position nobody sent.
std::string FormatFinalText(const ServoState& state) {
    return "final: torque " + TorqueWord(state.nTorque) +
           (state.bPositionKnown ? ", goal position " + Degrees(state.nPosition)
                                 : std::string(", no goal position received"));
}

std::string FormatFinalJson(const ServoState& state) {
    if (!state.bPositionKnown)
        return Format("{\"final\": {\"torque\": %d, \"goal_position\": null}}", state.nTorque);
    return Format("{\"final\": {\"torque\": %d, \"goal_position\": %d}}", state.nTorque,
                  state.nPosition);
}
