#include "platform/platform.h"

namespace platform {

// Large pages on Windows need a privilege that an installer does not hold, and
// memory given with them is locked: the hint is not worth that here.
void AdviseLargePages(void*, size_t) {}

}  // namespace platform
