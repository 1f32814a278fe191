// Process buffers: scratch memory from the engine's process-buffer heap, a 64 KB arena (built by
// the first talvek::init()) used like a stack. Take and give back blocks in last-in, first-out
// order so that the heap's top retracts; see detail/CProcessBufferHeap.h for the block format.
// When the arena is full a request is served by the ordinary allocator while excess is enabled
// (the default), else it fails with null. Payloads are aligned for pointers.
// Renderer thread only.
#pragma once

#include "talvek/ELOG_LEVEL.h"

namespace talvek {

class ILogger;

namespace core {

// Null when the heap is full and excess is disabled, or for a negative size (logged).
void* allocProcessBuffer(int size);
// Null does nothing; a pointer the heap did not hand out is logged and left alone.
void releaseProcessBuffer(void* p);

// 0 done or nothing to do, 1 refused because blocks are still allocated, 2 the arena could not be
// allocated (also for a negative size, which leaves the heap as it was).
int setProcessBufferHeapSize(int bytes);
int getProcessBufferHeapSize();
// The largest request the arena can still serve (65,528 on an empty 64 KB heap); negative when
// not even an empty block fits.
int getProcessBufferHeapAvailableMemory();
bool isProcessBufferHeapExcessEnabled();
void setProcessBufferHeapExcessEnabled(bool enabled);
// Logs one "0x%08lx: %8d" line (payload address, payload bytes) per allocated block to the
// logger (when given); returns the number of allocated blocks.
int dumpProcessBufferAllocations(ILogger* logger, ELOG_LEVEL level);

// The heap's init step: builds the 64 KB arena at the first talvek::init() and frees it at the
// last talvek::exit(), reporting blocks still allocated then.
void processBufferHeapInit(bool start);

// Sets the excess flag for a scope and restores the previous setting after it.
struct SScopedEnableProcessBufferHeapExcess {
    explicit SScopedEnableProcessBufferHeapExcess(bool enable = true)
        : m_previous(isProcessBufferHeapExcessEnabled())
    {
        setProcessBufferHeapExcessEnabled(enable);
    }
    ~SScopedEnableProcessBufferHeapExcess() { setProcessBufferHeapExcessEnabled(m_previous); }
    SScopedEnableProcessBufferHeapExcess(const SScopedEnableProcessBufferHeapExcess&) = delete;
    SScopedEnableProcessBufferHeapExcess&
    operator=(const SScopedEnableProcessBufferHeapExcess&) = delete;

private:
    bool m_previous;
};

}  // namespace core
}  // namespace talvek
