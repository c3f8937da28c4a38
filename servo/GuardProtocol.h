// What the program tells its servo guard, and the guard's switch.
//
// The guard (servo/ServoGuard.h) is a second copy of NGauge.exe that sends
// the STOP position and torque off when the program is gone without its
// shut-down.  The program tells it, over an anonymous pipe, three things:
// which handle of the port it now holds (or none), the STOP position packet
// in force, and that the shut-down is done.  Each message is one record of
// fixed size with a mark and a check byte, so that a guard never acts on a
// half-read or garbled record.  Nothing in this file depends on the
// platform.
#pragma once

#include <cstdint>

#include "servo/ServoPackets.h"

constexpr int kGuardRecordSize = 16;

enum GuardMessageKind : unsigned char {
    GUARD_PORT = 'P', // the guard's handle of the port, or none
    GUARD_STOP = 'S', // the STOP position packet
    GUARD_DONE = 'D', // the shut-down is over: end without writing
};

struct GuardMessage {
    GuardMessageKind kind = GUARD_DONE;
    // GUARD_PORT: the handle's value in the guard's process; 0 for none
    // (no valid handle is 0).
    uint64_t port = 0;
    // GUARD_STOP: a goal-position packet, whole and with a right checksum.
    unsigned char stop[kPositionPacketSize] = {};
};

// Writes the record of a message.  A GUARD_STOP message must hold a
// well-formed position packet.
void EncodeGuardMessage(const GuardMessage& message, unsigned char* pRecord);

// Reads one record of kGuardRecordSize bytes.  FALSE (and *pMessage as it
// was) for anything that is not a record EncodeGuardMessage could have
// written: a wrong mark, kind or check byte, stray payload bytes, a STOP
// that is not a goal-position packet.
bool DecodeGuardMessage(const unsigned char* pRecord, GuardMessage* pMessage);

// Whether `p` is a goal-position packet of the servo's layout with a right
// checksum (any position).
bool IsPositionPacket(const unsigned char* p);

// The guard's command line: the program's own name (quoted or not), then
// "/guard", the guard's handle of the program's process and its handle of
// the pipe's reading end, as decimal numbers.
enum GuardSwitch {
    GUARD_SWITCH_NONE, // a normal start: no guard switch
    GUARD_SWITCH_OK,   // the guard's switch with its two handles
    GUARD_SWITCH_BAD,  // the switch, but not the handles after it
};

struct GuardArgs {
    uint64_t program = 0;
    uint64_t pipe = 0;
};

GuardSwitch ParseGuardSwitch(const wchar_t* pszCommandLine, GuardArgs* pArgs);

// The part of the command line after the program's name: `/guard P R`.
// `cchBuffer` wide characters at most, the terminator included; the count
// written without it, or 0 when the buffer is too small.
int FormatGuardArgs(const GuardArgs& args, wchar_t* pszBuffer, int cchBuffer);
