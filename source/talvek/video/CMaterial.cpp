/*
 * Builds each material as a single memory block and gives materials an order for sorting draws.
 * Behind the object lie its parameter values and one 32-bit hash code per technique, which are
 * brought up to date when a comparison or key asks for them. Equality and ordering look at the
 * hash first and go on to passes and values only when it ties. getOrderKey packs the hash and the
 * next sort criteria into 64 bits, so a sort can settle most pairs with one integer comparison and
 * call compare for the rest.
 */
#include "talvek/video/CMaterial.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "talvek/TalvekAlloc.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/core/ProcessBufferHeap.h"
#include "talvek/core/stringUtils.h"
#include "talvek/io/IAttributes.h"
#include "talvek/os/Printer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/IShader.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace video {

namespace {

using TypeInspection = detail::SShaderParameterTypeInspection;
using Matrix = core::CMatrix4<float>;

constexpr std::size_t alignUp(std::size_t offset, std::size_t alignment)
{
    // Rounds up to a multiple: 70 with alignment 4 gives 73 / 4 * 4 = 72, and 72 stays 72.
    return (offset + alignment - 1) / alignment * alignment;
}

// Continues from the hash passed in, so several values can be chained, and their order counts:
// from 0, bytes 1, 2 give 15 while 2, 1 give 27. Overflow wraps, as unsigned arithmetic does.
void fold(std::uint32_t& hash, const unsigned char* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        hash = hash * 13u + bytes[i];
}

// A matrix as it hashes and compares: its 16 floats and its identity flag, never padding.
struct SMatrixBytes {
    explicit SMatrixBytes(const unsigned char* slot)
    {
        // The slot refers to a matrix record and does not hold the floats, so the matrix is
        // fetched first. Two slots with different records but the same floats and flag then give
        // the same bytes.
        Matrix matrix;
        detail::getMatrixParameter(slot, matrix);
        std::memcpy(bytes, matrix.pointer(), 16 * sizeof(float));
        bytes[16 * sizeof(float)] = matrix.getIdentityFlag() ? 1 : 0;
    }
    unsigned char bytes[16 * sizeof(float) + 1];
};

std::uint16_t shaderId(const SRenderPass& pass)
{
    return pass.Shader ? pass.Shader->getID() : 0xFFFF;
}

// Folds the 16-bit id into the top byte of the hash: 0x0123 gives 0x23 ^ 0x01 = 0x22, so
// 0x22000000. A pass without a shader has id 0xFFFF and folds to 0. Different ids can collide, so
// compare still looks at the full id.
std::uint32_t shaderHash(const SRenderPass& pass)
{
    const std::uint16_t id = shaderId(pass);
    return static_cast<std::uint32_t>((id & 0xFFu) ^ (id >> 8)) << 24;
}

// The fields of an order key below the hash.
constexpr unsigned PASS_COUNT_SHIFT = 28;
// The hash fills bits 63 to 32 of a key, the pass count 31 to 28, the shader id 27 to 14 and the
// renderer id 13 to 0. All ones in a field means this value or more, so equal fields do not prove
// equal numbers there.
constexpr unsigned PASS_COUNT_ALL_ONES = 0xF;
constexpr unsigned SHADER_SHIFT = 14;
constexpr unsigned ID_ALL_ONES = 0x3FFF;

// A pass without shader or bindings counts as having no entries, so callers can index Bindings up
// to this count without testing it for null.
unsigned entryCount(const SRenderPass& pass)
{
    if (!pass.Shader || !pass.Bindings)
        return 0;
    return unsigned(pass.Shader->getParameterCount(0)) + pass.Shader->getParameterCount(1);
}

bool isMaterialEntry(std::uint16_t entry, const CMaterialRenderer& renderer)
{
    // Global entries such as 0x8002 are left out because their values live with the driver and not
    // in m_values. The range test keeps the definition lookups of the callers within the
    // renderer's parameters.
    return (entry & CMaterialRenderer::GLOBAL_BINDING) == 0 && entry < renderer.getParameterCount();
}

// The value type indexes a table, so callers first rule out types from ESPVT_COUNT upwards.
std::size_t valueBytes(const SShaderParameterDef& def)
{
    return static_cast<std::size_t>(TypeInspection::ValueTypeSize[def.ValueType]) * def.ArraySize;
}

std::uintptr_t referenceAt(const unsigned char* slot)
{
    const void* pointer;
    // Copied out because the slot is raw bytes, which need not be aligned for a pointer; the
    // integer form can then be ordered with a plain less-than.
    std::memcpy(&pointer, slot, sizeof(pointer));
    return reinterpret_cast<std::uintptr_t>(pointer);
}

int signOf(int difference)
{
    return (difference > 0) - (difference < 0);
}

// The memcmp order of two values of one definition: matrices value by value, each by its
// floats and flag.
int compareValues(const SShaderParameterDef& def, const unsigned char* a, const unsigned char* b)
{
    // Byte order is repeatable but not numeric: on a little-endian machine 2.0f (00 00 00 40)
    // sorts before 1.0f (00 00 80 3F). That is enough for sorting, which needs only a consistent
    // order.
    if (def.ValueType != ESPVT_FLOAT4X4)
        return signOf(std::memcmp(a, b, valueBytes(def)));
    for (unsigned i = 0; i < def.ArraySize; ++i) {
        const std::size_t at = std::size_t(i) * TypeInspection::PointerSlotSize;
        const int difference = std::memcmp(SMatrixBytes(a + at).bytes, SMatrixBytes(b + at).bytes,
                                           sizeof(SMatrixBytes::bytes));
        if (difference != 0)
            return signOf(difference);
    }
    return 0;
}

// Unlike SMatrixBytes this compares as floats: 0.0 equals -0.0, and a NaN equals nothing. Two
// matrices that both carry the identity flag are equal without a look at their floats.
bool equalMatrices(const unsigned char* a, const unsigned char* b)
{
    Matrix first;
    Matrix second;
    detail::getMatrixParameter(a, first);
    detail::getMatrixParameter(b, second);
    if (first.getIdentityFlag() && second.getIdentityFlag())
        return true;
    for (unsigned k = 0; k < 16; ++k)
        if (!(first.pointer()[k] == second.pointer()[k]))
            return false;
    return true;
}

}  // namespace

// The layout is object, values, padding to 4 bytes, hash codes, and it must match the offsets the
// constructor computes. If object and values take 210 bytes and there are 3 techniques, the block
// is 212 + 12 = 224 bytes.
std::size_t CMaterial::blockSize(const CMaterialRenderer& renderer)
{
    return alignUp(sizeof(CMaterial) + renderer.getParameterDataSize(), alignof(std::uint32_t)) +
           renderer.getTechniqueCount() * sizeof(std::uint32_t);
}

CMaterial* CMaterial::construct(void* storage,
                                const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                const char* name, const SStateWithoutRenderState& state,
                                const unsigned char* values)
{
    // The storage must hold blockSize bytes for this same renderer, since the constructor writes
    // past the end of the object.
    return new (storage) CMaterial(renderer, name, state, values, nullptr);
}

boost::intrusive_ptr<CMaterial>
CMaterial::allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer, const char* name,
                    unsigned char)
{
    // Null values make init copy the renderer's own parameter block, so the new material starts
    // with the renderer's defaults.
    return allocate(renderer, name, SStateWithoutRenderState(), nullptr, nullptr);
}

boost::intrusive_ptr<CMaterial>
CMaterial::allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer, const char* name,
                    const SStateWithoutRenderState& state, const unsigned char* values,
                    const detail::material::SRenderState*)
{
    if (!renderer)
        return nullptr;
    void* storage = TalvekAlloc(blockSize(*renderer), memory::EMH_DEFAULT);
    if (!storage) {
        os::logFailure("CMaterial::allocate", "out of memory: %s", renderer->getName());
        return nullptr;
    }
    return boost::intrusive_ptr<CMaterial>(construct(storage, renderer, name, state, values));
}

// The caller owns the result and must end it with destroyProcessBufferHeap; the block comes from
// the process buffer heap, so a plain delete would return it to the wrong place.
CMaterial*
CMaterial::allocateProcessBufferHeap(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                     const char* name, const SStateWithoutRenderState& state,
                                     const unsigned char* values,
                                     const detail::material::SRenderState*)
{
    if (!renderer)
        return nullptr;
    const std::size_t size = blockSize(*renderer);
    // The heap takes its size as an int, so a larger one is turned into a failure here before the
    // cast could change it.
    void* storage = size > 0x7FFFFFFF ? nullptr : core::allocProcessBuffer(static_cast<int>(size));
    if (!storage) {
        os::logFailure("CMaterial::allocateProcessBufferHeap", "no room: %s", renderer->getName());
        return nullptr;
    }
    return construct(storage, renderer, name, state, values);
}

void CMaterial::destroyProcessBufferHeap(CMaterial* material)
{
    if (!material)
        return;
    // The object was built by placement new, so its destructor is called by hand, and before the
    // memory under it goes.
    material->~CMaterial();
    core::releaseProcessBuffer(material);
}

CMaterial::CMaterial(const boost::intrusive_ptr<CMaterialRenderer>& renderer, const char* name,
                     const SStateWithoutRenderState& state, const unsigned char* values,
                     const detail::material::SRenderState* renderState)
    : m_renderer(renderer), m_state(state), m_name(name)
{
    // Both pointers lead into the same allocation as the object, so a material cannot be moved by
    // copying its bytes.
    unsigned char* base = reinterpret_cast<unsigned char*>(this);
    m_values = base + sizeof(CMaterial);
    m_hashCodes = reinterpret_cast<std::uint32_t*>(
        base +
        alignUp(sizeof(CMaterial) + renderer->getParameterDataSize(), alignof(std::uint32_t)));
    // Nothing may be dropped first: the value bytes are still uninitialised and would be taken for
    // references.
    init(values, renderState, false);
    // The value and render-state bits start at 0 and are filled in by the hash computation.
    for (std::uint8_t t = 0; t < renderer->getTechniqueCount(); ++t)
        m_hashCodes[t] = shaderHash(renderer->getRenderPass(t, 0));
}

CMaterial::~CMaterial()
{
    // Needs m_renderer for the definitions, which is still held because members are destroyed
    // after this body. The driver is told last and may be null.
    dropParameters();
    if (IVideoDriver* driver = m_renderer->getDriver())
        driver->onMaterialDestroyed(this);
}

void CMaterial::init(const unsigned char* values, const detail::material::SRenderState*,
                     bool dropFirst)
{
    if (m_renderer->getParameterCount() == 0)
        return;
    // The old references must be released before the copy overwrites them, or their counts would
    // never come down.
    if (dropFirst)
        dropParameters();
    const unsigned char* source = values ? values : m_renderer->getParameterBlock();
    // The source can be the material's own value block, and memcpy does not allow source and
    // target to overlap.
    if (source != m_values)
        std::memcpy(m_values, source, m_renderer->getParameterDataSize());
    // The copy duplicated raw references without counting them; this takes the material's own
    // share, which the destructor gives back.
    grabParameters();
}

void CMaterial::reset(const detail::material::SRenderState* renderState)
{
    // Replacing the state also resets the base technique and the dirty bits; name, renderer and
    // stored hash codes stay.
    m_state = SStateWithoutRenderState();
    init(m_renderer->getParameterBlock(), renderState, true);
}

// Both materials must have the same renderer, since the number of codes is taken from this one.
// The clone methods guarantee that.
void CMaterial::copyHashCodes(const CMaterial& source)
{
    std::memcpy(m_hashCodes, source.m_hashCodes,
                m_renderer->getTechniqueCount() * sizeof(std::uint32_t));
}

boost::intrusive_ptr<CMaterial> CMaterial::clone(const char* name) const
{
    boost::intrusive_ptr<CMaterial> copy =
        allocate(m_renderer, name ? name : m_name.c_str(), m_state, m_values, nullptr);
    // The copied state brings the dirty bits along. Where a bit is clear, the hash would not be
    // computed again, so the finished codes have to come too; the constructor filled in only the
    // shader byte.
    if (copy)
        copy->copyHashCodes(*this);
    return copy;
}

CMaterial* CMaterial::cloneHeap(const char* name) const
{
    CMaterial* copy = allocateProcessBufferHeap(m_renderer, name ? name : m_name.c_str(), m_state,
                                                m_values, nullptr);
    if (copy)
        copy->copyHashCodes(*this);
    return copy;
}

// The answer can change with the driver's active technique map while the material itself does not,
// so it is asked for at each comparison and selects the hash code to use. Without a driver or a
// complete map the base technique applies.
std::uint8_t CMaterial::getTechnique() const
{
    const IVideoDriver* driver = m_renderer->getDriver();
    if (!driver)
        return m_state.BaseTechnique;
    const IVideoDriver::SActiveTechniqueMap& active = driver->getActiveTechniqueMap();
    if (!active.Table || !active.Manager)
        return m_state.BaseTechnique;
    return active.Manager->getMappedTechnique(active.Table, *m_renderer, m_state.TechniqueMapGroup,
                                              m_state.BaseTechnique);
}

std::uint32_t CMaterial::getHashCode() const
{
    return refreshHashCode(getTechnique());
}

std::uint32_t CMaterial::refreshHashCode(std::uint8_t t) const
{
    // Brings in changed values first; the render-state bits follow for single-pass techniques
    // only, since writing them into a multi-pass code would spoil its fixed value of 0xFFFFFFFF.
    if (hasBit(m_state.HashDirty, t))
        updateHashCode(t);
    // A pass block can change without any material hearing of it, so its bits are read afresh.
    if (m_renderer->getTechnique(t).PassCount == 1)
        updateRenderStateHashCode(t);
    return m_hashCodes[t];
}

void CMaterial::updateHashCode(std::uint8_t t) const
{
    if (m_renderer->getTechnique(t).PassCount > 1) {
        // One pass's shader and values cannot stand for several, so multi-pass techniques share
        // the highest code. They gather at the end of a sort, and the comparison of passes and
        // values separates them.
        m_hashCodes[t] = 0xFFFFFFFFu;
    } else {
        if (hasBit(m_state.ParametersDirty, t))
            updateParametersHashCode(t);
        if (m_renderer->getRenderPass(t, 0).Changed)
            updateRenderStateHashCode(t);
    }
    // The mask has eight bits, so later techniques have none to clear. For t = 2 it is 0xFB, which
    // clears bit 2 and keeps the others.
    if (t < 8)
        m_state.HashDirty &= static_cast<std::uint8_t>(~(1u << t));
}

void CMaterial::updateParametersHashCode(std::uint8_t t) const
{
    const SRenderPass& pass = m_renderer->getRenderPass(t, 0);
    std::uint32_t valueHash = 0;
    std::uint32_t textureHash = 0;
    const unsigned entries = entryCount(pass);
    for (unsigned i = 0; i < entries; ++i) {
        const std::uint16_t entry = pass.Bindings[i];
        if (!isMaterialEntry(entry, *m_renderer))
            continue;
        const SShaderParameterDef& def = *m_renderer->getParameterDef(entry);
        if (def.ValueType >= ESPVT_COUNT)
            continue;
        // Index is the byte offset of the parameter's values within m_values.
        const unsigned char* slot = m_values + def.Index;
        if (def.Type == ESPT_TEXTURE) {
            // Folds the references themselves, so the code depends on where textures lie in memory
            // and may differ from run to run.
            fold(textureHash, slot, valueBytes(def));
        } else if (def.ValueType == ESPVT_FLOAT4X4) {
            for (unsigned k = 0; k < def.ArraySize; ++k) {
                const SMatrixBytes matrix(slot + std::size_t(k) * TypeInspection::PointerSlotSize);
                fold(valueHash, matrix.bytes, sizeof(matrix.bytes));
            }
        } else {
            fold(valueHash, slot, valueBytes(def));
        }
    }
    // Keeps the shader byte and the render-state bits 8 to 11, and fills bits 0 to 7 from values
    // and 12 to 23 from textures. With shader byte 0x22, state bits 0x500, valueHash 0x1234 and
    // textureHash 0x5ABC the code becomes 0x22ABC534. Textures stand above the values so that
    // sorting groups by shader and then by texture.
    m_hashCodes[t] =
        (m_hashCodes[t] & 0xFF000F00u) | (valueHash & 0xFFu) | ((textureHash & 0xFFFu) << 12);
}

void CMaterial::updateRenderStateHashCode(std::uint8_t t) const
{
    // The new bits are combined without a mask, so getSortHashBits must return nothing outside
    // bits 8 to 11.
    m_hashCodes[t] =
        (m_hashCodes[t] & ~0xF00u) | m_renderer->getRenderPass(t, 0).RenderState.getSortHashBits();
}

void CMaterial::unsetParametersDirty()
{
    const std::uint8_t t = getTechnique();
    if (!hasBit(m_state.ParametersDirty, t))
        return;
    m_state.ParametersDirty &= static_cast<std::uint8_t>(~(1u << t));
    // With the parameter bit now clear, updateHashCode would skip the values later, so they are
    // hashed here while the hash is still pending. The render-state part stays with
    // refreshHashCode.
    if (hasBit(m_state.HashDirty, t) && m_renderer->getTechnique(t).PassCount == 1)
        updateParametersHashCode(t);
}

bool CMaterial::operator==(const CMaterial& other) const
{
    const std::uint8_t a = getTechnique();
    const std::uint8_t b = other.getTechnique();
    const std::uint32_t hash = refreshHashCode(a);
    return isEqual(a, hash, other, b, other.refreshHashCode(b));
}

bool CMaterial::isEqual(std::uint8_t a, std::uint32_t hash, const CMaterial& other, std::uint8_t b,
                        std::uint32_t otherHash) const
{
    // Both codes must be freshly refreshed. Equal codes prove little, since only 8 bits of the
    // values are in them, so the full test follows.
    if (hash != otherHash)
        return false;
    // The renderers themselves are not compared: materials of two renderers can be equal if their
    // passes and bound values match.
    const std::uint8_t passCount = m_renderer->getTechnique(a).PassCount;
    if (passCount != other.m_renderer->getTechnique(b).PassCount)
        return false;
    for (std::uint8_t i = 0; i < passCount; ++i) {
        const SRenderPass& mine = m_renderer->getRenderPass(a, i);
        const SRenderPass& theirs = other.m_renderer->getRenderPass(b, i);
        if (mine.Shader != theirs.Shader || mine.RenderState != theirs.RenderState)
            return false;
    }
    // Runs after the shader test, so both sides bind their values to the same shaders.
    return areParametersEqual(a, passCount, other, b);
}

// Walks two binding tables in step and stops at the first pair for which f returns false. The
// count comes from one side, so both passes must have equally many entries: areParametersEqual
// checks this, and compare gets here only with one renderer and one technique.
template <class F>
bool CMaterial::forEachBoundValuePair(const SRenderPass& mine, const CMaterial& other,
                                      const SRenderPass& theirs, F&& f) const
{
    const CMaterialRenderer& otherRenderer = *other.m_renderer;
    const unsigned entries = entryCount(mine);
    for (unsigned k = 0; k < entries; ++k) {
        const std::uint16_t e1 = mine.Bindings[k];
        const std::uint16_t e2 = theirs.Bindings[k];
        if (!isMaterialEntry(e1, *m_renderer) || !isMaterialEntry(e2, otherRenderer))
            continue;
        const SShaderParameterDef& d1 = *m_renderer->getParameterDef(e1);
        const SShaderParameterDef& d2 = *otherRenderer.getParameterDef(e2);
        if (!f(d1, d2, m_values + d1.Index, other.m_values + d2.Index))
            return false;
    }
    return true;
}

bool CMaterial::areParametersEqual(std::uint8_t a, std::uint8_t passCount, const CMaterial& other,
                                   std::uint8_t b) const
{
    for (std::uint8_t i = 0; i < passCount; ++i) {
        const SRenderPass& mine = m_renderer->getRenderPass(a, i);
        const SRenderPass& theirs = other.m_renderer->getRenderPass(b, i);
        if (entryCount(mine) != entryCount(theirs))
            return false;
        const bool equal = forEachBoundValuePair(
            mine, other, theirs,
            [](const SShaderParameterDef& d1, const SShaderParameterDef& d2,
               const unsigned char* v1, const unsigned char* v2) {
                // Settles type and length first, so that the byte comparison below reads equally
                // many bytes on both sides.
                if (d1.ValueType != d2.ValueType || d1.ArraySize != d2.ArraySize)
                    return false;
                // A type outside the table has no known size, so there is nothing to compare and
                // the pair does not count as a difference.
                if (d1.ValueType >= ESPVT_COUNT)
                    return true;
                if (d1.ValueType != ESPVT_FLOAT4X4)
                    return std::memcmp(v1, v2, valueBytes(d1)) == 0;
                for (unsigned n = 0; n < d1.ArraySize; ++n) {
                    const std::size_t at = std::size_t(n) * TypeInspection::PointerSlotSize;
                    if (!equalMatrices(v1 + at, v2 + at))
                        return false;
                }
                return true;
            });
        if (!equal)
            return false;
    }
    return true;
}

bool CMaterial::operator<(const CMaterial& other) const
{
    const std::uint8_t a = getTechnique();
    const std::uint8_t b = other.getTechnique();
    const std::uint32_t hash = refreshHashCode(a);
    return isBefore(a, hash, other, b, other.refreshHashCode(b));
}

bool CMaterial::isBefore(std::uint8_t a, std::uint32_t hash, const CMaterial& other, std::uint8_t b,
                         std::uint32_t otherHash) const
{
    // The hash decides first, so the shader byte in its top bits dominates the order, followed by
    // the texture bits.
    if (hash != otherHash)
        return hash < otherHash;
    const std::uint8_t passCount = m_renderer->getTechnique(a).PassCount;
    const std::uint8_t otherPassCount = other.m_renderer->getTechnique(b).PassCount;
    if (passCount != otherPassCount)
        return passCount < otherPassCount;
    return compare(a, passCount, other, b);
}

// Settles ties of the hash and pass count. Shader ids come first, then renderer and technique,
// which leaves materials of one renderer and one technique for the walk over values. There a
// texture outranks other values of the same pass: if a colour differs at entry 0 and a texture at
// entry 3, the texture decides. False means not before, which includes a full tie.
bool CMaterial::compare(std::uint8_t a, std::uint8_t passCount, const CMaterial& other,
                        std::uint8_t b) const
{
    const CMaterialRenderer& otherRenderer = *other.m_renderer;
    // One renderer, one technique and the same value bytes: every bound value is the same (a
    // matrix slot holds the same record), so neither sorts first. Sorts meet this often among
    // materials whose keys tie.
    if (m_renderer.get() == &otherRenderer && a == b &&
        (this == &other ||
         std::memcmp(m_values, other.m_values, otherRenderer.getParameterDataSize()) == 0))
        return false;
    for (std::uint8_t i = 0; i < passCount; ++i) {
        const SRenderPass& mine = m_renderer->getRenderPass(a, i);
        const SRenderPass& theirs = otherRenderer.getRenderPass(b, i);
        const std::uint16_t id1 = shaderId(mine);
        const std::uint16_t id2 = shaderId(theirs);
        // A pass without a shader has id 0xFFFF and so sorts behind the smaller ids.
        if (id1 != id2)
            return id1 < id2;
        if (i == 0) {
            // From here on both sides walk the same definitions.
            if (m_renderer->getID() != otherRenderer.getID())
                return m_renderer->getID() < otherRenderer.getID();
            // Two renderers can share an id; their addresses then break the tie. std::less gives a
            // total order even for unrelated pointers, which the built-in operator does not
            // promise.
            if (m_renderer.get() != &otherRenderer)
                return std::less<const CMaterialRenderer*>()(m_renderer.get(), &otherRenderer);
            if (a != b)
                return a < b;
        }
        // Textures decide at once; the first other difference waits for the blend factor.
        int remembered = 0;
        bool decided = false;
        bool sortsFirst = false;
        forEachBoundValuePair(mine, other, theirs,
                              [&](const SShaderParameterDef& def, const SShaderParameterDef&,
                                  const unsigned char* v1, const unsigned char* v2) {
                                  if (def.ValueType >= ESPVT_COUNT)
                                      return true;
                                  if (def.Type != ESPT_TEXTURE) {
                                      // Only the first difference is kept; once it is nonzero,
                                      // later values are not compared.
                                      if (remembered == 0)
                                          remembered = compareValues(def, v1, v2);
                                      return true;
                                  }
                                  for (unsigned n = 0; n < def.ArraySize; ++n) {
                                      const std::size_t at =
                                          std::size_t(n) * TypeInspection::PointerSlotSize;
                                      const std::uintptr_t t1 = referenceAt(v1 + at);
                                      const std::uintptr_t t2 = referenceAt(v2 + at);
                                      if (t1 != t2) {
                                          // The walk's own result is ignored, so this flag is what
                                          // tells a texture decision from a walk that ran to its
                                          // end.
                                          decided = true;
                                          sortsFirst = t1 < t2;
                                          return false;
                                      }
                                  }
                                  return true;
                              });
        if (decided)
            return sortsFirst;
        unsigned char block1;
        unsigned char block2;
        std::memcpy(&block1, &mine.RenderState, 1);
        std::memcpy(&block2, &theirs.RenderState, 1);
        if (block1 != block2)
            return block1 < block2;
        if (remembered != 0)
            return remembered < 0;
    }
    return false;
}

// Takes a snapshot of the sort criteria in the order the full comparison uses them. It does not
// follow later changes, so it has to be taken again once the material, its passes or the active
// technique map change. Hash 0x22ABC534 with 1 pass, shader 0x0123 and renderer 7 gives
// 0x22ABC5341048C007.
CMaterial::SOrderKey CMaterial::getOrderKey() const
{
    SOrderKey order;
    order.Technique = getTechnique();
    const STechnique& technique = m_renderer->getTechnique(order.Technique);
    std::uint64_t key = std::uint64_t(refreshHashCode(order.Technique)) << 32;
    const unsigned passCount = technique.PassCount;
    key |= std::uint64_t(std::min(passCount, PASS_COUNT_ALL_ONES)) << PASS_COUNT_SHIFT;
    // Without passes there is no first shader to read. From 15 passes on, the field no longer
    // tells the exact count, so the lower fields stay 0; otherwise the shader would decide before
    // the count.
    if (passCount != 0 && passCount < PASS_COUNT_ALL_ONES) {
        const unsigned shader = shaderId(technique.Passes[0]);
        key |= std::uint64_t(std::min(shader, ID_ALL_ONES)) << SHADER_SHIFT;
        // For the same reason the renderer is left out when the shader id is cut to 0x3FFF, as it
        // is for a pass without a shader: compare must see the full shader ids first.
        if (shader < ID_ALL_ONES)
            key |= std::min(unsigned(m_renderer->getID()), ID_ALL_ONES);
    }
    order.Key = key;
    return order;
}

bool CMaterial::isBefore(const SOrderKey& mine, const CMaterial& other,
                         const SOrderKey& theirs) const
{
    if (mine.Key != theirs.Key)
        return mine.Key < theirs.Key;
    // Equal keys hold equal hashes, and equal pass counts below the all-ones count.
    const std::uint8_t passCount = m_renderer->getTechnique(mine.Technique).PassCount;
    // 15 and 20 passes both store 0xF in the key, so the exact counts have to be compared before
    // the passes are.
    if (passCount >= PASS_COUNT_ALL_ONES) {
        const std::uint8_t otherPassCount =
            other.m_renderer->getTechnique(theirs.Technique).PassCount;
        if (passCount != otherPassCount)
            return passCount < otherPassCount;
    }
    return compare(mine.Technique, passCount, other, theirs.Technique);
}

bool CMaterial::isEqual(const SOrderKey& mine, const CMaterial& other,
                        const SOrderKey& theirs) const
{
    // The upper half of a key is the hash code, so nothing is computed again here.
    return isEqual(mine.Technique, std::uint32_t(mine.Key >> 32), other, theirs.Technique,
                   std::uint32_t(theirs.Key >> 32));
}

void CMaterial::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    out->addString("Name", m_name.empty() ? "" : m_name.c_str(), true);
    out->addString("Material Renderer", m_renderer->getName(), true);
    const char* file = "";
    if (const collada::CResFileManager* files = collada::CResFileManager::Inst) {
        for (const auto& loaded : files->getLoadedFiles()) {
            // Held here too, the file outlives the handle: the handle's end must not unload it
            // from the cache being walked.
            const boost::intrusive_ptr<collada::CResFile> held = loaded.second;
            // The first loaded file that has an effect with the renderer's name is written; if
            // none has, the string stays empty.
            if (collada::CColladaDatabase(held).getEffect(m_renderer->getName())) {
                file = loaded.first.c_str();
                break;
            }
        }
    }
    out->addString("BDAE File", file, true);
    {
        // The literal list lives only while the attribute copies it.
        const std::uint8_t count = m_renderer->getTechniqueCount();
        // One more slot than there are techniques, for the null that ends the list.
        const char** names = static_cast<const char**>(
            core::allocProcessBuffer(static_cast<int>((count + 1u) * sizeof(const char*))));
        if (names) {
            for (std::uint8_t t = 0; t < count; ++t) {
                const core::SSharedString& name = m_renderer->getTechnique(t).Name;
                names[t] = name.empty() ? "" : name.c_str();
            }
            names[count] = nullptr;
            const std::uint8_t base = m_state.BaseTechnique;
            out->addEnum("BaseTechnique", base < count ? names[base] : "", names, false);
            core::releaseProcessBuffer(names);
        } else {
            // BaseTechnique is then missing from the output, and reading it back leaves the base
            // technique as it is.
            os::logFailure("CMaterial::serializeAttributes", "no room for the technique names");
        }
    }
    out->push("Parameters");
    IMaterialParameters::serializeAttributes(out);
    out->pop();
}

// Name, renderer and file are not read here, so the material must already have been made with the
// right renderer. An unknown technique does not stop the parameters from being read.
void CMaterial::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    if (in->existsAttribute("BaseTechnique")) {
        // A name that does not narrow whole would name a shorter technique than it says.
        core::stringc name;
        const bool whole = core::narrowName(in->getStringW("BaseTechnique").c_str(), name);
        const std::uint8_t technique =
            whole ? m_renderer->getTechniqueID(name.c_str()) : CMaterialRenderer::NO_TECHNIQUE;
        if (technique == CMaterialRenderer::NO_TECHNIQUE)
            os::Printer::log("CMaterial::deserializeAttributes: no such technique, base technique "
                             "kept",
                             in->getString("BaseTechnique").c_str(), ELL_WARNING);
        else
            m_state.BaseTechnique = technique;
    }
    in->push("Parameters");
    IMaterialParameters::deserializeAttributes(in);
    in->pop();
}

}  // namespace video
}  // namespace talvek
