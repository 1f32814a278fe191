/*
 * Keeps one record per distinct non-empty text in a hash set that exists between the init step's
 * start and stop calls. SData::get() searches with a key that borrows the caller's pointer; when
 * creating, it inserts that key and commit() turns it in place into a stored element.
 * SData::release() finds the element again through its record, erases it and frees the memory.
 * Elements hold plain pointers, so erasing one, or deleting the whole heap, leaves the records
 * themselves allocated.
 */
#include "talvek/core/detail/SSharedStringHeapEntry.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <boost/unordered_set.hpp>

#include "talvek/InitSteps.h"
#include "talvek/TalvekAlloc.h"
#include "talvek/core/SAllocator.h"
#include "talvek/os/Printer.h"

namespace talvek {
namespace core {
namespace detail {

namespace {

using Entry = SSharedStringHeapEntry;

class CSharedStringHeap {
public:
    struct SHash {
        // Boost's range hash over the bytes, each taken as signed.
        std::size_t operator()(const Entry& entry) const
        {
            std::size_t h = 0;
            for (const char* c = entry.getText(); *c; ++c)
                h ^= static_cast<std::size_t>(static_cast<signed char>(*c)) + 0x9E3779B9u +
                     (h << 6) + (h >> 2);
            return h;
        }
    };

    struct SEqual {
        // A lookup key matches the element of the same text; two stored elements are equal only
        // when they are the same record.
        bool operator()(const Entry& a, const Entry& b) const
        {
            if (a.isLookupKey() || b.isLookupKey())
                return std::strcmp(a.getText(), b.getText()) == 0;
            return a.Data == b.Data;
        }
    };

    using Set = boost::unordered_set<Entry, SHash, SEqual, SAllocator<Entry>>;

    CSharedStringHeap() { Strings.max_load_factor(1.0f); }

    Set Strings;
};

// Exists between the init step's start and stop.
CSharedStringHeap* Heap = nullptr;

void initSharedStringHeap(bool start)
{
    if (start) {
        if (!Heap)
            Heap = new (memory::EMH_DEFAULT) CSharedStringHeap;
        return;
    }
    if (!Heap)
        return;
    // Records still referenced stay with their strings, which free them when they die.
    if (!Heap->Strings.empty())
        os::Printer::log("Shared string objects not properly cleaned up", ELL_ERROR);
    delete Heap;
    // Null lets a later start build a fresh heap and makes release() skip the lookup for records
    // that outlived this one.
    Heap = nullptr;
}

const bool SharedStringHeapRegistered = (registerSharedStringHeapInit(), true);

}  // namespace

bool SSharedStringHeapEntry::commit() const
{
    const std::size_t length = std::strlen(LookupText);
    // The text "ab" needs 4 + 2 + 1 = 7 bytes and gets 8; "abcd" needs 9 and gets 9.
    const std::size_t bytes = std::max<std::size_t>(sizeof(SData) + length + 1, 8);
    SData* data = static_cast<SData*>(TalvekAlloc(bytes, memory::EMH_DEFAULT));
    if (!data)
        return false;
    data->ReferenceCount = 0;
    std::memcpy(data->text(), LookupText, length + 1);
    Data = data;
    LookupText = nullptr;
    return true;
}

SSharedStringHeapEntry::SData* SSharedStringHeapEntry::SData::get(const char* text, bool create)
{
    if (!text || !*text)
        return nullptr;
    if (!Heap) {
        if (create)
            os::Printer::log("SSharedString: no shared string heap (talvek::init not called)", text,
                             ELL_ERROR);
        return nullptr;
    }
    const Entry key(text);
    if (!create) {
        const auto found = Heap->Strings.find(key);
        return found == Heap->Strings.end() ? nullptr : found->Data;
    }
    const auto inserted = Heap->Strings.insert(key);
    // A new element still points at the caller's text, so it must either get its own copy or leave
    // the set before this returns.
    if (inserted.second && !inserted.first->commit()) {
        Heap->Strings.erase(inserted.first);
        os::Printer::log("SSharedString: out of memory for", text, ELL_ERROR);
        return nullptr;
    }
    return inserted.first->Data;
}

void SSharedStringHeapEntry::SData::release(SData* data)
{
    if (!data)
        return;
    if (Heap) {
        // Stored elements compare by record, so releasing one left from an earlier heap does not
        // remove a newer one with the same text. Hashing reads the text, so the lookup must
        // precede the free.
        const auto found = Heap->Strings.find(Entry(data));
        if (found != Heap->Strings.end())
            Heap->Strings.erase(found);
    }
    TalvekFree(data);
}

void registerSharedStringHeapInit()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    registerInitStep(&initSharedStringHeap);
}

}  // namespace detail
}  // namespace core
}  // namespace talvek
