/*
 * Registers the shader values a driver shares across its materials and keeps them in one growable
 * byte block. addParameter checks its arguments, has reserve make room, inserts a definition that
 * records where the values start, and moves BlockEnd past them last. The removal methods leave the
 * bytes in place and clear Packable, since the recorded offsets would not match a closed-up block.
 * Attributes are read definitions first, because values need their place in the block before they
 * can be set.
 */
#include "talvek/video/CGlobalMaterialParameterManager.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "talvek/TalvekAlloc.h"
#include "talvek/core/stringUtils.h"
#include "talvek/core/stringc.h"
#include "talvek/io/IAttributes.h"
#include "talvek/io/SAttributeReadWriteOptions.h"
#include "talvek/os/Printer.h"

namespace talvek {
namespace video {

namespace detail {
namespace globalmaterialparametermanager {

void SPropeties::onRemove(Collection& collection, unsigned short id)
{
    // The downcast holds because the collection is the base part of a manager; this hook must not
    // serve a Collection that stands alone.
    static_cast<CGlobalMaterialParameterManager&>(collection).dropParameter(id);
}

}  // namespace globalmaterialparametermanager
}  // namespace detail

namespace {

using detail::SShaderParameterTypeInspection;

constexpr unsigned short NoId = CGlobalMaterialParameterManager::Collection::InvalidId;

// The most values a definition read from attributes may have: far more than any driver-wide
// parameter holds, and few enough that a corrupt count cannot make the block huge.
constexpr int MaxArraySizeRead = 65535;

const char* const* typeNames()
{
    return getStringsInternal(static_cast<E_SHADER_PARAMETER_TYPE*>(nullptr));
}

const char* const* valueTypeNames()
{
    return getStringsInternal(static_cast<E_SHADER_PARAMETER_VALUE_TYPE*>(nullptr));
}

bool extended(const io::SAttributeReadWriteOptions* options)
{
    // Writing and reading choose their form here, so data written with the flag must be read with
    // it too; null options give the full form.
    return options && (options->flags & io::SAttributeReadWriteOptions::EXTENDED) != 0;
}

}  // namespace

CGlobalMaterialParameterManager::CGlobalMaterialParameterManager(IVideoDriver* driver)
    : Driver(driver)
{
}

CGlobalMaterialParameterManager::~CGlobalMaterialParameterManager()
{
    // The driver clears the parameters before it lets go of the manager; whatever is still held
    // goes here rather than never.
    dropParameters();
    // Comes after dropParameters, which needs the references stored in this block.
    TalvekFree(BlockStart);
}

unsigned short
CGlobalMaterialParameterManager::addParameter(const char* name, E_SHADER_PARAMETER_TYPE type,
                                              E_SHADER_PARAMETER_VALUE_TYPE valueType,
                                              unsigned int arraySize, unsigned char index)
{
    if (name == nullptr || name[0] == '\0') {
        os::Printer::log("addParameter", "invalid parameter name", ELL_ERROR);
        return NoId;
    }
    // Checked before the other arguments, so a repeated name returns its id even when the type or
    // array size passed with it is invalid.
    const unsigned short existing = getId(name);
    if (existing != NoId) {
        os::Printer::log("Global parameter exists already", name, ELL_WARNING);
        return existing;
    }
    if (type >= ESPT_COUNT) {
        os::Printer::log(name, "unknown parameter type", ELL_ERROR);
        return NoId;
    }
    // Has to come before the size lookup below, which indexes ValueTypeSize with this value.
    if (valueType >= ESPVT_COUNT) {
        os::Printer::log(name, "unknown parameter value type", ELL_ERROR);
        return NoId;
    }
    if (arraySize == 0) {
        os::Printer::log(name, "null array size", ELL_ERROR);
        return NoId;
    }
    // Offsets are 32-bit: a block never passes 4 GB.
    const unsigned long long offset = getParameterDataSize();
    // Widened before multiplying: 64-byte values with an arraySize of 0x4000000 need 0x100000000
    // bytes, which 32 bits would wrap to 0 and let through.
    const unsigned long long needed =
        static_cast<unsigned long long>(SShaderParameterTypeInspection::ValueTypeSize[valueType]) *
        arraySize;
    if (offset + needed > UINT32_MAX) {
        os::logFailure("CGlobalMaterialParameterManager::addParameter",
                       "%s needs %llu bytes behind %llu, more than a block holds", name, needed,
                       offset);
        return NoId;
    }
    // Bytes past BlockEnd are already zero, so nothing here writes starting values. With 20 bytes
    // in use and four values of 4 bytes, the offset is 20 and the block must hold 36.
    if (!reserve(offset + needed)) {
        os::logFailure("CGlobalMaterialParameterManager::addParameter", "no memory for %s", name);
        return NoId;
    }
    const unsigned short id = Collection::insert(
        name,
        SShaderParameterDef(core::SSharedString(name), type, valueType, arraySize,
                            static_cast<std::uint32_t>(offset), index),
        false);
    if (id == NoId) {
        os::logFailure("CGlobalMaterialParameterManager::addParameter", "no id or no memory for %s",
                       name);
        return NoId;
    }
    // Moved only once memory and id are both there, so a failure above leaves the used size as it
    // was.
    BlockEnd += needed;
    Packed = Packable && BlockEnd == BlockCapacityEnd;
    return id;
}

// From a capacity of 20, a need of 36 doubles once to 40; from an empty block it goes 1, 2, 4 and
// so on to 64. A growing block moves, so pointers taken from getParameterBlock before the call are
// stale after it.
bool CGlobalMaterialParameterManager::reserve(unsigned long long used)
{
    const unsigned long long capacity = getParameterBlockCapacity();
    if (used <= capacity) {
        return true;
    }
    unsigned long long grown = capacity == 0 ? 1 : capacity;
    while (grown < used) {
        grown *= 2;
    }
    if (grown > SIZE_MAX) {
        return false;
    }
    unsigned char* block = static_cast<unsigned char*>(
        TalvekAlloc(static_cast<std::size_t>(grown), memory::EMH_DEFAULT));
    if (block == nullptr) {
        return false;
    }
    const std::size_t inUse = getParameterDataSize();
    if (inUse != 0) {
        std::memcpy(block, BlockStart, inUse);
    }
    // Keeps the rule that everything past BlockEnd is zero, on which addParameter relies.
    std::memset(block + inUse, 0, static_cast<std::size_t>(grown) - inUse);
    // Freed after the copy, and only once the new block exists, so a failed allocation leaves the
    // old one in use.
    TalvekFree(BlockStart);
    BlockStart = block;
    BlockEnd = block + inUse;
    BlockCapacityEnd = block + grown;
    return true;
}

void CGlobalMaterialParameterManager::grabInternal(unsigned short id)
{
    if (getParameterDef(id) == nullptr) {
        os::logFailure("CGlobalMaterialParameterManager::grabInternal", "no parameter %u",
                       static_cast<unsigned>(id));
        return;
    }
    ++getProperties(id).UseCount;
}

void CGlobalMaterialParameterManager::dropInternal(unsigned short id)
{
    if (getParameterDef(id) == nullptr) {
        os::logFailure("CGlobalMaterialParameterManager::dropInternal", "no parameter %u",
                       static_cast<unsigned>(id));
        return;
    }
    unsigned& useCount = getProperties(id).UseCount;
    // The count must not fall below 1: isUsedElsewhere tests for exactly 1, so a 0 would read as
    // still grabbed. The test below keeps this rule in builds where assert is compiled out.
    assert(useCount > 1 && "dropInternal without a matching grabInternal");
    if (useCount > 1) {
        --useCount;
    }
}

bool CGlobalMaterialParameterManager::remove(unsigned short id)
{
    const bool removed = Collection::remove(id);
    if (removed) {
        Packable = false;
    }
    return removed;
}

unsigned short CGlobalMaterialParameterManager::removeUnused()
{
    const unsigned short removed = Collection::removeUnused();
    if (removed != 0) {
        Packable = false;
    }
    return removed;
}

unsigned short CGlobalMaterialParameterManager::removeAll()
{
    const unsigned short removed = Collection::removeAll();
    if (removed != 0) {
        Packable = false;
    }
    return removed;
}

void CGlobalMaterialParameterManager::pack()
{
    if (!Packable || Packed) {
        return;
    }
    const std::size_t used = getParameterDataSize();
    unsigned char* block = nullptr;
    // With nothing in use the block stays null and all three pointers end up null, the state
    // reserve starts from.
    if (used != 0) {
        block = static_cast<unsigned char*>(TalvekAlloc(used, memory::EMH_DEFAULT));
        if (block == nullptr) {
            os::logFailure("CGlobalMaterialParameterManager::pack", "no memory for %zu bytes",
                           used);
            return;
        }
        std::memcpy(block, BlockStart, used);
    }
    TalvekFree(BlockStart);
    BlockStart = block;
    BlockEnd = block + used;
    BlockCapacityEnd = BlockEnd;
    Packed = true;
}

void CGlobalMaterialParameterManager::setAutoPacking(bool on)
{
    // AutoPacking starts true, so passing true to a fresh manager does not pack; only a change
    // from off does.
    const bool switchedOn = on && !AutoPacking;
    AutoPacking = on;
    if (switchedOn) {
        pack();
    }
}

void CGlobalMaterialParameterManager::serializeAttributes(
    io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (extended(options)) {
        Parameters::serializeAttributes(out);
        return;
    }
    out->push("Definitions");
    out->addInt("ParameterCount", size());
    int number = 0;
    // The number counts groups and is not the id. Parameters registered as "b" (id 0) and then "a"
    // (id 1) are written a, b, and an empty manager reading them gives "a" the id 0.
    for (ConstIterator it = idBegin(); it != idEnd(); ++it, ++number) {
        const SShaderParameterDef& def = get(it->second.Id);
        out->push("Param_", number);
        out->addString("Name", def.Name.c_str());
        out->addEnum("Type", def.Type, typeNames());
        out->addEnum("ValueType", def.ValueType, valueTypeNames());
        out->addInt("ArraySize", static_cast<int>(def.ArraySize));
        out->pop();
    }
    out->pop();
    out->push("Content");
    Parameters::serializeAttributes(out);
    out->pop();
}

void CGlobalMaterialParameterManager::deserializeAttributes(io::IAttributes* in,
                                                            io::SAttributeReadWriteOptions* options)
{
    if (extended(options)) {
        Parameters::deserializeAttributes(in);
        return;
    }
    in->push("Definitions");
    int count = in->getInt("ParameterCount");
    const int groups = in->getGroupsCount();
    // A ParameterCount of 10 with 3 groups reads 3; a negative count reads none.
    if (count > groups) {
        os::logFailure("CGlobalMaterialParameterManager::deserializeAttributes",
                       "ParameterCount %d but %d definition groups", count, groups);
        count = groups;
    }
    for (int i = 0; i < count; ++i) {
        in->push("Param_", i);
        // A name that does not narrow whole is refused as an empty one is.
        core::stringc name;
        core::narrowName(in->getStringW("Name").c_str(), name);
        const int type = in->getEnum("Type", typeNames());
        const int valueType = in->getEnum("ValueType", valueTypeNames());
        const int arraySize = in->getInt("ArraySize");
        if (arraySize < 0 || arraySize > MaxArraySizeRead) {
            os::logFailure("CGlobalMaterialParameterManager::deserializeAttributes",
                           "%s: array size %d refused", name.c_str(), arraySize);
        } else {
            // A negative enum result becomes the unknown value, which addParameter logs and
            // refuses, as it does an array size of 0. The loop then goes on to the next group.
            addParameter(name.c_str(),
                         type < 0 ? ESPT_UNKNOWN : static_cast<E_SHADER_PARAMETER_TYPE>(type),
                         valueType < 0 ? ESPVT_UNKNOWN
                                       : static_cast<E_SHADER_PARAMETER_VALUE_TYPE>(valueType),
                         static_cast<unsigned>(arraySize), SShaderParameterDef::NO_SUB_ID);
        }
        in->pop();
    }
    in->pop();
    in->push("Content");
    Parameters::deserializeAttributes(in);
    in->pop();
}

}  // namespace video
}  // namespace talvek
