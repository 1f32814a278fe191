// A zero-terminated copy of some text in a block of the engine's allocation hooks, movable and
// freed with its owner; allocation failures are reported. Not thread-safe.
#pragma once

#include <cstddef>
#include <utility>

#include "core/SonvelAlloc.h"

namespace sonvel {

class Text {
public:
    Text() = default;
    ~Text() { SonvelFree(m_text); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    Text(Text&& other) noexcept
    {
        std::swap(m_text, other.m_text);
        std::swap(m_length, other.m_length);
    }
    Text& operator=(Text&& other) noexcept
    {
        std::swap(m_text, other.m_text);
        std::swap(m_length, other.m_length);
        return *this;
    }

    // Copies `length` bytes (or up to the terminator when length is npos); false when out of
    // memory (the text is then empty).
    bool Set(const char* text, size_t length = npos);
    // Appends; false when out of memory (the text is then unchanged).
    bool Append(const char* text, size_t length = npos);

    // Never null.
    const char* Get() const { return m_text ? m_text : ""; }
    char* Data() { return m_text; }
    size_t Length() const { return m_length; }
    bool Empty() const { return m_length == 0; }

    static constexpr size_t npos = static_cast<size_t>(-1);

private:
    char* m_text = nullptr;
    size_t m_length = 0;
};

}  // namespace sonvel
