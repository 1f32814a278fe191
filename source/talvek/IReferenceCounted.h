// Base of every shared engine object: a plain (not atomic) reference count. The creator holds the
// first reference; containers and members hold further ones through boost::intrusive_ptr, whose
// add-ref and release are grab and drop. Renderer thread only.
#pragma once

#include <cassert>

namespace talvek {

class IReferenceCounted {
public:
    // Most objects start at 1 and belong to their creator.
    IReferenceCounted() = default;
    // A copy is a new object with its own single reference; assignment keeps the count.
    IReferenceCounted(const IReferenceCounted&) {}
    IReferenceCounted& operator=(const IReferenceCounted&) { return *this; }
    virtual ~IReferenceCounted() = default;

    void grab() const { ++m_referenceCount; }

    // Returns true when this call deleted the object (onDelete runs first).
    bool drop() const
    {
        assert(m_referenceCount > 0 && "drop() on an object without references");
        if (--m_referenceCount != 0)
            return false;
        IReferenceCounted* self = const_cast<IReferenceCounted*>(this);
        self->onDelete();
        delete self;
        return true;
    }

    int getReferenceCount() const { return m_referenceCount; }

protected:
    // Classes whose objects are always handed out in an intrusive pointer start at 0, so that
    // the first pointer takes them to 1.
    explicit IReferenceCounted(int initialCount) : m_referenceCount(initialCount) {}

    // Releases resources just before deletion.
    virtual void onDelete() {}

private:
    mutable int m_referenceCount = 1;
};

inline void intrusive_ptr_add_ref(const IReferenceCounted* object)
{
    object->grab();
}

inline void intrusive_ptr_release(const IReferenceCounted* object)
{
    object->drop();
}

}  // namespace talvek
