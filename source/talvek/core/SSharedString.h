// An interned text: equal texts share one record of the shared string heap, so comparing two
// shared strings is comparing two pointers. Cheap to copy (a count increment). Every shared string
// must be gone before the last talvek::exit(); one that outlives it is reported then and keeps
// its record until it dies. Renderer thread only.
#pragma once

#include <cstring>

#include "talvek/core/detail/SSharedStringHeapEntry.h"

namespace talvek {
namespace core {

class SSharedString {
public:
    using SData = detail::SSharedStringHeapEntry::SData;

    SSharedString() = default;
    // Interns the text; null or "" give the empty string.
    explicit SSharedString(const char* text) : m_data(SData::get(text, true)) { grab(); }
    SSharedString(const SSharedString& other) : m_data(other.m_data) { grab(); }
    SSharedString(SSharedString&& other) noexcept : m_data(other.m_data) { other.m_data = nullptr; }
    ~SSharedString() { drop(); }

    SSharedString& operator=(const SSharedString& other)
    {
        if (other.m_data != m_data) {
            drop();
            m_data = other.m_data;
            grab();
        }
        return *this;
    }
    SSharedString& operator=(SSharedString&& other) noexcept
    {
        if (&other != this) {
            drop();
            m_data = other.m_data;
            other.m_data = nullptr;
        }
        return *this;
    }
    SSharedString& operator=(const char* text) { return *this = SSharedString(text); }

    // The text, or null for the empty string.
    const char* c_str() const { return m_data ? m_data->text() : nullptr; }
    bool empty() const { return m_data == nullptr; }
    const SData* getData() const { return m_data; }

    bool operator==(const SSharedString& other) const { return m_data == other.m_data; }
    bool operator!=(const SSharedString& other) const { return m_data != other.m_data; }
    // The order of maps keyed by shared strings: by text.
    bool operator<(const SSharedString& other) const
    {
        return std::strcmp(m_data ? m_data->text() : "", other.m_data ? other.m_data->text() : "") <
               0;
    }

private:
    void grab()
    {
        if (m_data)
            ++m_data->ReferenceCount;
    }
    void drop()
    {
        if (m_data && --m_data->ReferenceCount == 0)
            SData::release(m_data);
        m_data = nullptr;
    }

    SData* m_data = nullptr;
};

}  // namespace core
}  // namespace talvek
