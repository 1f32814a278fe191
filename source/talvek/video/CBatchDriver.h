// The batching code's driver: a null driver built on a real driver (sharing its managers and
// default light) with run-time batching on and the parent's feature bits 0 to 22. Reference
// counted (one reference for the creator). Renderer thread only.
#pragma once

#include "talvek/video/CNullDriver.h"

namespace talvek {
namespace video {

class CBatchDriver : public CNullDriver {
public:
    static constexpr std::uint32_t INHERITED_FEATURE_BITS = (1u << 23) - 1;

    explicit CBatchDriver(IVideoDriver* parent) : CNullDriver(parent)
    {
        m_options |= EDO_BATCHING;
        m_featureBits = parent->getFeatureBits() & INHERITED_FEATURE_BITS;
    }
};

}  // namespace video
}  // namespace talvek
