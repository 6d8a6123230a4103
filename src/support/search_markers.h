#pragma once
// The tails of the byte strings the module looks for in its own file (the
// archive signature, the messages marker). Defined in a file of their own, so
// that the compiler, which sees only these declarations where the strings are
// compared, cannot fold a whole string into one constant in the code: the
// module's image must never hold the strings it searches for.
#include <cstdint>

// The archive signature's last three bytes (its first four are "Kov!").
extern const uint8_t kArchiveSignatureTail[3];
// The messages marker is two asterisks and the first 11 bytes of this.
extern const char kMessagesMarkerTail[13];
