// A buffer that lives in client memory only, as the null driver's do: no driver-side object ever
// exists, so every mapping hands out the client copy. For tests of the code over buffers and of
// drivers' doubles.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/video/IBuffer.h"

namespace testsupport {

class CClientBuffer : public talvek::video::IBuffer {
public:
    CClientBuffer(talvek::video::E_BUFFER_TYPE type, talvek::video::E_BUFFER_USAGE usage,
                  unsigned size, void* data, bool takeOwnership)
        : IBuffer(type, usage, size, data, takeOwnership)
    {
    }

    void bindImpl(bool) override {}
    void unbindImpl() override {}
    void* mapImpl(unsigned) const override { return nullptr; }
    void unmapImpl() const override {}
    void* getMappedPtr() const override { return nullptr; }
    boost::intrusive_ptr<IBuffer> cloneImpl() const override
    {
        return boost::intrusive_ptr<IBuffer>(
            new CClientBuffer(getType(), getUsage(), m_size, m_data, false), false);
    }
};

inline boost::intrusive_ptr<talvek::video::IBuffer>
makeClientBuffer(talvek::video::E_BUFFER_TYPE type, talvek::video::E_BUFFER_USAGE usage,
                 unsigned size, void* data, bool takeOwnership)
{
    return boost::intrusive_ptr<talvek::video::IBuffer>(
        new CClientBuffer(type, usage, size, data, takeOwnership), false);
}

}  // namespace testsupport
