// The reference fields of records read in place in a loaded resource file: a reference to one
// record (Ref), to an array of records with its count (vector) and to a length-prefixed string
// (String). Each is 4 bytes, as the file lays it out.
//
// Relocation leaves in every reference the 32-bit form below instead of an address (an address
// may not fit in 4 bytes), and every access resolves it against the blocks of the file that holds
// the field, bounded: a record, array or string that would not fit in the block it starts in, is
// misaligned for its type or lies in a released tail gives null. The file holding a field is found
// from the field's own address, so records can be walked as plain structures.
//
// Resolved form: 0 is null. Bits 30-31 = 0: bits 0-29 are a file position in the same file.
// Bits 30-31 = 2 or 3: bits 0-29 are a file position in the file this one linked in registration
// slot 0 or 1 when it was loaded (its main data only). Bits 30-31 = 1 is never written. No
// reference reaches a header.
//
// Renderer thread only, like the files themselves.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvek {
namespace res {

namespace detail {

// The address of `size` bytes at `value` for the file holding `field`; null when there is none.
const void* resolve(const void* field, std::uint32_t value, std::uint64_t size,
                    std::size_t alignment);
// The characters of the string whose first character `value` addresses, with its length; null
// when the string is not wholly in one block or not terminated where its length says.
const char* resolveString(const void* field, std::uint32_t value, std::uint32_t* length);

}  // namespace detail

template <typename T> struct Ref {
    std::uint32_t Value;

    bool isNull() const { return Value == 0; }
    const T* get() const
    {
        return static_cast<const T*>(detail::resolve(this, Value, sizeof(T), alignof(T)));
    }
    // The first of `count` consecutive records; null unless all of them fit.
    const T* get(std::uint32_t count) const
    {
        return static_cast<const T*>(
            detail::resolve(this, Value, std::uint64_t{count} * sizeof(T), alignof(T)));
    }
    // The same field read as a reference to another type (a field whose record type depends on
    // another field).
    template <typename U> const Ref<U>& as() const
    {
        return *reinterpret_cast<const Ref<U>*>(this);
    }
    // The value to store in a field of the same file to reference record `index` of the array
    // this one starts (a copy resolves nothing: references resolve where they lie); null when
    // this one is null or the position would leave its 30 bits.
    Ref element(std::uint32_t index) const
    {
        const std::uint64_t position = (Value & POSITION_MASK) + std::uint64_t{index} * sizeof(T);
        if (Value == 0 || position > POSITION_MASK)
            return Ref{0};
        return Ref{(Value & ~POSITION_MASK) | static_cast<std::uint32_t>(position)};
    }

    static constexpr std::uint32_t POSITION_MASK = 0x3FFFFFFFu;
};

// {count, reference}: `count` consecutive records.
template <typename T> struct vector {
    std::uint32_t Count;
    Ref<T> Data;

    // The records, or null when they do not all fit in their block (an empty array too).
    const T* data() const { return Count == 0 ? nullptr : Data.get(Count); }
    // The count when the records are there, else 0.
    std::uint32_t size() const { return data() ? Count : 0; }
    bool empty() const { return size() == 0; }
    // Null outside the array.
    const T* operator[](std::uint32_t index) const
    {
        const T* records = data();
        return records && index < Count ? records + index : nullptr;
    }
    const T* begin() const { return data(); }
    const T* end() const
    {
        const T* records = data();
        return records ? records + Count : nullptr;
    }
};

struct String {
    Ref<char> Chars;

    // Null for a null or broken string.
    const char* c_str() const { return detail::resolveString(this, Chars.Value, nullptr); }
    // 0 for a null or broken string.
    std::uint32_t length() const
    {
        std::uint32_t length = 0;
        return detail::resolveString(this, Chars.Value, &length) ? length : 0;
    }
};

static_assert(sizeof(Ref<int>) == 4 && sizeof(vector<int>) == 8 && sizeof(String) == 4,
              "file records keep their layout");

}  // namespace res
}  // namespace talvek
