// An object that exchanges its settings with an attribute set: scene nodes, animators, particle
// emitters and affectors, the scene manager. The count is a virtual base, so that classes
// deriving from this and from other reference-counted interfaces share one count.
#pragma once

#include "talvek/IReferenceCounted.h"

namespace talvek {
namespace io {

class IAttributes;
struct SAttributeReadWriteOptions;

class IAttributeExchangingObject : public virtual IReferenceCounted {
public:
    // Writes the object's settings into the current group of out. Options may be null.
    virtual void serializeAttributes(IAttributes* out, SAttributeReadWriteOptions* options) const
    {
        (void)out;
        (void)options;
    }
    // Reads them back from the current group of in. Options may be null.
    virtual void deserializeAttributes(IAttributes* in, SAttributeReadWriteOptions* options)
    {
        (void)in;
        (void)options;
    }
    ~IAttributeExchangingObject() override = default;
};

}  // namespace io
}  // namespace talvek
