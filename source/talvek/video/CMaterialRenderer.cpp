/*
 * Builds a material renderer as one memory block: the object itself, then its techniques,
 * parameter definitions, default values, passes, binding entries and name. allocate checks the
 * input, SLayout works out where each part starts, and the constructor copies the caller's arrays
 * into those places and points its members there. Passes share one binding array, whose entries
 * name a parameter of this renderer, a global parameter or nothing. Shaders and global parameters
 * are held from construction until the destructor gives them back. The lookups scan the arrays in
 * order, and the attribute functions write and read defaults and passes under the same group
 * names.
 */
#include "talvek/video/CMaterialRenderer.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "talvek/TalvekAlloc.h"
#include "talvek/io/IAttributes.h"
#include "talvek/os/Printer.h"
#include "talvek/video/CGlobalMaterialParameterManager.h"
#include "talvek/video/IShader.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace video {

namespace {

// Rounds up by integer division, so the alignment need not be a power of two but must not be zero:
// alignUp(13, 8) is 20 / 8 * 8 = 16, and 16 stays 16.
constexpr std::size_t alignUp(std::size_t offset, std::size_t alignment)
{
    return (offset + alignment - 1) / alignment * alignment;
}

// UNBOUND has to be excluded by name because it also lies at or above GLOBAL_BINDING; without that
// test an empty slot would be counted as a use of a global parameter.
bool isGlobalEntry(std::uint16_t entry)
{
    return entry >= CMaterialRenderer::GLOBAL_BINDING && entry != CMaterialRenderer::UNBOUND;
}

// Calls f with every pass while the set's current group is that pass's: "Techniques", then the
// technique's name, then "Pass <number>".
template <class F>
void forEachPassGroup(STechnique* techniques, std::uint8_t count, io::IAttributes* set, F&& f)
{
    // Each push is matched by a pop, so the set ends in the group it started in. Saving and
    // loading both go through this walk, which keeps their group paths identical; f must leave the
    // current group as it found it.
    set->push("Techniques");
    for (std::uint8_t t = 0; t < count; ++t) {
        STechnique& technique = techniques[t];
        set->push(technique.Name.empty() ? "" : technique.Name.c_str());
        for (unsigned p = 0; p < technique.PassCount; ++p) {
            // Sixteen characters hold the longest possible result: "Pass " takes 5, a 32-bit
            // number at most 10 digits, and the terminator 1.
            char group[16];
            std::snprintf(group, sizeof(group), "Pass %u", p);
            set->push(group);
            f(technique.Passes[p]);
            set->pop();
        }
        set->pop();
    }
    set->pop();
}

// A pass has one binding entry for each parameter of its shader's two stages, stage 0 and stage 1
// added together. A pass without a shader has none.
unsigned passEntryCount(const SRenderPass& pass)
{
    return pass.Shader
               ? unsigned(pass.Shader->getParameterCount(0)) + pass.Shader->getParameterCount(1)
               : 0u;
}

}  // namespace

// Offsets in bytes from the start of the renderer object. allocate takes the block size from here
// and the constructor places its arrays by the same values, so a new part of the block must be
// added in both compute and the constructor.
struct CMaterialRenderer::SLayout {
    std::size_t techniques;
    std::size_t definitions;
    std::size_t defaults;
    std::size_t passes;
    std::size_t bindings;
    std::size_t name;
    std::size_t size;
    unsigned passCount;

    // False when the block would not fit the address space.
    bool compute(std::size_t techniqueCount, unsigned totalPasses, std::size_t parameterCount,
                 std::uint32_t dataSize, std::uint16_t bindingCount, std::size_t nameLength)
    {
        passCount = totalPasses;
        // The running offset is 64 bits wide even where size_t is 32, so that a large data size
        // shows up in the limit checks instead of wrapping to a small block.
        unsigned long long offset = alignUp(sizeof(CMaterialRenderer), alignof(STechnique));
        techniques = static_cast<std::size_t>(offset);
        offset += techniqueCount * sizeof(STechnique);
        offset = alignUp(static_cast<std::size_t>(offset), alignof(SShaderParameterDef));
        definitions = static_cast<std::size_t>(offset);
        offset += parameterCount * sizeof(SShaderParameterDef);
        defaults = static_cast<std::size_t>(offset);
        offset += dataSize;
        // This check must come before the offset is narrowed to size_t for the next alignment; a
        // value cut short there would pass the later check.
        if (offset > SIZE_MAX / 2)
            return false;
        // The defaults may end anywhere; the passes hold pointers.
        offset = alignUp(static_cast<std::size_t>(offset), alignof(SRenderPass));
        passes = static_cast<std::size_t>(offset);
        offset += 1ull * totalPasses * sizeof(SRenderPass);
        // No alignment step is needed: the passes end on a multiple of their own alignment, which
        // is enough for 16-bit entries. Three entries then take (3 + 1) / 2 * 4 = 8 bytes, the
        // fourth slot being padding that is not read.
        bindings = static_cast<std::size_t>(offset);
        // The entries' total is rounded up to an even count so that the name starts 4-aligned.
        offset += (bindingCount + 1u) / 2u * 4u;
        name = static_cast<std::size_t>(offset);
        offset += nameLength + 1;
        if (offset > SIZE_MAX / 2)
            return false;
        size = static_cast<std::size_t>(offset);
        return true;
    }
};

boost::intrusive_ptr<CMaterialRenderer>
CMaterialRenderer::allocate(IVideoDriver* driver, std::uint16_t id, const char* name,
                            const detail::material_renderer_manager::STechniqueList& techniques,
                            std::uint16_t parameterCount,
                            const SShaderParameterDef* const* definitions, std::uint32_t dataSize,
                            std::uint16_t bindingCount, const std::uint16_t* bindings)
{
    // The constructor stores the technique count in 8 bits and the loops over techniques use 8-bit
    // indices, so a count of 256 would be stored as 0.
    if (techniques.size() > MAX_TECHNIQUES) {
        os::logFailure("CMaterialRenderer::allocate", "more than 255 techniques: %s", name);
        return nullptr;
    }
    const char* text = name ? name : "";
    // Materials read every technique's first pass from the start.
    if (techniques.empty()) {
        os::logFailure("CMaterialRenderer::allocate", "no technique: %s", text);
        return nullptr;
    }
    unsigned totalPasses = 0;
    for (const STechnique& technique : techniques) {
        if (technique.PassCount == 0) {
            os::logFailure("CMaterialRenderer::allocate", "technique %s has no pass: %s",
                           technique.Name.c_str(), text);
            return nullptr;
        }
        totalPasses += technique.PassCount;
    }
    // The layout is settled before the block is requested, so the failure returns up to this point
    // have nothing to free.
    SLayout layout;
    if (!layout.compute(techniques.size(), totalPasses, parameterCount, dataSize, bindingCount,
                        std::strlen(text))) {
        os::logFailure("CMaterialRenderer::allocate", "block too large: %s", text);
        return nullptr;
    }
    void* block = TalvekAlloc(layout.size, memory::EMH_DEFAULT);
    if (!block) {
        os::logFailure("CMaterialRenderer::allocate", "out of memory: %s", text);
        return nullptr;
    }
    return boost::intrusive_ptr<CMaterialRenderer>(
        new (block) CMaterialRenderer(driver, id, text, techniques, parameterCount, definitions,
                                      dataSize, bindingCount, bindings, layout));
}

CMaterialRenderer::CMaterialRenderer(
    IVideoDriver* driver, std::uint16_t id, const char* name,
    const detail::material_renderer_manager::STechniqueList& techniques,
    std::uint16_t parameterCount, const SShaderParameterDef* const* definitions,
    std::uint32_t dataSize, std::uint16_t bindingCount, const std::uint16_t* bindings,
    const SLayout& layout)
    : m_driver(driver), m_id(id), m_parameterCount(parameterCount),
      m_techniqueCount(static_cast<std::uint8_t>(techniques.size())), m_bindingCount(bindingCount),
      m_dataSize(dataSize)
{
    // The offsets count from the object itself, so this constructor works only in storage of at
    // least layout.size bytes that begins at this object, as allocate provides.
    unsigned char* base = reinterpret_cast<unsigned char*>(this);
    m_techniques = reinterpret_cast<STechnique*>(base + layout.techniques);
    m_definitions = reinterpret_cast<SShaderParameterDef*>(base + layout.definitions);
    m_defaults = base + layout.defaults;
    m_passes = reinterpret_cast<SRenderPass*>(base + layout.passes);
    m_bindings = reinterpret_cast<std::uint16_t*>(base + layout.bindings);
    m_name = reinterpret_cast<char*>(base + layout.name);

    if (bindingCount != 0)
        std::memcpy(m_bindings, bindings, bindingCount * sizeof(std::uint16_t));
    // One pointer runs through the passes of all techniques without restarting: with techniques of
    // 2 and 3 passes, the first starts at m_passes and the second at m_passes + 2.
    SRenderPass* pass = m_passes;
    for (std::size_t t = 0; t < techniques.size(); ++t) {
        const STechnique& source = techniques[t];
        STechnique* technique = new (m_techniques + t) STechnique;
        technique->Name = source.Name;
        technique->PassCount = source.PassCount;
        technique->Passes = pass;
        for (std::uint8_t p = 0; p < source.PassCount; ++p, ++pass) {
            const SRenderPass& from = source.Passes[p];
            new (pass) SRenderPass(from);
            // The copied pass takes its own reference on the shader, which the destructor gives
            // back with drop().
            if (pass->Shader)
                pass->Shader->grab();
            // The source pass points into the caller's binding array, so its distance from the
            // start is carried over to the copy: a pass at bindings + 6 gets m_bindings + 6. A
            // non-null from.Bindings must therefore point into the array passed as bindings.
            pass->Bindings = bindingCount != 0 && from.Bindings
                                 ? m_bindings + (from.Bindings - bindings)
                                 : nullptr;
        }
    }
    for (std::uint16_t i = 0; i < parameterCount; ++i)
        new (m_definitions + i) SShaderParameterDef(*definitions[i]);
    // The block comes from the allocator as raw memory. Zeroing gives defaults that nobody has set
    // a known content, so a light that is not set reads as null.
    std::memset(m_defaults, 0, dataSize);
    std::memcpy(m_name, name, std::strlen(name) + 1);
    // Runs last because it reads the driver, the binding count and the copied entries.
    useGlobals(true);
}

CMaterialRenderer::~CMaterialRenderer()
{
    // The values and the global uses are released while the definitions and bindings are still
    // intact. The array elements were made with placement new, so their destructors are called by
    // hand below, passes before the technique whose PassCount steers the loop.
    dropParameters();
    useGlobals(false);
    for (std::uint8_t t = 0; t < m_techniqueCount; ++t) {
        STechnique& technique = m_techniques[t];
        for (std::uint8_t p = 0; p < technique.PassCount; ++p) {
            SRenderPass& pass = technique.Passes[p];
            if (pass.Shader)
                pass.Shader->drop();
            pass.~SRenderPass();
        }
        technique.~STechnique();
    }
    for (std::uint16_t i = 0; i < m_parameterCount; ++i)
        m_definitions[i].~SShaderParameterDef();
}

void CMaterialRenderer::useGlobals(bool grab) const
{
    // Construction and destruction walk the same entries, so that the uses taken are exactly
    // the uses given back.
    CGlobalMaterialParameterManager* globals =
        m_driver ? m_driver->getGlobalMaterialParameterManager() : nullptr;
    // Without a driver or a manager no uses are counted. The uses balance only if construction and
    // destruction find the same manager.
    if (!globals)
        return;
    for (std::uint16_t i = 0; i < m_bindingCount; ++i) {
        if (!isGlobalEntry(m_bindings[i]))
            continue;
        // Clearing the top bit leaves the global parameter's id: 0x8005 gives 5. A global bound in
        // several entries is grabbed once for each of them and dropped as often.
        const unsigned short id = m_bindings[i] & 0x7FFF;
        if (grab)
            globals->grabInternal(id);
        else
            globals->dropInternal(id);
    }
}

std::uint8_t CMaterialRenderer::getTechniqueID(const char* name) const
{
    const core::SSharedString::SData* data =
        name ? core::SSharedString::SData::get(name, false) : nullptr;
    if (!data)
        return NO_TECHNIQUE;
    // Names are compared by the address of their shared string data, not by characters. If two
    // techniques have the same name, the first one is returned.
    for (std::uint8_t t = 0; t < m_techniqueCount; ++t)
        if (m_techniques[t].Name.getData() == data)
            return t;
    return NO_TECHNIQUE;
}

std::uint16_t CMaterialRenderer::getParameterID(E_SHADER_PARAMETER_TYPE type,
                                                std::uint16_t start) const
{
    // The search includes start itself, so a caller can step through the parameters of one type by
    // passing the last found id plus 1. A start at or past the count gives NO_PARAMETER.
    for (unsigned id = start; id < m_parameterCount; ++id)
        if (m_definitions[id].Type == type)
            return static_cast<std::uint16_t>(id);
    return NO_PARAMETER;
}

std::uint16_t CMaterialRenderer::getParameterID(const char* name, std::uint16_t start) const
{
    const core::SSharedString::SData* data =
        name ? core::SSharedString::SData::get(name, false) : nullptr;
    if (!data)
        return NO_PARAMETER;
    for (unsigned id = start; id < m_parameterCount; ++id)
        if (m_definitions[id].Name.getData() == data)
            return static_cast<std::uint16_t>(id);
    return NO_PARAMETER;
}

void CMaterialRenderer::setRenderState(std::uint8_t technique, std::uint8_t pass,
                                       const detail::renderpass::SRenderState& state)
{
    // The indices are not checked and must name an existing technique and pass. Materials keep no
    // render state of their own, so the change applies to the renderer's materials alike.
    m_techniques[technique].Passes[pass].setRenderState(state);
}

// Counts different lights among the renderer's default values, not those of a particular material.
// Entries bound to lights A, B and A give 2. A pass without bindings gives 0, and the count stops
// at 256.
std::uint16_t CMaterialRenderer::getBindedLightCount(std::uint8_t technique,
                                                     std::uint8_t pass) const
{
    const SRenderPass& renderPass = m_techniques[technique].Passes[pass];
    const unsigned entries = passEntryCount(renderPass);
    // A pass binds few lights: a small set by identity is enough.
    const void* seen[256];
    unsigned distinct = 0;
    for (unsigned i = 0; i < entries && renderPass.Bindings; ++i) {
        const std::uint16_t entry = renderPass.Bindings[i];
        // The range test comes first because it guards the reads of m_definitions; it also passes
        // over entries that do not name one of this renderer's parameters.
        if (entry >= m_parameterCount || m_definitions[entry].Type != ESPT_LIGHT ||
            m_definitions[entry].ValueType != ESPVT_LIGHT || m_definitions[entry].ArraySize == 0)
            continue;
        const void* light;
        // Values lie at byte offsets inside an untyped block, so the pointer is copied out rather
        // than read through a cast that would assume its alignment.
        std::memcpy(&light, m_defaults + m_definitions[entry].Index, sizeof(light));
        bool known = false;
        for (unsigned k = 0; k < distinct && !known; ++k)
            known = seen[k] == light;
        if (!known && distinct < sizeof(seen) / sizeof(seen[0]))
            seen[distinct++] = light;
    }
    return static_cast<std::uint16_t>(distinct);
}

void CMaterialRenderer::serializeAttributes(io::IAttributes* out,
                                            io::SAttributeReadWriteOptions* options) const
{
    out->addString("Name", m_name, true);
    out->push("Parameter Defaults");
    IMaterialParameters::serializeAttributes(out);
    out->pop();
    forEachPassGroup(m_techniques, m_techniqueCount, out, [out, options](const SRenderPass& pass) {
        pass.serializeAttributes(out, options);
    });
}

void CMaterialRenderer::deserializeAttributes(io::IAttributes* in,
                                              io::SAttributeReadWriteOptions* options)
{
    // The groups must match those serializeAttributes writes. The name is written there but not
    // read back, so loading leaves the renderer's name as it was.
    in->push("Parameter Defaults");
    IMaterialParameters::deserializeAttributes(in);
    in->pop();
    forEachPassGroup(m_techniques, m_techniqueCount, in,
                     [in, options](SRenderPass& pass) { pass.deserializeAttributes(in, options); });
}

}  // namespace video
}  // namespace talvek
