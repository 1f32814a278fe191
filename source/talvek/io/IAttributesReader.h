// Fills an attribute set from some stored form. Not reference counted: readers are small
// objects made on the stack for one read.
#pragma once

namespace talvek {
namespace io {

class IAttributes;

class IAttributesReader {
public:
    virtual ~IAttributesReader() = default;
    virtual bool read(IAttributes* set) = 0;
};

}  // namespace io
}  // namespace talvek
