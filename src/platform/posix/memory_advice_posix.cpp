#include <sys/mman.h>
#include <unistd.h>

#include "platform/platform.h"

namespace platform {

void AdviseLargePages(void* block, size_t size) {
#ifdef MADV_HUGEPAGE
  // Only whole pages inside the block can be advised.
  uintptr_t pageSize = uintptr_t(sysconf(_SC_PAGESIZE));
  uintptr_t start = (reinterpret_cast<uintptr_t>(block) + pageSize - 1) & ~(pageSize - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(pageSize - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)block;
  (void)size;
#endif
}

}  // namespace platform
