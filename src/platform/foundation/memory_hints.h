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

// The same for the heap of the calling thread when it is not the main one: the C library
// gives such a thread a heap of its own, a region of 64 MB aligned to its size. Call on a
// thread about to fill its heap with many small records (the shelf read ahead at start). The
// heap's first two megabytes, touched before the call, become one huge page on kernels that
// can collapse pages on request (6.1 on).
void adviseHugePageThreadHeap();

} // namespace fnd::memory
