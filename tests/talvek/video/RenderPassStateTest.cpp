// The render-state block of a render pass: its defaults, its making from the full record of
// effect data field by field, masking, comparison and the sort-hash bits, and its attribute
// form, in memory and through an attribute XML file (checked by xmllint) under the locale the
// environment names.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AttributeFileSupport.h"
#include "talvek/collada/SPass.h"
#include "talvek/io/CAttributes.h"
#include "talvek/io/IoTestFixture.h"
#include "talvek/io/SAttributeReadWriteOptions.h"
#include "talvek/video/CNullShader.h"
#include "talvek/video/SRenderPass.h"
#include "talvek/video/detail/renderpass/SRenderState.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using namespace talvek;
using namespace talvek::video;
using Block = detail::renderpass::SRenderState;
using FullRecord = video::SRenderState;

// Copies through memcpy, so the read needs no alignment and breaks no aliasing rule. The result is
// in the host's byte order, and the expected words in these tests fit a little-endian host. The
// caller must keep offset + 4 within the record, as nothing here checks it.
std::uint32_t word(const void* record, std::size_t offset)
{
    std::uint32_t value;
    std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof(value));
    return value;
}

// The float counterpart of word(): it takes the stored bytes as they are, so a field that landed
// at the wrong offset shows up as a wrong number.
float floatAt(const void* record, std::size_t offset)
{
    float value;
    std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof(value));
    return value;
}

// Writes `value` into `width` bits at `shift` of the record's 32-bit word at `offset`.
void putBits(FullRecord& record, std::size_t offset, unsigned shift, unsigned width,
             std::uint32_t value)
{
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&record);
    std::uint32_t w = word(&record, offset);
    // A width of 32 would shift by the full word size, which is undefined, so callers stay at 31
    // or below. Width 3 at shift 12, for example, gives the mask 0x7000.
    const std::uint32_t mask = ((1u << width) - 1u) << shift;
    // Clears the old field before setting the new one, so the other bits of the word keep their
    // values. Bits of the value beyond the width are dropped by the second mask.
    w = (w & ~mask) | ((value << shift) & mask);
    std::memcpy(bytes + offset, &w, sizeof(w));
}

TEST(RenderPassState, DefaultBlock)
{
    const Block block;
    // From the low end: source factor 1, destination factor 0, stencil reference 0, stencil mask
    // 0xFF in bits 16 to 23, and depth function 3 from bit 27, since 3 << 27 is 0x18000000.
    EXPECT_EQ(block.getPackedWord(0), 0x18FF0001u);
    // The low three bits hold stencil function 7 (always). Bits 19 and 20 are the depth test and
    // depth mask flags, which together make 0x00180000.
    EXPECT_EQ(block.getPackedWord(1), 0x00180007u);
    EXPECT_EQ(block.BlendColor.color, 0u);
    EXPECT_EQ(block.LineWidth, 1.0f);
    EXPECT_EQ(block.PointSize, 1.0f);
    EXPECT_EQ(block.PolygonOffsetFactor, 0.0f);
    EXPECT_EQ(block.PolygonOffsetUnits, 1.0f);
    EXPECT_EQ(block.SampleCoverageValue, 1.0f);
    EXPECT_EQ(block.getBlendFactorSrc(), EBF_ONE);
    EXPECT_EQ(block.getDepthFunc(), ECFN_LESS_OR_EQUAL);
    EXPECT_EQ(block.getStencilFunc(), ECFN_ALWAYS);
    EXPECT_TRUE(block.getDepthTestEnable());
    EXPECT_TRUE(block.getDepthMask());
    EXPECT_FALSE(block.getBlendEnable());
    // Two packed words, the colour and five floats make eight 4-byte members. With no padding left
    // over, a byte-wise comparison sees field data only.
    EXPECT_EQ(sizeof(Block), 32u);
}

// Pins the raw bytes of a default record, because the field table further down addresses it by
// offset and bit position. A change of layout fails here first.
TEST(RenderPassState, DefaultFullRecordHoldsTheEffectDataDefaults)
{
    const collada::SPass<collada::SRenderStatesGLES> pass;
    const FullRecord& record = pass.RenderState;
    const collada::SPass<collada::SRenderStatesProgrammable> programmable;
    // Both kinds of pass must start from the same bytes, so checking one record in detail covers
    // the other too.
    EXPECT_EQ(std::memcmp(&programmable.RenderState, &record, sizeof(record)), 0);
    ASSERT_EQ(sizeof(record), 76u);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&record);
    const std::vector<unsigned char> head(bytes, bytes + 8);
    // Byte 0 holds the two blend factors (1 and 0), byte 2 the stencil reference and byte 3 the
    // stencil mask, 0xFF by default.
    EXPECT_EQ(head, (std::vector<unsigned char>{0x01, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0xFF}));
    // Stencil function 7 sits in bits 18 to 20, which gives 0x001C0000. The remaining 0x0F00 lies
    // in bits the conversion does not read.
    EXPECT_EQ(word(&record, 8), 0x001C0F00u);
    // Depth function 3 from bit 12 gives 0x3000, and the depth test and depth mask flags are bits
    // 22 and 23. Bit 24 is also set but is not converted.
    EXPECT_EQ(word(&record, 12), 0x01C03007u);
    EXPECT_EQ(word(&record, 16), 0u);
    EXPECT_EQ(word(&record, 20), 0u);
    EXPECT_EQ(word(&record, 24), 0u);
    const std::vector<float> floats = {
        floatAt(&record, 28), floatAt(&record, 32), floatAt(&record, 36), floatAt(&record, 40),
        floatAt(&record, 44), floatAt(&record, 48), floatAt(&record, 52), floatAt(&record, 56)};
    EXPECT_EQ(floats, (std::vector<float>{1, 0, 1, 1, 1, 0, 1, 1}));
    for (std::size_t offset = 60; offset < 76; offset += 4)
        EXPECT_EQ(word(&record, offset), 0u) << offset;

    // The two sets of defaults are laid out differently, so this ties them together: converting an
    // untouched record must give an untouched block.
    EXPECT_EQ(Block(record), Block());
}

// One field of the full record: where its bits lie, a value to put there, and the block field
// it must land in.
struct SFieldCase {
    const char* field;
    std::size_t offset;
    // Counted from the low bit of the 32-bit word at the offset, not from the start of the record.
    unsigned shift;
    unsigned width;
    std::uint32_t value;
    detail::renderpass::SPackedField target;
};

// Changes one field at a time in a default record and compares the whole block with a default
// block changed in the same field. That catches a value that is lost, one that lands in the wrong
// place and one that spills into a neighbour.
TEST(RenderPassState, EachFieldOfTheFullRecordLandsInItsBlockField)
{
    // Each value fits its width and differs from the field's default, so a conversion that skips
    // the field cannot pass by chance. That is why the depth test and depth mask flags, which
    // default to 1, are put to 0 here.
    const std::vector<SFieldCase> cases = {
        {"BlendFactorSrc", 0, 0, 4, 10, Block::BlendFactorSrcField},
        {"BlendFactorDest", 0, 4, 4, 9, Block::BlendFactorDestField},
        {"StencilFuncRef", 0, 16, 8, 0xA5, Block::StencilFuncRefField},
        {"StencilFuncMask", 0, 24, 8, 0x3C, Block::StencilFuncMaskField},
        {"BlendEquation", 8, 12, 3, 4, Block::BlendEquationField},
        {"StencilFunc", 8, 18, 3, 2, Block::StencilFuncField},
        {"StencilOpFail", 8, 21, 3, 5, Block::StencilOpFailField},
        {"StencilOpZFail", 8, 24, 3, 6, Block::StencilOpZFailField},
        {"StencilOpZPass", 8, 27, 3, 7, Block::StencilOpZPassField},
        {"CullFace", 8, 30, 2, 2, Block::CullFaceField},
        {"DepthFunc", 12, 12, 3, 6, Block::DepthFuncField},
        {"PolygonModeFront", 12, 15, 2, 2, Block::PolygonModeFrontField},
        {"PolygonModeBack", 12, 17, 2, 1, Block::PolygonModeBackField},
        {"BlendEnable", 12, 19, 1, 1, Block::BlendEnableField},
        {"CullFaceEnable", 12, 20, 1, 1, Block::CullFaceEnableField},
        {"FrontFace", 12, 21, 1, 1, Block::FrontFaceField},
        {"DepthTestEnable", 12, 22, 1, 0, Block::DepthTestEnableField},
        {"DepthMask", 12, 23, 1, 0, Block::DepthMaskField},
        {"PolygonOffsetFillEnable", 12, 25, 1, 1, Block::PolygonOffsetFillEnableField},
        {"PolygonOffsetLineEnable", 12, 26, 1, 1, Block::PolygonOffsetLineEnableField},
        {"PolygonOffsetPointEnable", 12, 27, 1, 1, Block::PolygonOffsetPointEnableField},
        {"SampleAlphaToCoverageEnable", 12, 28, 1, 1, Block::SampleAlphaToCoverageEnableField},
        {"SampleCoverageEnable", 12, 29, 1, 1, Block::SampleCoverageEnableField},
        {"SampleCoverageInvert", 12, 30, 1, 1, Block::SampleCoverageInvertField},
        {"StencilTestEnable", 16, 0, 1, 1, Block::StencilTestEnableField},
    };
    for (const SFieldCase& c : cases) {
        SCOPED_TRACE(c.field);
        // A fresh record for each case keeps the previous case's bits out of the comparison.
        FullRecord record;
        putBits(record, c.offset, c.shift, c.width, c.value);
        Block expected;
        expected.setField(c.target, c.value);
        const Block block(record);
        EXPECT_EQ(block.getField(c.target), c.value);
        EXPECT_EQ(block, expected);
        // The second word uses 28 bits: four stencil fields of three bits, two polygon modes of
        // two bits and twelve single bits. The top four must stay 0, or blocks with equal fields
        // would compare as different.
        EXPECT_EQ(block.getPackedWord(1) >> 28, 0u);
    }
}

// Covers the members that are copied whole rather than packed. The five floats have different
// values, so two of them swapped would be noticed.
TEST(RenderPassState, ColourAndFloatsOfTheFullRecordAreCopied)
{
    FullRecord record;
    record.BlendColor = SColor(1, 2, 3, 4);
    record.LineWidth = 2.5f;
    record.PointSize = 3.5f;
    record.PolygonOffsetFactor = -1.25f;
    record.PolygonOffsetUnits = 4.0f;
    record.SampleCoverageValue = 0.5f;
    const Block block(record);
    EXPECT_EQ(block.BlendColor, SColor(1, 2, 3, 4));
    // The colour follows the two packed words, hence offset 8, and the floats follow it from
    // offset 12.
    EXPECT_EQ(word(&block, 8), record.BlendColor.color);
    const std::vector<float> floats = {floatAt(&block, 12), floatAt(&block, 16),
                                       floatAt(&block, 20), floatAt(&block, 24),
                                       floatAt(&block, 28)};
    EXPECT_EQ(floats, (std::vector<float>{2.5f, 3.5f, -1.25f, 4.0f, 0.5f}));
    // Changing the plain members must leave both packed words at their defaults.
    EXPECT_EQ(block.getPackedWord(0), 0x18FF0001u);
    EXPECT_EQ(block.getPackedWord(1), 0x00180007u);
}

// Fills the gaps between the converted fields and the members the conversion ignores. If any of
// them reached the block, two passes that render alike would compare as different.
TEST(RenderPassState, WhatTheConversionDoesNotReadChangesNothing)
{
    FullRecord record;
    record.Other1 = 0x5A;
    std::memset(record.Other4, 0x77, sizeof(record.Other4));
    putBits(record, 8, 0, 12, 0xFFF);
    // These three bits lie between the blend equation, which ends at bit 14, and the stencil
    // function, which starts at bit 18.
    putBits(record, 8, 15, 3, 7);
    putBits(record, 12, 0, 12, 0xABC);
    // This bit is 1 in a default record, so it has to be cleared, not set, to differ from the
    // default.
    putBits(record, 12, 24, 1, 0);
    putBits(record, 12, 31, 1, 1);
    // Only bit 0 of this word is converted, as the stencil test flag, so the 31 bits above it are
    // filled.
    putBits(record, 16, 1, 31, 0x7FFFFFFF);
    record.Other24 = 0xDEADBEEF;
    record.Other28 = 9.0f;
    record.Other32 = 9.0f;
    record.Other36 = 9.0f;
    std::memset(record.Other60, 0xEE, sizeof(record.Other60));
    EXPECT_EQ(Block(record), Block());
}

TEST(RenderPassState, TheFallbackPassRecordGivesLinePolygonModes)
{
    FullRecord record;
    // Differs from the default 0x01C03007 by bits 15 and 17, the lowest bits of the front and back
    // polygon modes. Both modes therefore read as 1, which is EPM_LINE, and the depth function
    // stays 3.
    record.DepthPolygonFlagBits = 0x01C2B007;
    Block expected;
    expected.setPolygonModeFront(EPM_LINE);
    expected.setPolygonModeBack(EPM_LINE);
    EXPECT_EQ(Block(record), expected);
}

// An oversized value must be cut to its own field. Without the mask its high bits would run into
// the next field of the same word.
TEST(RenderPassState, SettersMaskToTheFieldWidth)
{
    Block block;
    // 0x1E & 0xF is 0xE, the saturate factor. The dropped bit 4 would otherwise have set the
    // lowest bit of the destination factor, which is checked next.
    block.setBlendFactorSrc(static_cast<E_BLEND_FACTOR>(0x1E));
    EXPECT_EQ(block.getBlendFactorSrc(), EBF_SRC_ALPHA_SATURATE);
    EXPECT_EQ(block.getBlendFactorDest(), EBF_ZERO);
    // 7 cut to two bits is 3. The depth function shares the word, so it is read back to show that
    // it did not move.
    block.setCullFace(static_cast<E_FACE_SIDE>(7));
    EXPECT_EQ(block.getCullFace(), 3);
    EXPECT_EQ(block.getDepthFunc(), ECFN_LESS_OR_EQUAL);
    block.setDepthFunc(ECFN_SEPARATE);  // 8 does not fit three bits
    EXPECT_EQ(block.getDepthFunc(), ECFN_NEVER);
    EXPECT_EQ(block.getCullFace(), 3);
    block.setField(Block::StencilTestEnableField, 0xFFFFFFFFu);
    // The flag is one bit wide, so even an all-ones value adds only bit 27, 0x08000000, to the
    // default word.
    EXPECT_EQ(block.getPackedWord(1), 0x08180007u);
}

TEST(RenderPassState, ComparisonIsByteWiseAndTheSortHashTakesTheSourceFactor)
{
    Block a;
    Block b;
    EXPECT_TRUE(a == b);
    // This float lies outside the packed words, so the comparison has to reach the end of the
    // block to see it.
    b.SampleCoverageValue = 0.75f;
    EXPECT_TRUE(a != b);
    b = a;
    b.PolygonOffsetFactor = -0.0f;  // equal as floats, not as bytes
    EXPECT_TRUE(a != b);

    // The source factor starts at bit 8 of the hash bits: EBF_ONE is 1 and gives 0x100, and the
    // factor with value 5 gives 0x500.
    EXPECT_EQ(a.getSortHashBits(), 0x100u);
    b = a;
    b.setBlendFactorSrc(EBF_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(b.getSortHashBits(), 0x500u);
    // The destination factor, the blend flag and the line width take no part in the hash bits, so
    // blocks that differ can share them. Equal hash bits do not mean equal blocks.
    b.setBlendFactorDest(EBF_DST_COLOR);
    b.setBlendEnable(true);
    b.LineWidth = 4.0f;
    EXPECT_EQ(b.getSortHashBits(), 0x500u);
}

// Walks the set by index, so the result shows the order in which the set keeps its attributes as
// well as their names.
std::vector<std::string> attributeNames(io::IAttributes* set)
{
    std::vector<std::string> names;
    for (int i = 0; i < set->getAttributeCount(); ++i)
        names.push_back(set->getAttributeName(i));
    return names;
}

// Fixes the written form: the names, their order, the display names of enumerations and the
// attribute types. Renaming a field or an enumeration literal changes what existing files mean to
// the reader.
TEST(RenderPassState, SerializesEveryFieldInOrderWithEnumerationsByName)
{
    const auto set = testsupport::adopt(new io::CAttributes);
    Block block;
    block.setBlendFactorSrc(EBF_SRC_ALPHA);
    block.setBlendFactorDest(EBF_ONE_MINUS_SRC_ALPHA);
    block.setStencilFuncRef(200);
    block.serializeAttributes(set.get());
    EXPECT_EQ(attributeNames(set.get()), (std::vector<std::string>{"BlendEnable",
                                                                   "BlendColor",
                                                                   "BlendEquation",
                                                                   "BlendFactorSrc",
                                                                   "BlendFactorDest",
                                                                   "CullFaceEnable",
                                                                   "CullFace",
                                                                   "FrontFace",
                                                                   "DepthTestEnable",
                                                                   "DepthFunc",
                                                                   "DepthMask",
                                                                   "LineWidth",
                                                                   "PointSize",
                                                                   "PolygonModeFront",
                                                                   "PolygonModeBack",
                                                                   "PolygonOffsetFillEnable",
                                                                   "PolygonOffsetLineEnable",
                                                                   "PolygonOffsetPointEnable",
                                                                   "PolygonOffsetFactor",
                                                                   "PolygonOffsetUnits",
                                                                   "SampleAlphaToCoverageEnable",
                                                                   "SampleCoverageEnable",
                                                                   "SampleCoverageInvert",
                                                                   "SampleCoverageValue",
                                                                   "StencilTestEnable",
                                                                   "StencilFunc",
                                                                   "StencilFuncRef",
                                                                   "StencilFuncMask",
                                                                   "StencilOpFail",
                                                                   "StencilOpZFail",
                                                                   "StencilOpZPass"}));
    EXPECT_STREQ(set->getEnum("BlendFactorSrc"), "Source Alpha");
    EXPECT_STREQ(set->getEnum("BlendFactorDest"), "1 - Source Alpha");
    EXPECT_STREQ(set->getEnum("BlendEquation"), "Add");
    EXPECT_STREQ(set->getEnum("DepthFunc"), "Less or Equal");
    EXPECT_STREQ(set->getEnum("CullFace"), "Back");
    EXPECT_STREQ(set->getEnum("FrontFace"), "Counterclockwise");
    EXPECT_STREQ(set->getEnum("PolygonModeBack"), "Fill");
    EXPECT_STREQ(set->getEnum("StencilFunc"), "Always");
    EXPECT_STREQ(set->getEnum("StencilOpZPass"), "Keep");
    EXPECT_EQ(set->getAttributeType("DepthMask"), io::EAK_BOOL);
    EXPECT_EQ(set->getAttributeType("BlendColor"), io::EAK_COLOR);
    EXPECT_EQ(set->getAttributeType("LineWidth"), io::EAK_FLOAT);
    // 200 is above 127, so an eight-bit field read back as signed would give -56 here. The mask's
    // 255 would likewise turn into -1.
    EXPECT_EQ(set->getInt("StencilFuncRef"), 200);
    EXPECT_EQ(set->getInt("StencilFuncMask"), 255);
}

TEST(RenderPassState, DeserializingReadsNamesAndMasksWhatDoesNotFit)
{
    const auto set = testsupport::adopt(new io::CAttributes);
    // Starts from a complete set of defaults, so that only the four attributes replaced below can
    // cause a difference.
    Block().serializeAttributes(set.get());
    set->setAttribute("BlendFactorSrc", "Destination Alpha", nullptr);
    set->setAttribute("StencilFuncRef", 300);
    set->setAttribute("StencilFuncMask", -1);
    set->setAttribute("BlendFactorDest", "Bogus", nullptr);
    Block block;
    block.deserializeAttributes(set.get());
    EXPECT_EQ(block.getBlendFactorSrc(), EBF_DST_ALPHA);
    // 300 is 0x12C, so the low eight bits leave 0x2C, which is 44.
    EXPECT_EQ(block.getStencilFuncRef(), 300 & 0xFF);
    EXPECT_EQ(block.getStencilFuncMask(), 0xFF);
    // An unknown name reads as -1: all ones in its own four bits, nothing beyond.
    EXPECT_EQ(block.getBlendFactorDest(), EBF_SEPARATE);
    EXPECT_EQ(block.getBlendFactorSrc(), EBF_DST_ALPHA);
    // The blend equation was not replaced, so it shows that the -1 from the unknown name was
    // masked before it was stored.
    EXPECT_EQ(block.getBlendEquation(), EBE_ADD);
}

// Reading does not keep a block's earlier values for attributes that are absent. Each one is
// overwritten with what the set returns for a missing name.
TEST(RenderPassState, AnEmptySetGivesTheSetsDefaultsMasked)
{
    const auto set = testsupport::adopt(new io::CAttributes);
    Block block;
    block.deserializeAttributes(set.get());
    // Every enumeration -1, masked; integers 0; flags false.
    EXPECT_EQ(block.getPackedWord(0), 0xFF0000FFu);
    // The low 16 bits are the four stencil enumerations and the two polygon modes, all ones. Bit
    // 18 is the front face, an enumeration of a single bit, while the flags around it are 0.
    EXPECT_EQ(block.getPackedWord(1), 0x0004FFFFu);
    EXPECT_EQ(block.BlendColor.color, 0u);
    // The block's own default is 1.0f, so a 0 here shows that the field was overwritten and not
    // skipped.
    EXPECT_EQ(block.LineWidth, 0.0f);
    EXPECT_EQ(block.SampleCoverageValue, 0.0f);
}

// A block with every field away from its default.
Block unusualBlock()
{
    // The round-trip tests rely on this block: a field left at its default would pass even if it
    // were never written or read. A field added to the block needs a line here too.
    Block block;
    block.setBlendFactorSrc(EBF_SRC_ALPHA);
    block.setBlendFactorDest(EBF_ONE_MINUS_CONSTANT_ALPHA);
    block.setStencilFuncRef(17);
    block.setStencilFuncMask(0x0F);
    block.setBlendEquation(EBE_REVERSE_SUBTRACT);
    block.setDepthFunc(ECFN_GREATER_OR_EQUAL);
    block.setCullFace(EFS_FRONT_AND_BACK);
    block.setStencilFunc(ECFN_NOT_EQUAL);
    block.setStencilOpFail(ESO_INCREMENT_WRAP);
    block.setStencilOpZFail(ESO_DECREMENT_WRAP);
    block.setStencilOpZPass(ESO_SEPARATE);
    block.setPolygonModeFront(EPM_POINT);
    block.setPolygonModeBack(EPM_LINE);
    block.setBlendEnable(true);
    block.setCullFaceEnable(true);
    block.setFrontFace(EFW_CLOCKWISE);
    block.setDepthTestEnable(false);
    block.setDepthMask(false);
    block.setPolygonOffsetFillEnable(true);
    block.setPolygonOffsetLineEnable(true);
    block.setPolygonOffsetPointEnable(true);
    block.setSampleAlphaToCoverageEnable(true);
    block.setSampleCoverageEnable(true);
    block.setSampleCoverageInvert(true);
    block.setStencilTestEnable(true);
    block.BlendColor = SColor(255, 0, 51, 102);  // channels that are exact in 6 digits of /255
    // These floats are exact in binary and short in decimal, so they come back from text with the
    // same bytes, as the byte-wise comparison demands.
    block.LineWidth = 2.5f;
    block.PointSize = 0.125f;
    block.PolygonOffsetFactor = -1.5f;
    block.PolygonOffsetUnits = 3.0f;
    block.SampleCoverageValue = 0.25f;
    return block;
}

TEST(RenderPassState, RoundTripsThroughAnAttributeSet)
{
    const auto set = testsupport::adopt(new io::CAttributes);
    const Block original = unusualBlock();
    original.serializeAttributes(set.get());
    // Starts at the defaults, which differ from the original, so a field that is not read back
    // makes the comparison fail.
    Block copy;
    copy.deserializeAttributes(set.get());
    EXPECT_EQ(copy, original);
}

// The flag is raised only when the new block differs. Since this test clears it by hand first, a
// needless raise is visible.
TEST(RenderPass, ReplacingTheBlockSetsTheChangedFlagOnlyOnADifference)
{
    SRenderPass pass;
    EXPECT_EQ(pass.Changed, 1);
    pass.Changed = 0;
    pass.setRenderState(Block());
    EXPECT_EQ(pass.Changed, 0);
    Block other;
    // One float is enough of a difference, as the blocks are compared by their bytes.
    other.SampleCoverageValue = 0.5f;
    pass.setRenderState(other);
    EXPECT_EQ(pass.Changed, 1);
    EXPECT_EQ(pass.RenderState, other);
}

// Without options a pass writes one group, its render states. With the extended flag a shader
// group comes before it, which moves the render states to the second place.
TEST(RenderPass, WritesItsShaderOnlyInTheExtendedForm)
{
    const auto shader = testsupport::adopt(new CNullShader(7, "pass shader", nullptr));
    SRenderPass pass;
    pass.Shader = shader.get();
    pass.RenderState = unusualBlock();

    const auto plain = testsupport::adopt(new io::CAttributes);
    pass.serializeAttributes(plain.get());
    ASSERT_EQ(plain->getGroupsCount(), 1);
    // Makes the group current, so that the name and count below refer to it. The pop afterwards
    // goes back to the parent.
    plain->setGroup(0);
    EXPECT_EQ(plain->getGroupName(), "Render States");
    // 25 packed fields and six plain members, the colour and five floats, make 31.
    EXPECT_EQ(plain->getAttributeCount(), 31);
    plain->pop();

    const auto extended = testsupport::adopt(new io::CAttributes);
    io::SAttributeReadWriteOptions options;
    options.flags = io::SAttributeReadWriteOptions::EXTENDED;
    pass.serializeAttributes(extended.get(), &options);
    ASSERT_EQ(extended->getGroupsCount(), 2);
    extended->setGroup(0);
    EXPECT_EQ(extended->getGroupName(), "Shader");
    EXPECT_EQ(extended->getString("Name"), "pass shader");
    extended->pop();

    SRenderPass copy;
    copy.Changed = 0;
    copy.deserializeAttributes(extended.get(), &options);
    EXPECT_EQ(copy.RenderState, pass.RenderState);
    // Reading restores the render states but no shader, even though the set holds the shader's
    // name. Whoever reads a pass must set its shader separately.
    EXPECT_EQ(copy.Shader, nullptr);
    EXPECT_EQ(copy.Changed, 1);
}

// A missing render state group does not leave the pass alone: the earlier block is replaced by the
// masked fallback values of an empty set.
TEST(RenderPass, ReadingWithoutRenderStatesGivesTheSetsDefaultsAndSetsTheFlag)
{
    const auto set = testsupport::adopt(new io::CAttributes);
    SRenderPass pass;
    pass.RenderState = unusualBlock();
    pass.Changed = 0;
    pass.deserializeAttributes(set.get());
    // The same empty set read straight into a block gives the expected value, so the pass must
    // behave exactly like the block alone.
    Block expected;
    expected.deserializeAttributes(set.get());
    EXPECT_EQ(pass.RenderState, expected);
    EXPECT_EQ(pass.RenderState.getPackedWord(0), 0xFF0000FFu);
    EXPECT_EQ(pass.Changed, 1);
}

// Writes and reads attribute XML files below the data root under the environment's locale.
class RenderPassStateXml : public iotest::DataRootTest {
protected:
    // As a member of the fixture it lasts through the whole test body, so writing and reading both
    // run under that locale. One with a decimal comma could turn 2.5 into "2,5" in code that
    // formats by locale.
    attributefile::CScopedEnvironmentLocale locale;
};

TEST_F(RenderPassStateXml, RoundTripsThroughAnAttributeXmlFile)
{
    const Block original = unusualBlock();
    {
        // The set used for writing ends with this scope, so the values read below can come only
        // from the file.
        const auto set = testsupport::adopt(new io::CAttributes);
        original.serializeAttributes(set.get());
        attributefile::write(set.get(), "pass.xml");
    }
    // xmllint returns 0 for a well-formed document and prints nothing with --noout. The tool must
    // be installed for this test to pass.
    EXPECT_EQ(
        testsupport::runCommand("xmllint --noout " + testsupport::shellQuote(diskPath("pass.xml"))),
        0);

    const auto set = testsupport::adopt(new io::CAttributes);
    EXPECT_TRUE(attributefile::read("pass.xml", set.get()));
    Block copy;
    copy.deserializeAttributes(set.get());
    EXPECT_EQ(copy, original);
    EXPECT_EQ(copy.getBlendFactorDest(), EBF_ONE_MINUS_CONSTANT_ALPHA);
    EXPECT_EQ(copy.PointSize, 0.125f);
}

}  // namespace
