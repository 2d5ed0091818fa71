#pragma once
// Hints to the kernel about big buffers.

#include <cstddef>

namespace fnd::memory {

// Asks for huge pages over a buffer of several megabytes that is about to be filled. On
// virtual machines each 4 KB page fault on fresh memory is expensive enough that filling
// a 50 MB buffer costs more in faults than the work that fills it. Small buffers are left
// alone; the kernel may ignore the hint.
void adviseHugePages(void *data, size_t bytes);

} // namespace fnd::memory
