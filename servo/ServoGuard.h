// The servo guard: the last word on the port when the program cannot say it.
//
// A program ended from outside (Task Manager's End task, TerminateProcess)
// or by a crash that no handler sees runs nothing more: the servo keeps the
// last position it was sent, and the train its speed.  So the program starts
// a second copy of itself with a switch of its own (`NGauge.exe /guard P R`)
// that waits on it.  The guard holds a duplicate of the open port's handle,
// and the STOP position packet in force; when the program is gone without
// having said that its shut-down is done, the guard sends the STOP position,
// waits for the servo to get there, sends torque off, and ends.  After a
// normal shut-down it ends without writing.
//
// The guard has no window, opens no file and runs in the system folder, so
// that it holds neither the program's folder nor dired.ini; it never claims
// the settings file, and it ends with the program.
//
// The program side is a handful of calls, each doing nothing when no guard
// is wanted (in the test programs that use the controller, for one):
//   WantServoGuard          once, at start-up (the application)
//   StartWantedServoGuard   once the main dialog is up, and before every
//                           position that moves the servo (the dialog, the
//                           controller): the first call starts the guard
//   ServoGuardTakePort      after each opening of the port (the serial module)
//   ServoGuardDropPort      before each closing of the port (the serial module)
//   ServoGuardSetStopPacket whenever the STOP position packet is built
//   ServoGuardDone          as the last step of the shut-down
//
// Why the guard starts late: starting a process takes some 12 ms of the
// dialog's thread, and under Wine the second process coming up beside the
// first held the main dialog back from the screen by up to 140 ms more in
// some runs (docs/benchmarks.md).  So the application only says that it
// wants a guard; the dialog starts it from a message it posts to itself at
// the end of its start-up, which the message loop takes before any input,
// and a moving position starts it first should anything come sooner (a
// message sent from another program).  Until then the servo has been sent
// only torque on and STOP: a program ended from outside in those few
// milliseconds leaves the train stopped, which is what the guard would do.
// The port and the STOP packet given before the start are kept here and
// handed to the guard as it starts.
#pragma once

#include <windows.h>

// This process is the program and wants a guard: StartWantedServoGuard
// will start it.
void WantServoGuard();

// Starts the guard beside this process, if it is wanted and this is the
// first call since: it gets the port open now and the STOP packet in force.
// Later calls, and calls after ServoGuardDone, do nothing.  FALSE when no
// guard runs (none wanted, or it could not be started: the program then
// runs as it would without one).
BOOL StartWantedServoGuard();

// The port just opened: the guard gets a duplicate of its handle.
void ServoGuardTakePort(HANDLE hComm);

// The port is about to close: the guard lets its duplicate go first, so that
// once the program closes its own the port is free (to be opened again at
// once).
void ServoGuardDropPort();

// The STOP position packet in force (kPositionPacketSize bytes).
void ServoGuardSetStopPacket(const unsigned char* pStopPacket);

// The shut-down is over (the port closed after its torque off): the guard
// ends without writing.  Nothing more goes to the guard after this.
void ServoGuardDone();

// The guard's side.  FALSE at once for a normal start (no guard switch on
// the command line).  With the switch this process is the guard: this runs
// its whole life, returns TRUE, and the caller ends the process.
BOOL RunServoGuardIfAsked(const wchar_t* pszCommandLine);
