// The guard's records and its command line.
//
// A record: the mark "NG", the kind, ten payload bytes, two zero bytes, and
// a check byte that makes the sum of all sixteen 0xFF.  GUARD_PORT carries
// the handle's value as eight little-endian bytes (then two zeros), so that
// the 32-bit and the 64-bit program write the same record; GUARD_STOP the
// packet; GUARD_DONE nothing.
#include "servo/GuardProtocol.h"

#include <cstring>
#include <cwchar>

static const unsigned char kMark0 = 'N';
static const unsigned char kMark1 = 'G';
static const int kPayload = 3;     // first payload byte
static const int kPayloadEnd = 13; // one past the last payload byte

static unsigned char CheckByte(const unsigned char* pRecord) {
    unsigned sum = 0;
    for (int i = 0; i < kGuardRecordSize - 1; i++)
        sum += pRecord[i];
    return static_cast<unsigned char>(0xFF - (sum & 0xFF));
}

bool IsPositionPacket(const unsigned char* p) {
    // The template's fixed bytes: header, ID, flags, address, length, count.
    if (std::memcmp(p, kPositionTemplate, 7) != 0)
        return false;
    unsigned char sum = 0;
    for (int i = 2; i < kPositionPacketSize - 1; i++)
        sum ^= p[i];
    return sum == p[kPositionPacketSize - 1];
}

void EncodeGuardMessage(const GuardMessage& message, unsigned char* pRecord) {
    std::memset(pRecord, 0, kGuardRecordSize);
    pRecord[0] = kMark0;
    pRecord[1] = kMark1;
    pRecord[2] = message.kind;
    if (message.kind == GUARD_PORT) {
        for (int i = 0; i < 8; i++)
            pRecord[kPayload + i] = static_cast<unsigned char>(message.port >> (8 * i));
    } else if (message.kind == GUARD_STOP) {
        std::memcpy(pRecord + kPayload, message.stop, kPositionPacketSize);
    }
    pRecord[kGuardRecordSize - 1] = CheckByte(pRecord);
}

// Whether bytes [from, kGuardRecordSize - 1) of the record are all zero.
static bool ZeroFrom(const unsigned char* pRecord, int from) {
    for (int i = from; i < kGuardRecordSize - 1; i++) {
        if (pRecord[i] != 0)
            return false;
    }
    return true;
}

bool DecodeGuardMessage(const unsigned char* pRecord, GuardMessage* pMessage) {
    if (pRecord[0] != kMark0 || pRecord[1] != kMark1 ||
        pRecord[kGuardRecordSize - 1] != CheckByte(pRecord))
        return false;
    GuardMessage message;
    switch (pRecord[2]) {
    case GUARD_PORT:
        if (!ZeroFrom(pRecord, kPayload + 8))
            return false;
        message.kind = GUARD_PORT;
        for (int i = 0; i < 8; i++)
            message.port |= static_cast<uint64_t>(pRecord[kPayload + i]) << (8 * i);
        break;
    case GUARD_STOP:
        if (!ZeroFrom(pRecord, kPayloadEnd) || !IsPositionPacket(pRecord + kPayload))
            return false;
        message.kind = GUARD_STOP;
        std::memcpy(message.stop, pRecord + kPayload, kPositionPacketSize);
        break;
    case GUARD_DONE:
        if (!ZeroFrom(pRecord, kPayload))
            return false;
        message.kind = GUARD_DONE;
        break;
    default:
        return false;
    }
    *pMessage = message;
    return true;
}

static const wchar_t kGuardSwitch[] = L"/guard";

// A decimal number at *pp, up to a blank or the end; *pp moves past it.
static bool ReadNumber(const wchar_t** pp, uint64_t* pValue) {
    const wchar_t* p = *pp;
    uint64_t value = 0;
    int digits = 0;
    for (; *p >= L'0' && *p <= L'9'; p++, digits++) {
        uint64_t digit = static_cast<uint64_t>(*p - L'0');
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    if (digits == 0 || (*p != L'\0' && *p != L' '))
        return false;
    *pp = p;
    *pValue = value;
    return true;
}

GuardSwitch ParseGuardSwitch(const wchar_t* pszCommandLine, GuardArgs* pArgs) {
    if (!pszCommandLine)
        return GUARD_SWITCH_NONE;
    // The program's name: up to the closing quote, or the first blank.
    const wchar_t* p = pszCommandLine;
    if (*p == L'"') {
        p = std::wcschr(p + 1, L'"');
        if (!p)
            return GUARD_SWITCH_NONE;
        p++;
    } else {
        while (*p && *p != L' ' && *p != L'\t')
            p++;
    }
    while (*p == L' ' || *p == L'\t')
        p++;
    const size_t cchSwitch = sizeof kGuardSwitch / sizeof kGuardSwitch[0] - 1;
    if (std::wcsncmp(p, kGuardSwitch, cchSwitch) != 0 ||
        (p[cchSwitch] != L'\0' && p[cchSwitch] != L' '))
        return GUARD_SWITCH_NONE;
    p += cchSwitch;
    // Exactly "/guard P R", one blank apart, as FormatGuardArgs writes it.
    GuardArgs args;
    if (*p++ != L' ' || !ReadNumber(&p, &args.program) || *p++ != L' ' ||
        !ReadNumber(&p, &args.pipe) || *p != L'\0' || args.program == 0 || args.pipe == 0)
        return GUARD_SWITCH_BAD;
    *pArgs = args;
    return GUARD_SWITCH_OK;
}

int FormatGuardArgs(const GuardArgs& args, wchar_t* pszBuffer, int cchBuffer) {
    int n = std::swprintf(pszBuffer, static_cast<size_t>(cchBuffer), L"%ls %llu %llu", kGuardSwitch,
                          static_cast<unsigned long long>(args.program),
                          static_cast<unsigned long long>(args.pipe));
    return n < 0 || n >= cchBuffer ? 0 : n;
}
