// Decoder of the servo's short packets, as the simulated servo sees them.
//
// Bytes go in with Feed in whatever pieces the line delivers them; events
// come out with Next, one per packet or run of junk, in stream order, every
// input byte in exactly one event.  A packet is FA AF, ID, flags, address,
// data length, count, length * count data bytes and the XOR of everything
// from the ID to the last data byte: 8 + length * count bytes in all.
//
// Resynchronisation: bytes before a header are junk.  A header whose packet
// fails its checksum, or has not yet arrived whole, is taken for junk when
// a complete packet with a good checksum starts inside it; otherwise it is
// reported as a packet with a bad checksum (or waited for).  So a stray
// "FA AF" in line noise costs no real packet, and no header, however long
// it claims its packet is, can hold back a good packet behind it.  After
// Finish, a header whose packet cannot be completed any more is a truncated
// packet, and what lies before the next header after it is junk.  How the stream is cut
// into pieces changes nothing but where runs of junk are split, unless a
// good packet holds another good packet inside it.
//
// Nothing here depends on the platform.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <vector>

constexpr unsigned char kServoHeader0 = 0xFA;
constexpr unsigned char kServoHeader1 = 0xAF;
constexpr int kServoAddrGoalPosition = 0x1E;
constexpr int kServoAddrTorqueEnable = 0x24;
// The simulated servo answers to this ID only, like the one on the train.
constexpr int kSimServoId = 1;
// The longest run of junk reported as one event, so that a noisy line still
// gives short lines of output.
constexpr size_t kMaxJunkEvent = 32;

enum ServoEventKind {
    SERVO_EVENT_TORQUE,    // torque enable (address 0x24, one data byte)
    SERVO_EVENT_POSITION,  // goal position (address 0x1E, two data bytes)
    SERVO_EVENT_OTHER,     // any other packet
    SERVO_EVENT_JUNK,      // bytes that belong to no packet
    SERVO_EVENT_TRUNCATED, // a header whose packet the end of input cut short
};

struct ServoEvent {
    ServoEventKind nKind;
    // The packet's fields; -1 for junk and truncated packets.
    int nId;
    int nFlags;
    int nAddress;
    int nLength;
    int nCount;
    // Torque: the data byte (0 off, 1 on, 2 brake).  Position: the goal as a
    // signed 16-bit value in tenths of a degree.  0 for other kinds.
    int nValue;
    // The checksum byte as sent, and as it should be; false for junk and
    // truncated packets.
    bool bChecksumOk;
    int nChecksum;
    int nExpectedChecksum;
    // The event's bytes, valid until the next call on the decoder.
    const unsigned char* pBytes;
    size_t cbBytes;
};

// What the servo holds, changed only by good packets addressed to it.
struct ServoState {
    int nTorque;         // 0 off, 1 on, 2 brake
    int nPosition;       // tenths of a degree, signed; 0 until one comes
    bool bPositionKnown; // whether any goal position has come
};

class CServoDecoder {
  public:
    CServoDecoder();

    // Adds bytes that arrived.  Ignored after Finish.
    void Feed(const unsigned char* pBytes, size_t cbBytes);
    // No more bytes will come: a packet cut short at the end is reported as
    // truncated.
    void Finish();
    // The next event, or false when none is complete (more bytes or Finish
    // needed).  A good packet for this servo updates State().
    bool Next(ServoEvent* pEvent);

    const ServoState& State() const { return m_state; }
    // Bytes held, waiting for the rest of a packet.
    size_t Pending() const { return m_buffer.size() - m_nStart; }

  private:
    // What starts at a position of the buffer.
    enum StartKind {
        START_NOTHING, // no header, or a whole packet with a bad checksum
        START_OPEN,    // a header whose packet has not arrived whole
        START_GOOD,    // a whole packet with a good checksum
    };
    StartKind ClassifyAt(size_t at, size_t* pcbNeeded) const;
    void Classify(size_t at);
    void UpdateStarts();
    void DropStarts();
    size_t FindHeader(size_t from, size_t limit) const;
    void EmitJunk(ServoEvent* pEvent, size_t cbJunk, ServoEventKind nKind = SERVO_EVENT_JUNK);
    void EmitPacket(ServoEvent* pEvent, size_t cbPacket);
    bool NextAtHeader(ServoEvent* pEvent);
    void EmitCutShort(ServoEvent* pEvent);

    std::vector<unsigned char> m_buffer;
    // m_xor[i] is the XOR of m_buffer[0..i), so that any checksum is two
    // look-ups however long the packet.
    std::vector<unsigned char> m_xor;
    size_t m_nStart;            // first byte not yet reported
    size_t m_nJunkUntil;        // bytes before this are known to be junk...
    ServoEventKind m_nJunkKind; // ...or to be the rest of a truncated packet
    bool m_bFinished;
    ServoState m_state;

    // Every position after the front is judged once, when it arrives, and
    // an open header again once enough bytes are there to settle it: so a
    // stream of false headers costs a logarithm per byte, not a rescan of
    // the buffer per read.
    size_t m_nClassified;                   // positions before this are judged
    std::set<size_t> m_goodStarts;          // START_GOOD positions
    std::set<size_t> m_openStarts;          // START_OPEN positions
    std::multimap<size_t, size_t> m_wakeAt; // buffer size -> open position
};
