// The simulator's decoder on any bytes, cut into pieces as a line might cut
// them.  Beyond not crashing, it must account for every byte once and in
// order, report packets that are what they claim, hold back no more than
// one packet's worth, and keep the servo's state from good packets only.
#include "tools/servo-sim/ServoDecoder.h"
#include "tools/servo-sim/ServoReport.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

static void Check(bool bOk) {
    if (!bOk)
        std::abort();
}

// Drains the decoder, checking each event against the input it covers.
static void Drain(CServoDecoder& decoder, std::vector<unsigned char>& seen, ServoState& expected) {
    ServoEvent e;
    while (decoder.Next(&e)) {
        Check(e.cbBytes > 0);
        const unsigned char* p = e.pBytes;
        if (e.nKind == SERVO_EVENT_JUNK || e.nKind == SERVO_EVENT_TRUNCATED) {
            Check(e.cbBytes <= kMaxJunkEvent && !e.bChecksumOk);
        } else {
            Check(e.cbBytes == 8 + static_cast<size_t>(p[5]) * p[6]);
            Check(p[0] == kServoHeader0 && p[1] == kServoHeader1);
            unsigned char sum = 0;
            for (size_t i = 2; i + 1 < e.cbBytes; i++)
                sum ^= p[i];
            Check(e.bChecksumOk == (sum == p[e.cbBytes - 1]));
            if (e.bChecksumOk && e.nId == kSimServoId) {
                if (e.nKind == SERVO_EVENT_TORQUE)
                    expected.nTorque = p[7];
                else if (e.nKind == SERVO_EVENT_POSITION) {
                    expected.nPosition = static_cast<int16_t>(p[7] | (p[8] << 8));
                    expected.bPositionKnown = true;
                }
            }
        }
        std::string json = FormatEventJson(e);
        std::string text = FormatEventText(e);
        Check(json.front() == '{' && json.back() == '}' && !text.empty());
        seen.insert(seen.end(), p, p + e.cbBytes);
    }
    Check(decoder.Pending() < 8 + 255 * 255);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte seeds the sizes of the pieces; the rest is the line.
    unsigned seed = data[0] * 2654435761u + 1;
    const unsigned char* line = data + 1;
    size_t cbLine = size - 1;

    CServoDecoder decoder;
    std::vector<unsigned char> seen;
    ServoState expected = {0, 0, false};
    for (size_t at = 0; at < cbLine;) {
        seed = seed * 1103515245u + 12345u;
        size_t piece = 1 + (seed >> 16) % 64;
        if (piece > cbLine - at)
            piece = cbLine - at;
        decoder.Feed(line + at, piece);
        at += piece;
        Drain(decoder, seen, expected);
    }
    decoder.Finish();
    Drain(decoder, seen, expected);

    Check(decoder.Pending() == 0);
    Check(seen.size() == cbLine && std::equal(seen.begin(), seen.end(), line));
    Check(decoder.State().nTorque == expected.nTorque);
    Check(decoder.State().nPosition == expected.nPosition);
    Check(decoder.State().bPositionKnown == expected.bPositionKnown);
    FormatFinalJson(decoder.State());
    FormatFinalText(decoder.State());
    return 0;
}
