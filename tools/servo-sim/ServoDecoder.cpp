// The simulated servo's decoder: cutting the line's bytes into packets and
// runs of junk, and resynchronising after noise (the rules are in the
// header).
#include "tools/servo-sim/ServoDecoder.h"

#include <algorithm>
#include <cassert>

// Header (2), ID, flags, address, length, count: enough to know the size.
static const size_t kFixedPart = 7;
// Reported bytes are dropped from the front of the buffer once there are
// this many of them, or once they are half the buffer.
static const size_t kCompactAt = 4096;

static size_t PacketSize(const unsigned char* pHeader) {
    return 8 + static_cast<size_t>(pHeader[5]) * pHeader[6];
}

CServoDecoder::CServoDecoder()
    : m_xor(1, 0), m_nStart(0), m_nJunkUntil(0), m_nJunkKind(SERVO_EVENT_JUNK),
      m_bFinished(false), m_state{0, 0, false}, m_nClassified(0) {}

void CServoDecoder::Feed(const unsigned char* pBytes, size_t cbBytes) {
    if (m_bFinished || cbBytes == 0)
        return;
    if (m_nStart >= kCompactAt || (m_nStart > 0 && m_nStart * 2 >= m_buffer.size())) {
        // Range XORs do not change when both ends lose the same prefix.
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + m_nStart);
        m_xor.erase(m_xor.begin(), m_xor.begin() + m_nStart);
        m_nJunkUntil -= std::min(m_nJunkUntil, m_nStart);
        m_nClassified -= std::min(m_nClassified, m_nStart);
        DropStarts();
        m_nStart = 0;
    }
    for (size_t i = 0; i < cbBytes; i++) {
        m_buffer.push_back(pBytes[i]);
        m_xor.push_back(m_xor.back() ^ pBytes[i]);
    }
}

void CServoDecoder::Finish() {
    m_bFinished = true;
}

// Forgets the judged positions that were reported and moves the others
// down by m_nStart, as the buffer is about to be.
void CServoDecoder::DropStarts() {
    std::set<size_t> good, open;
    std::multimap<size_t, size_t> wake;
    for (size_t at : m_goodStarts)
        if (at >= m_nStart)
            good.insert(at - m_nStart);
    for (size_t at : m_openStarts)
        if (at >= m_nStart)
            open.insert(at - m_nStart);
    for (const auto& [size, at] : m_wakeAt)
        if (at >= m_nStart)
            wake.emplace(size - m_nStart, at - m_nStart);
    m_goodStarts.swap(good);
    m_openStarts.swap(open);
    m_wakeAt.swap(wake);
}

// The first header at or after `from` and before `limit`, or `limit`.  A
// lone FA as the last byte held counts: its AF may be on the way.
size_t CServoDecoder::FindHeader(size_t from, size_t limit) const {
    for (size_t i = from; i < limit; i++) {
        if (m_buffer[i] != kServoHeader0)
            continue;
        if (i + 1 == m_buffer.size() || m_buffer[i + 1] == kServoHeader1)
            return i;
    }
    return limit;
}

// For an open header, *pcbNeeded is the buffer size at which to judge it
// again.
CServoDecoder::StartKind CServoDecoder::ClassifyAt(size_t at, size_t* pcbNeeded) const {
    if (m_buffer[at] != kServoHeader0)
        return START_NOTHING;
    if (at + 1 == m_buffer.size()) {
        *pcbNeeded = at + 2;
        return START_OPEN;
    }
    if (m_buffer[at + 1] != kServoHeader1)
        return START_NOTHING;
    if (at + kFixedPart > m_buffer.size()) {
        *pcbNeeded = at + kFixedPart;
        return START_OPEN;
    }
    size_t cbPacket = PacketSize(&m_buffer[at]);
    if (at + cbPacket > m_buffer.size()) {
        *pcbNeeded = at + cbPacket;
        return START_OPEN;
    }
    unsigned char sum = m_xor[at + cbPacket - 1] ^ m_xor[at + 2];
    return sum == m_buffer[at + cbPacket - 1] ? START_GOOD : START_NOTHING;
}

void CServoDecoder::Classify(size_t at) {
    size_t cbNeeded = 0;
    switch (ClassifyAt(at, &cbNeeded)) {
    case START_GOOD:
        m_goodStarts.insert(at);
        break;
    case START_OPEN:
        m_openStarts.insert(at);
        m_wakeAt.emplace(cbNeeded, at);
        break;
    case START_NOTHING:
        break;
    }
}

// Judges the positions that arrived since the last call, and again the open
// headers that now have the bytes they were waiting for.
void CServoDecoder::UpdateStarts() {
    while (!m_wakeAt.empty() && m_wakeAt.begin()->first <= m_buffer.size()) {
        size_t at = m_wakeAt.begin()->second;
        m_wakeAt.erase(m_wakeAt.begin());
        m_openStarts.erase(at);
        if (at > m_nStart)
            Classify(at);
    }
    for (size_t at = std::max(m_nClassified, m_nStart + 1); at < m_buffer.size(); at++)
        Classify(at);
    m_nClassified = m_buffer.size();
}

void CServoDecoder::EmitJunk(ServoEvent* pEvent, size_t cbJunk, ServoEventKind nKind) {
    assert(nKind == SERVO_EVENT_JUNK || nKind == SERVO_EVENT_TRUNCATED);
    cbJunk = std::min(cbJunk, kMaxJunkEvent);
    *pEvent = ServoEvent{nKind, -1, -1, -1, -1, -1, 0, false, -1, -1, &m_buffer[m_nStart], cbJunk};
    m_nStart += cbJunk;
}

void CServoDecoder::EmitPacket(ServoEvent* pEvent, size_t cbPacket) {
    const unsigned char* p = &m_buffer[m_nStart];
    ServoEvent& e = *pEvent;
    e.nId = p[2];
    e.nFlags = p[3];
    e.nAddress = p[4];
    e.nLength = p[5];
    e.nCount = p[6];
    e.nChecksum = p[cbPacket - 1];
    e.nExpectedChecksum = m_xor[m_nStart + cbPacket - 1] ^ m_xor[m_nStart + 2];
    e.bChecksumOk = e.nChecksum == e.nExpectedChecksum;
    e.pBytes = p;
    e.cbBytes = cbPacket;

    // Only the two writes the train's controller makes have a meaning here;
    // any other packet is shown but changes nothing.
    if (e.nAddress == kServoAddrTorqueEnable && e.nLength == 1 && e.nCount == 1) {
        e.nKind = SERVO_EVENT_TORQUE;
        e.nValue = p[7];
    } else if (e.nAddress == kServoAddrGoalPosition && e.nLength == 2 && e.nCount == 1) {
        e.nKind = SERVO_EVENT_POSITION;
        e.nValue = static_cast<short>(p[7] | (p[8] << 8));
    } else {
        e.nKind = SERVO_EVENT_OTHER;
        e.nValue = 0;
    }

    if (e.bChecksumOk && e.nId == kSimServoId) {
        if (e.nKind == SERVO_EVENT_TORQUE)
            m_state.nTorque = e.nValue;
        else if (e.nKind == SERVO_EVENT_POSITION) {
            m_state.nPosition = e.nValue;
            m_state.bPositionKnown = true;
        }
    }
    m_nStart += cbPacket;
}

// A header with its fixed part is at the front.  True with the event when
// that settles it: a good packet, noise before a good packet that starts
// inside it, or a bad packet.  False while its packet is incomplete, or
// while a header inside it may yet complete a good one.
bool CServoDecoder::NextAtHeader(ServoEvent* pEvent) {
    size_t cbHeld = m_buffer.size() - m_nStart;
    assert(cbHeld >= kFixedPart);
    size_t cbPacket = PacketSize(&m_buffer[m_nStart]);
    size_t cbNeeded;
    StartKind nFront = ClassifyAt(m_nStart, &cbNeeded);
    if (nFront == START_GOOD) {
        EmitPacket(pEvent, cbPacket);
        return true;
    }
    // Bad or incomplete: was the header only noise before a good packet?
    UpdateStarts();
    size_t end = m_nStart + std::min(cbPacket, cbHeld);
    auto good = m_goodStarts.lower_bound(m_nStart + 1);
    if (good != m_goodStarts.end() && *good < end) {
        m_nJunkUntil = *good;
        m_nJunkKind = SERVO_EVENT_JUNK;
        EmitJunk(pEvent, m_nJunkUntil - m_nStart);
        return true;
    }
    if (nFront == START_OPEN)
        return false;
    // A bad packet, unless a header inside it may yet complete a good one.
    // A good packet further on settles that too: such a header would span
    // it and so be noise itself.
    auto open = m_openStarts.lower_bound(m_nStart + 1);
    if (good == m_goodStarts.end() && !m_bFinished && open != m_openStarts.end() && *open < end)
        return false;
    EmitPacket(pEvent, cbPacket);
    return true;
}

// After Finish, what is held at the front can complete no more: a packet
// that never arrived whole, up to the next header, which gets its own
// chance.  A lone FA at the very end is too little to call a packet and
// stays junk.
void CServoDecoder::EmitCutShort(ServoEvent* pEvent) {
    assert(m_bFinished && m_nStart < m_buffer.size());
    m_nJunkUntil = FindHeader(m_nStart + 1, m_buffer.size());
    bool bHeader = m_buffer.size() - m_nStart >= 2 && m_buffer[m_nStart] == kServoHeader0 &&
                   m_buffer[m_nStart + 1] == kServoHeader1;
    m_nJunkKind = bHeader ? SERVO_EVENT_TRUNCATED : SERVO_EVENT_JUNK;
    EmitJunk(pEvent, m_nJunkUntil - m_nStart, m_nJunkKind);
}

bool CServoDecoder::Next(ServoEvent* pEvent) {
    size_t cbHeld = m_buffer.size() - m_nStart;
    if (cbHeld == 0)
        return false;

    // The rest of a run already known to be junk.
    if (m_nJunkUntil > m_nStart) {
        EmitJunk(pEvent, m_nJunkUntil - m_nStart, m_nJunkKind);
        return true;
    }

    size_t header = FindHeader(m_nStart, m_nStart + std::min(cbHeld, kMaxJunkEvent));
    if (header > m_nStart) {
        EmitJunk(pEvent, header - m_nStart);
        return true;
    }

    // A header (or its first byte) is at the front.
    if (cbHeld >= kFixedPart && NextAtHeader(pEvent))
        return true;
    if (!m_bFinished)
        return false;
    EmitCutShort(pEvent);
    return true;
}
