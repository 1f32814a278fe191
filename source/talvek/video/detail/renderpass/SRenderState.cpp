/*
 * Condenses the full render state record into the packed block that a render pass keeps, and moves
 * that block to and from named attributes. The constructor takes most bit fields through a table
 * that pairs a place in the full record with a field of the block, and copies the rest directly.
 * Serializing reads the block through its getters, and deserializing writes the same names back
 * through setters and setField. Enumerations travel with their name tables, so both directions
 * must use the same table for a field.
 */
#include "talvek/video/detail/renderpass/SRenderState.h"

#include "talvek/io/IAttributes.h"
#include "talvek/video/SRenderState.h"
#include "talvek/video/detail/ERenderStatesStrings.h"

namespace talvek {
namespace video {
namespace detail {
namespace renderpass {

namespace {

using FullRecord = video::SRenderState;

// A run of bits of one word of the full record and the block field it fills.
struct SBitCopy {
    // A pointer to member selects which word of the full record to read, so one loop can serve all
    // the words.
    std::uint32_t FullRecord::*Source;
    // Only the start of the run is kept here; its width is that of Target, so the two layouts may
    // differ in position but must agree in width and in the meaning of the values.
    unsigned char SourceShift;
    SPackedField Target;
};

// Every field the full record's three bit words give, at its place in the record.
const SBitCopy BitCopies[] = {
    {&FullRecord::BlendStencilCullBits, FullRecord::BlendEquationShift,
     SRenderState::BlendEquationField},
    {&FullRecord::BlendStencilCullBits, FullRecord::StencilFuncShift,
     SRenderState::StencilFuncField},
    {&FullRecord::BlendStencilCullBits, FullRecord::StencilOpFailShift,
     SRenderState::StencilOpFailField},
    {&FullRecord::BlendStencilCullBits, FullRecord::StencilOpZFailShift,
     SRenderState::StencilOpZFailField},
    {&FullRecord::BlendStencilCullBits, FullRecord::StencilOpZPassShift,
     SRenderState::StencilOpZPassField},
    {&FullRecord::BlendStencilCullBits, FullRecord::CullFaceShift, SRenderState::CullFaceField},
    {&FullRecord::DepthPolygonFlagBits, FullRecord::DepthFuncShift, SRenderState::DepthFuncField},
    {&FullRecord::DepthPolygonFlagBits, FullRecord::PolygonModeFrontShift,
     SRenderState::PolygonModeFrontField},
    {&FullRecord::DepthPolygonFlagBits, FullRecord::PolygonModeBackShift,
     SRenderState::PolygonModeBackField},
    {&FullRecord::DepthPolygonFlagBits, FullRecord::BlendEnableBit, SRenderState::BlendEnableField},
    {&FullRecord::DepthPolygonFlagBits, FullRecord::BlendEnableBit + 1,
     SRenderState::CullFaceEnableField},
    {&FullRecord::DepthPolygonFlagBits, FullRecord::BlendEnableBit + 2,
     SRenderState::FrontFaceField},
    {&FullRecord::DepthPolygonFlagBits, FullRecord::BlendEnableBit + 3,
     SRenderState::DepthTestEnableField},
    {&FullRecord::DepthPolygonFlagBits, FullRecord::BlendEnableBit + 4,
     SRenderState::DepthMaskField},
    {&FullRecord::DepthPolygonFlagBits, FullRecord::PolygonOffsetFillBit,
     SRenderState::PolygonOffsetFillEnableField},
    {&FullRecord::DepthPolygonFlagBits, FullRecord::PolygonOffsetFillBit + 1,
     SRenderState::PolygonOffsetLineEnableField},
    {&FullRecord::DepthPolygonFlagBits, FullRecord::PolygonOffsetFillBit + 2,
     SRenderState::PolygonOffsetPointEnableField},
    {&FullRecord::DepthPolygonFlagBits, FullRecord::PolygonOffsetFillBit + 3,
     SRenderState::SampleAlphaToCoverageEnableField},
    {&FullRecord::DepthPolygonFlagBits, FullRecord::PolygonOffsetFillBit + 4,
     SRenderState::SampleCoverageEnableField},
    {&FullRecord::DepthPolygonFlagBits, FullRecord::PolygonOffsetFillBit + 5,
     SRenderState::SampleCoverageInvertField},
    {&FullRecord::StencilTestBits, FullRecord::StencilTestEnableBit,
     SRenderState::StencilTestEnableField},
};

// The null pointer only selects the getStringsInternal overload by its type; the functions that
// TALVEK_NAME_TABLE defines never read it.
template <typename E> const char* const* namesOf()
{
    return getStringsInternal(static_cast<E*>(nullptr));
}

// Passes the value as an index into E's name table, so the enumerators must count from 0 in the
// order of the table's names.
template <typename E> void addEnum(io::IAttributes* out, const char* name, E value)
{
    out->addEnum(name, static_cast<int>(value), namesOf<E>());
}

// The index of the attribute's name in E's table; -1 (all ones once masked) when it is missing
// or names no value.
template <typename E> std::uint32_t getEnum(io::IAttributes* in, const char* name)
{
    // The cast turns -1 into 0xFFFFFFFF, so a field four bits wide, for example, would receive 15.
    return static_cast<std::uint32_t>(in->getEnum(name, namesOf<E>()));
}

}  // namespace

// Builds the block from a full record. The packed words start at zero because the fields are then
// filled in one by one. A field added to the block needs either a row in BitCopies or its own line
// here, or it stays zero after this conversion.
SRenderState::SRenderState(const video::SRenderState& effect) : Packed{0, 0}
{
    // Both blend factors arrive in this one eight-bit copy, which is why BitCopies has no row for
    // them; it needs the source and destination factors to be laid out alike in the record and the
    // block.
    setField(SPackedField{0, 0, 8}, effect.BlendFactors);
    setStencilFuncRef(effect.StencilFuncRef);
    setStencilFuncMask(effect.StencilFuncMask);
    for (const SBitCopy& copy : BitCopies) {
        // The shift brings the wanted run down to bit 0 but leaves the later runs above it, and
        // setField must cut those off. If the bits from BlendEnableBit upward read 101, the blend
        // enable row passes a value ending in 101 and keeps 1, the cull row passes 10 and keeps 0,
        // and the front face row keeps 1.
        setField(copy.Target, effect.*copy.Source >> copy.SourceShift);
    }
    BlendColor = effect.BlendColor;
    LineWidth = effect.LineWidth;
    PointSize = effect.PointSize;
    PolygonOffsetFactor = effect.PolygonOffsetFactor;
    PolygonOffsetUnits = effect.PolygonOffsetUnits;
    SampleCoverageValue = effect.SampleCoverageValue;
}

// Writes every state whether or not its enable flag is set, so the depth function, for instance,
// survives a save made while depth testing is off. The attribute names are the contract with
// deserializeAttributes: renaming one here alone makes its value unreadable there.
void SRenderState::serializeAttributes(io::IAttributes* out) const
{
    out->addBool("BlendEnable", getBlendEnable());
    out->addColor("BlendColor", BlendColor);
    addEnum(out, "BlendEquation", getBlendEquation());
    // The two factors get separate attributes although the constructor copies them as one byte.
    addEnum(out, "BlendFactorSrc", getBlendFactorSrc());
    addEnum(out, "BlendFactorDest", getBlendFactorDest());
    out->addBool("CullFaceEnable", getCullFaceEnable());
    addEnum(out, "CullFace", getCullFace());
    addEnum(out, "FrontFace", getFrontFace());
    out->addBool("DepthTestEnable", getDepthTestEnable());
    addEnum(out, "DepthFunc", getDepthFunc());
    out->addBool("DepthMask", getDepthMask());
    out->addFloat("LineWidth", LineWidth);
    out->addFloat("PointSize", PointSize);
    addEnum(out, "PolygonModeFront", getPolygonModeFront());
    addEnum(out, "PolygonModeBack", getPolygonModeBack());
    out->addBool("PolygonOffsetFillEnable", getPolygonOffsetFillEnable());
    out->addBool("PolygonOffsetLineEnable", getPolygonOffsetLineEnable());
    out->addBool("PolygonOffsetPointEnable", getPolygonOffsetPointEnable());
    out->addFloat("PolygonOffsetFactor", PolygonOffsetFactor);
    out->addFloat("PolygonOffsetUnits", PolygonOffsetUnits);
    out->addBool("SampleAlphaToCoverageEnable", getSampleAlphaToCoverageEnable());
    out->addBool("SampleCoverageEnable", getSampleCoverageEnable());
    out->addBool("SampleCoverageInvert", getSampleCoverageInvert());
    out->addFloat("SampleCoverageValue", SampleCoverageValue);
    out->addBool("StencilTestEnable", getStencilTestEnable());
    addEnum(out, "StencilFunc", getStencilFunc());
    out->addInt("StencilFuncRef", getStencilFuncRef());
    out->addInt("StencilFuncMask", getStencilFuncMask());
    addEnum(out, "StencilOpFail", getStencilOpFail());
    addEnum(out, "StencilOpZFail", getStencilOpZFail());
    addEnum(out, "StencilOpZPass", getStencilOpZPass());
}

// Replaces the whole state: each field takes whatever the attribute lookup returns, with no check
// that the attribute exists, so no earlier value is kept for a missing one.
void SRenderState::deserializeAttributes(io::IAttributes* in)
{
    setBlendEnable(in->getBool("BlendEnable"));
    BlendColor = in->getColor("BlendColor");
    // Enumerations go through setField instead of a typed setter because getEnum returns raw bits,
    // which need not match an enumerator.
    setField(BlendEquationField, getEnum<E_BLEND_EQUATION>(in, "BlendEquation"));
    setField(BlendFactorSrcField, getEnum<E_BLEND_FACTOR>(in, "BlendFactorSrc"));
    setField(BlendFactorDestField, getEnum<E_BLEND_FACTOR>(in, "BlendFactorDest"));
    setCullFaceEnable(in->getBool("CullFaceEnable"));
    setField(CullFaceField, getEnum<E_FACE_SIDE>(in, "CullFace"));
    setField(FrontFaceField, getEnum<E_FACE_WINDING>(in, "FrontFace"));
    setDepthTestEnable(in->getBool("DepthTestEnable"));
    setField(DepthFuncField, getEnum<E_COMPARE_FUNC>(in, "DepthFunc"));
    setDepthMask(in->getBool("DepthMask"));
    LineWidth = in->getFloat("LineWidth");
    PointSize = in->getFloat("PointSize");
    setField(PolygonModeFrontField, getEnum<E_POLYGON_MODE>(in, "PolygonModeFront"));
    setField(PolygonModeBackField, getEnum<E_POLYGON_MODE>(in, "PolygonModeBack"));
    setPolygonOffsetFillEnable(in->getBool("PolygonOffsetFillEnable"));
    setPolygonOffsetLineEnable(in->getBool("PolygonOffsetLineEnable"));
    setPolygonOffsetPointEnable(in->getBool("PolygonOffsetPointEnable"));
    PolygonOffsetFactor = in->getFloat("PolygonOffsetFactor");
    PolygonOffsetUnits = in->getFloat("PolygonOffsetUnits");
    setSampleAlphaToCoverageEnable(in->getBool("SampleAlphaToCoverageEnable"));
    setSampleCoverageEnable(in->getBool("SampleCoverageEnable"));
    setSampleCoverageInvert(in->getBool("SampleCoverageInvert"));
    SampleCoverageValue = in->getFloat("SampleCoverageValue");
    setStencilTestEnable(in->getBool("StencilTestEnable"));
    setField(StencilFuncField, getEnum<E_COMPARE_FUNC>(in, "StencilFunc"));
    // The signed attribute is converted modulo 2^32, so -1 becomes 0xFFFFFFFF, and the field then
    // takes only as many low bits as it is wide.
    setField(StencilFuncRefField, static_cast<std::uint32_t>(in->getInt("StencilFuncRef")));
    setField(StencilFuncMaskField, static_cast<std::uint32_t>(in->getInt("StencilFuncMask")));
    setField(StencilOpFailField, getEnum<E_STENCIL_OP>(in, "StencilOpFail"));
    setField(StencilOpZFailField, getEnum<E_STENCIL_OP>(in, "StencilOpZFail"));
    setField(StencilOpZPassField, getEnum<E_STENCIL_OP>(in, "StencilOpZPass"));
}

}  // namespace renderpass
}  // namespace detail
}  // namespace video
}  // namespace talvek
