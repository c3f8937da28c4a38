// Built only by the native.layout.walls_* tests, never by the build: a file
// whose target links the servo's packets includes the word matcher's header.
// Unless the target also links the word matcher, the compiler must not find
// it: that is the wall (each module's own include root, CMakeLists.txt).
#include "control/WordMatch.h"
#include "servo/ServoPackets.h"

int WallProbe() {
    return kPositionPacketSize + CMD_STOP;
}
