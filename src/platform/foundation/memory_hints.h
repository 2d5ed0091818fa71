#pragma once
// Hints to the kernel about big buffers.

#include <cstddef>

namespace fnd::memory {

// Asks for huge pages over a buffer of several megabytes that is about to be filled. On
// virtual machines each 4 KB page fault on fresh memory is expensive enough that filling
// a 50 MB buffer costs more in faults than the work that fills it. Small buffers are left
// alone; the kernel may ignore the hint.
void adviseHugePages(void *data, size_t bytes);

// Makes the main heap grow in steps of the given size and asks for huge pages over it. The
// app's start reads the whole shelf into tens of thousands of small records; on virtual
// machines the page faults of a heap that grows 4 KB at a time cost more than the reading.
// Call first thing in main(), before other threads start; the kernel may ignore the hint.
void adviseHugePageHeap(size_t step);

} // namespace fnd::memory
