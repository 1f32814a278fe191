// A reference count without a virtual table, for small value-like shared objects (lights). T
// derives from ISharedObject<T>; the count is the object's first member and starts at 0, so the
// first intrusive pointer takes the first reference. The last drop destroys the object as T and
// frees it. Not atomic: renderer thread only.
#pragma once

#include <cassert>
#include <cstdint>

namespace talvek {

template <typename T> class ISharedObject {
public:
    void grab() const { ++m_referenceCount; }

    // True when this call deleted the object.
    bool drop() const
    {
        assert(m_referenceCount > 0 && "drop() on an object without references");
        if (--m_referenceCount != 0)
            return false;
        delete static_cast<const T*>(this);
        return true;
    }

    std::int32_t getReferenceCount() const { return m_referenceCount; }

protected:
    ISharedObject() = default;
    // A copy is a new object without references; assignment keeps the count.
    ISharedObject(const ISharedObject&) {}
    ISharedObject& operator=(const ISharedObject&) { return *this; }
    ~ISharedObject() = default;

private:
    mutable std::int32_t m_referenceCount = 0;
};

template <typename T> void intrusive_ptr_add_ref(const ISharedObject<T>* object)
{
    object->grab();
}

template <typename T> void intrusive_ptr_release(const ISharedObject<T>* object)
{
    object->drop();
}

}  // namespace talvek
