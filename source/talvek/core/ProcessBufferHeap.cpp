/*
 * Routes the process-buffer functions to one heap object shared by the whole process. An init step
 * gives the arena its default size at start and takes it back to 0 at stop. Blocks still allocated
 * then are logged before the arena is freed by force, and the heap's destructor makes the same
 * check at process end.
 */
#include "talvek/core/ProcessBufferHeap.h"

#include "talvek/InitSteps.h"
#include "talvek/core/detail/CProcessBufferHeap.h"
#include "talvek/os/Printer.h"

namespace talvek {
namespace core {

namespace {

constexpr int kDefaultHeapSize = 0x10000;

// The engine's heap. Constant-initialised, so that it works from any static initialiser; when the
// process ends it reports blocks still allocated before it frees the arena.
class CEngineProcessBufferHeap : public detail::CProcessBufferHeap {
public:
    constexpr CEngineProcessBufferHeap() = default;
    ~CEngineProcessBufferHeap()
    {
        // The unforced call tells whether blocks remain; the dump has to come before the forced
        // one, while they can still be listed.
        if (setSize(0, false) == ESSR_BLOCKS_ALLOCATED) {
            os::Printer::log("Destroying process buffer heap with allocated blocks:", ELL_ERROR);
            dump(os::Printer::Logger, ELL_ERROR);
            setSize(0, true);
        }
    }
};

CEngineProcessBufferHeap ProcessBufferHeap;

// Exists for its initialiser, which registers the step during static initialisation.
const int ProcessBufferHeapStep = registerInitStep(&processBufferHeapInit);

}  // namespace

void* allocProcessBuffer(int size)
{
    return ProcessBufferHeap.allocate(size);
}

void releaseProcessBuffer(void* p)
{
    ProcessBufferHeap.release(p);
}

int setProcessBufferHeapSize(int bytes)
{
    // Never forces: a shrink to 0 with blocks allocated returns ESSR_BLOCKS_ALLOCATED, which
    // processBufferHeapInit tests.
    return ProcessBufferHeap.setSize(bytes, false);
}

int getProcessBufferHeapSize()
{
    return ProcessBufferHeap.getSize();
}

int getProcessBufferHeapAvailableMemory()
{
    return ProcessBufferHeap.getAvailableMemory();
}

bool isProcessBufferHeapExcessEnabled()
{
    return ProcessBufferHeap.isExcessEnabled();
}

void setProcessBufferHeapExcessEnabled(bool enabled)
{
    ProcessBufferHeap.setExcessEnabled(enabled);
}

int dumpProcessBufferAllocations(ILogger* logger, ELOG_LEVEL level)
{
    return ProcessBufferHeap.dump(logger, level);
}

void processBufferHeapInit(bool start)
{
    if (start) {
        setProcessBufferHeapSize(kDefaultHeapSize);
        return;
    }
    if (setProcessBufferHeapSize(0) == detail::CProcessBufferHeap::ESSR_BLOCKS_ALLOCATED) {
        os::Printer::log(
            "Freeing process buffer heap would fail due to the following allocated blocks:",
            ELL_ERROR);
        dumpProcessBufferAllocations(os::Printer::Logger, ELL_ERROR);
        os::Printer::log("Freeing anyways (at Talvek exit)", ELL_ERROR);
        // Called on the object itself, since setProcessBufferHeapSize cannot force.
        ProcessBufferHeap.setSize(0, true);
    }
}

}  // namespace core
}  // namespace talvek
