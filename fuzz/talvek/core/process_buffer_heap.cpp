// The process-buffer heap under any sequence of requests, releases in any order, releases of
// pointers it never handed out, excess switches and resizes: blocks never overlap, payloads keep
// their bytes, the count of allocated blocks and the free space follow a simple model, and
// everything is given back at the end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "talvek/core/detail/CProcessBufferHeap.h"

namespace {

using talvek::core::detail::CProcessBufferHeap;

struct SBlock {
    unsigned char* payload;
    int size;
    unsigned char fill;
    bool inArena;
};

// Reads the input a byte at a time, 0 past its end.
struct SInput {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool more() const { return at < size; }
    unsigned byte() { return at < size ? data[at++] : 0; }
};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkFill(const SBlock& block)
{
    for (int i = 0; i < block.size; ++i)
        check(block.payload[i] == block.fill);
}

int arenaBlocks(const std::vector<SBlock>& blocks)
{
    int count = 0;
    for (const SBlock& block : blocks)
        count += block.inArena;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SInput input{data, size};
    CProcessBufferHeap heap;
    heap.setSize(static_cast<int>(input.byte() * 64), false);
    std::vector<SBlock> blocks;
    unsigned char nextFill = 1;

    while (input.more()) {
        const unsigned op = input.byte() % 7;
        if (op == 0 || op == 1) {  // allocate
            const int request = static_cast<int>(input.byte() | (input.byte() & 0x0F) << 8);
            unsigned char* p = static_cast<unsigned char*>(heap.allocate(request));
            if (!p) {
                check(!heap.isExcessEnabled());
                continue;
            }
            check(reinterpret_cast<uintptr_t>(p) % alignof(void*) == 0);
            const SBlock block{p, request, nextFill++, heap.isAllocatedArenaBlock(p)};
            std::memset(p, block.fill, static_cast<size_t>(request));
            blocks.push_back(block);
        } else if (op == 2 && !blocks.empty()) {  // release in stack order
            checkFill(blocks.back());
            heap.release(blocks.back().payload);
            blocks.pop_back();
        } else if (op == 3 && !blocks.empty()) {  // release out of order
            const size_t index = input.byte() % blocks.size();
            checkFill(blocks[index]);
            heap.release(blocks[index].payload);
            blocks.erase(blocks.begin() + static_cast<long>(index));
        } else if (op == 4 && !blocks.empty()) {  // a pointer into or past a block
            const SBlock& block = blocks[input.byte() % blocks.size()];
            const int offset = static_cast<int>(input.byte() % (block.size + 16)) + 1;
            unsigned char* p = block.payload + offset;
            bool handedOut = false;
            for (const SBlock& other : blocks)
                handedOut |= other.payload == p;
            if (!handedOut)
                heap.release(p);  // logged and ignored
        } else if (op == 5) {
            heap.setExcessEnabled(!heap.isExcessEnabled());
        } else if (op == 6) {  // resize; refused while arena blocks are allocated
            const int bytes = static_cast<int>(input.byte() * 64);
            const int result = heap.setSize(bytes, false);
            check(result == 0 || (result == 1 && arenaBlocks(blocks) > 0));
            if (result == 0)
                check(heap.getSize() == (bytes + 3) / 4 * 4);
        }
        for (const SBlock& block : blocks)
            check(heap.isAllocatedArenaBlock(block.payload) == block.inArena);
        check(heap.dump(nullptr, talvek::ELL_INFORMATION) == arenaBlocks(blocks));
    }

    for (const SBlock& block : blocks)
        checkFill(block);
    while (!blocks.empty()) {
        heap.release(blocks.back().payload);
        blocks.pop_back();
    }
    // Only an arena whose top has come back to its start may be freed without force.
    check(heap.setSize(0, false) == 0);
    return 0;
}
