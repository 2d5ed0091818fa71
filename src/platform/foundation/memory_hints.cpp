/*
 * Rounds a buffer's start up and its end down to 2 MB boundaries, so the huge-page advice never
 * reaches memory outside the buffer.
 */
#include "platform/foundation/memory_hints.h"

#include <sys/mman.h>

#include <cstdint>

namespace fnd::memory {

void adviseHugePages(void *data, size_t bytes)
{
    constexpr size_t kHuge = size_t(2) << 20;
    if (bytes < 4 * kHuge) return;
    const auto begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace fnd::memory
