// The records behind SSharedString and the elements of the shared string heap, a process-wide set
// that holds one record per distinct text while the engine runs (from the first talvek::init()
// to the last talvek::exit()). Renderer thread only.
#pragma once

#include <cstdint>

namespace talvek {
namespace core {
namespace detail {

struct SSharedStringHeapEntry {
    // A 32-bit reference count followed by the zero-terminated text, in one block of
    // max(length + 5, 8) bytes. A new record has count 0; SSharedString keeps the count.
    struct SData {
        std::int32_t ReferenceCount;

        const char* text() const { return reinterpret_cast<const char*>(this + 1); }
        char* text() { return reinterpret_cast<char*>(this + 1); }

        // The record of the text, made when absent and create is true. Null for a null or empty
        // text, when the text is absent and create is false, and when there is no heap (logged
        // when create is true) or no memory.
        static SData* get(const char* text, bool create);
        // Takes the record out of the heap and frees it. A record the heap no longer holds (it
        // outlived the heap) is only freed.
        static void release(SData* data);
    };

    // A stored element.
    explicit SSharedStringHeapEntry(SData* data) : Data(data) {}
    // A lookup key: the caller's text, not copied.
    explicit SSharedStringHeapEntry(const char* lookupText) : LookupText(lookupText) {}

    bool isLookupKey() const { return Data == nullptr; }
    const char* getText() const { return Data ? Data->text() : LookupText; }

    // Turns a lookup key just inserted into a stored element: a new record (count 0) holding a
    // copy of the text. False when the record could not be allocated (the entry is unchanged).
    bool commit() const;

    // Mutable because set elements are const; commit changes neither hash nor equality.
    mutable SData* Data = nullptr;
    mutable const char* LookupText = nullptr;
};

// Registers the heap's init step once; the heap's module calls it from its static initialiser.
void registerSharedStringHeapInit();

}  // namespace detail
}  // namespace core
}  // namespace talvek
