// Stores an attribute set in some form. Not reference counted: writers are small objects made
// on the stack for one write.
#pragma once

namespace talvek {
namespace io {

class IAttributes;

class IAttributesWriter {
public:
    virtual ~IAttributesWriter() = default;
    virtual bool write(IAttributes* set) = 0;
};

}  // namespace io
}  // namespace talvek
