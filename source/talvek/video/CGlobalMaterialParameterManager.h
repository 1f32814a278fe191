// The shader parameters that belong to a whole video driver rather than to one material: the
// dynamic lights, the scene ambient light, the fog slots, and whatever else is registered or read
// from attributes. Material renderer passes bind to them by id (0x8000 | id in their binding
// tables), and the drivers read the current values when they commit a material.
//
// It is at once the id-keyed collection of the parameter definitions (lookup by name and id,
// iteration in name order; each entry carries a use count that renderers raise with
// grabInternal while they bind the parameter) and an owner of the parameter value template, whose
// typed access works on one growable block. Parameters are laid out in registration order with
// no gap; offsets never move, so a removed parameter's bytes stay in the block, which from the
// first removal on is never packed again. There are no dirty flags.
//
// The driver owns one manager (a driver built on another shares that one's). Failures are logged
// and return 0xFFFF (or the existing id for a name registered already). Renderer thread only.
#pragma once

#include "talvek/core/detail/SIDedCollection.h"
#include "talvek/video/SShaderParameterDef.h"
#include "talvek/video/detail/IMaterialParameters.h"

namespace talvek {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
}  // namespace io

namespace video {

class IVideoDriver;
class CGlobalMaterialParameterManager;

namespace detail {
namespace globalmaterialparametermanager {

struct SEmptyBase {};

struct SPropeties;

// A definition is used elsewhere while anything besides the manager holds it.
struct SValueTraits {
    static bool isUsedElsewhere(const SShaderParameterDef&, const SPropeties& properties);
};

using Collection = core::detail::SIDedCollection<SShaderParameterDef, unsigned short, true,
                                                 SPropeties, SValueTraits>;

struct SPropeties {
    // 1 while nothing has grabbed the parameter.
    unsigned UseCount = 1;

    // Before an entry goes: releases the matrices, textures and lights its values hold.
    static void onRemove(Collection& collection, unsigned short id);
};

inline bool SValueTraits::isUsedElsewhere(const SShaderParameterDef&, const SPropeties& properties)
{
    return properties.UseCount != 1;
}

}  // namespace globalmaterialparametermanager
}  // namespace detail

class CGlobalMaterialParameterManager
    : public detail::globalmaterialparametermanager::Collection,
      public detail::IMaterialParameters<CGlobalMaterialParameterManager,
                                         detail::globalmaterialparametermanager::SEmptyBase> {
public:
    using Collection = detail::globalmaterialparametermanager::Collection;
    using Parameters =
        detail::IMaterialParameters<CGlobalMaterialParameterManager,
                                    detail::globalmaterialparametermanager::SEmptyBase>;

    // The driver is not referenced; it must outlive the manager.
    explicit CGlobalMaterialParameterManager(IVideoDriver* driver);
    // Releases what the values still hold and frees the block.
    ~CGlobalMaterialParameterManager();
    CGlobalMaterialParameterManager(const CGlobalMaterialParameterManager&) = delete;
    CGlobalMaterialParameterManager& operator=(const CGlobalMaterialParameterManager&) = delete;

    // Registers a parameter of arraySize values, zeroed, behind the ones before it; `index` is
    // the definition's sub-ID (a dynamic light's number, else 255). Returns its id (the lowest
    // free one), the existing id for a name registered already (logged as a warning, nothing
    // changed), or 0xFFFF, logged, for a null or empty name, a parameter or value type outside
    // the tables (255 stands for unknown), an array size of 0, a block that would pass 4 GB, or
    // no memory.
    unsigned short addParameter(const char* name, E_SHADER_PARAMETER_TYPE type,
                                E_SHADER_PARAMETER_VALUE_TYPE valueType, unsigned int arraySize,
                                unsigned char index);

    // Owner contract of the value template: null for an id past the entries or a free one.
    const SShaderParameterDef* getParameterDef(unsigned short id) const
    {
        const SShaderParameterDef& def = get(id);
        return def.Name.empty() ? nullptr : &def;
    }
    unsigned char* getParameterBlock() { return BlockStart; }
    const unsigned char* getParameterBlock() const { return BlockStart; }
    unsigned short getParameterIdEnd() const { return static_cast<unsigned short>(getMaxID() + 1); }
    void setDirty() {}

    IVideoDriver* getDriver() const { return Driver; }

    // Bytes of the block in use, and allocated.
    unsigned getParameterDataSize() const { return static_cast<unsigned>(BlockEnd - BlockStart); }
    unsigned getParameterBlockCapacity() const
    {
        return static_cast<unsigned>(BlockCapacityEnd - BlockStart);
    }
    // The allocated size equals the used size.
    bool isPacked() const { return Packed; }

    // Raise and lower a parameter's use count; an id without a parameter is logged.
    void grabInternal(unsigned short id);
    void dropInternal(unsigned short id);

    // Remove parameters nothing has grabbed (the collection's rule without force), releasing
    // what their values hold; their bytes stay where they are.
    bool remove(unsigned short id);
    unsigned short removeUnused();
    unsigned short removeAll();

    // Shrinks the block to its used size, unless a parameter was ever removed or it is packed.
    void pack();
    // Switching it from off to on packs.
    void setAutoPacking(bool on);

    // Releases what every parameter's values hold (matrices, textures, lights).
    void clearParameters() { dropParameters(); }

    // With the extended option only the values, as the value template writes them. Otherwise a
    // group "Definitions" with "ParameterCount" and, in name order, groups "Param_0", "Param_1",
    // ... of "Name", "Type", "ValueType" and "ArraySize", then a group "Content" of the values.
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options = nullptr) const;
    // The same form back: each definition through addParameter (sub-ID 255; a name registered
    // already keeps its definition), then the values. At most as many definitions are read as
    // "Definitions" has groups; one whose array size is negative or above 65535 is refused,
    // logged, and one whose name does not narrow whole (core::narrowName) is refused as an empty
    // name is.
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options = nullptr);

private:
    // Registering goes through addParameter only.
    using Collection::insert;
    using Collection::rename;

    // Makes room for `used` bytes, doubling the allocation from 1; false when out of memory.
    bool reserve(unsigned long long used);

    IVideoDriver* Driver;
    unsigned char* BlockStart = nullptr;
    unsigned char* BlockEnd = nullptr;
    unsigned char* BlockCapacityEnd = nullptr;
    bool Packable = true;
    bool Packed = true;
    bool AutoPacking = true;
};

}  // namespace video
}  // namespace talvek
