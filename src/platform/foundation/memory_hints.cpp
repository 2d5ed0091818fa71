#include "platform/foundation/memory_hints.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace fnd::memory {

void adviseHugePages(void *data, size_t bytes)
{
    constexpr size_t kHuge = size_t(2) << 20;
    if (bytes < 4 * kHuge)
        return;
    const auto begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

void adviseHugePageHeap(size_t step)
{
    mallopt(M_TOP_PAD, int(std::min<size_t>(step, INT_MAX)));
    // Take blocks until the heap has to grow (by a whole step now), then give them back: the
    // step can then be advised. Blocks stay under the 128 KB from which requests are mapped
    // on their own instead of coming from the heap.
    const size_t before = mallinfo2().arena;
    std::vector<void *> taken;
    while (taken.size() < 64 && mallinfo2().arena == before)
        taken.push_back(std::malloc(size_t(100) << 10));
    for (void *p : taken)
        std::free(p);
    const size_t heap = mallinfo2().arena;
    char *end = static_cast<char *>(sbrk(0));
    if (heap > before && end != reinterpret_cast<char *>(-1))
        adviseHugePages(end - heap, heap);
}

void adviseHugePageThreadHeap()
{
    // The C library's thread heaps are regions of twice the largest mapping threshold (64 MB
    // on 64-bit systems), aligned to their size; a block from one lies inside its region.
    constexpr uintptr_t kThreadHeap = uintptr_t(64) << 20;
    void *probe = std::malloc(64);
    const auto at = reinterpret_cast<uintptr_t>(probe);
    std::free(probe);
    // A block from the main heap (threads share it when the library makes no more heaps)
    // lies below the break, mappings above it: the main heap is advised on its own.
    if (at == 0 || at < reinterpret_cast<uintptr_t>(sbrk(0)))
        return;
    void *heap = reinterpret_cast<void *>(at & ~(kThreadHeap - 1));
    madvise(heap, kThreadHeap, MADV_HUGEPAGE);
    // The heap's first pages (its header, the block above) were touched before the advice, so
    // its first huge page would be made of small ones, one fault each: most of what a
    // thread's first few megabytes cost. The kernel makes it one huge page now.
    constexpr int kCollapse = 25; // MADV_COLLAPSE, Linux 6.1; older kernels refuse it
    madvise(heap, size_t(2) << 20, kCollapse);
}

} // namespace fnd::memory
