// The driver's global parameters: registration with its refusals and their log lines, the
// block's growth and packing, removal rules, value access through the shared template, and the
// attribute form of definitions and values, in memory and through an attribute XML file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AttributeFileSupport.h"
#include "talvek/io/CAttributes.h"
#include "talvek/io/SAttributeReadWriteOptions.h"
#include "talvek/video/CGlobalMaterialParameterManager.h"
#include "talvek/video/MaterialParameterTestSupport.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace {

using namespace paramtest;
using core::vector2d;
using testsupport::TalvekAllocScope;
using Manager = CGlobalMaterialParameterManager;

// Pointer size, used because light and texture slots are expected to take one pointer each.
// Offsets written as multiples of it hold on 32-bit and 64-bit builds alike.
constexpr unsigned P = sizeof(void*);

// Every test starts from a fresh manager with no parameters. The name `log`, used throughout but
// not declared here, comes from the base fixture, and tests compare its lines exactly, so an extra
// log line fails them just as a missing one does.
class GlobalMaterialParameters : public EngineTest {
protected:
    Manager manager{nullptr};

    // The parameters a driver registers: 8 dynamic lights, the scene ambient light, four fog
    // slots of colour, density and start/end.
    void registerDriverParameters()
    {
        // The buffer is overwritten for every name, so registration has to keep its own copy of
        // the text. The later lookup of "FogStartEnd2" would fail if the manager held on to this
        // pointer.
        char name[32];
        for (unsigned char i = 0; i < 8; ++i) {
            std::snprintf(name, sizeof(name), "DynamicLight%u", i);
            // The last argument is the sub-ID, here the light's number; parameters without one
            // pass 255. A failing ASSERT leaves this helper but not the calling test, which goes
            // on with fewer parameters registered.
            ASSERT_EQ(manager.addParameter(name, ESPT_LIGHT, ESPVT_LIGHT, 1, i), i);
        }
        ASSERT_EQ(manager.addParameter("SceneAmbientLight", ESPT_SCENE_AMBIENT_LIGHT, ESPVT_COLORF,
                                       1, 255),
                  8);
        // The order colour, density, start/end fixes both ids and offsets: slot i takes the ids 9
        // + 3i to 11 + 3i and 4 + 4 + 8 = 16 bytes. Changing it means changing the id and offset
        // arithmetic in the tests that call this helper.
        for (int i = 0; i < 4; ++i) {
            std::snprintf(name, sizeof(name), "FogColor%d", i);
            ASSERT_NE(manager.addParameter(name, ESPT_FOG_COLOR, ESPVT_COLOR, 1, 255), 0xFFFF);
            std::snprintf(name, sizeof(name), "FogDensity%d", i);
            ASSERT_NE(manager.addParameter(name, ESPT_FOG_DENSITY, ESPVT_FLOAT, 1, 255), 0xFFFF);
            std::snprintf(name, sizeof(name), "FogStartEnd%d", i);
            ASSERT_NE(manager.addParameter(name, ESPT_FOG_START_END, ESPVT_FLOAT2, 1, 255), 0xFFFF);
        }
    }
};

TEST_F(GlobalMaterialParameters, DriverParametersLieOneAfterAnotherInRegistrationOrder)
{
    registerDriverParameters();
    // 8 lights + 1 ambient + 4 x 3 fog parameters = 21. The check also stops the test if the
    // helper gave up halfway, before the lookups below dereference a null definition.
    ASSERT_EQ(manager.size(), 21);
    for (unsigned short id = 0; id < 8; ++id) {
        const SShaderParameterDef* def = manager.getParameterDef(id);
        ASSERT_NE(def, nullptr);
        // Index is a byte offset into the value block, not a position in a list: with 8-byte
        // pointers, light 3 lies at byte 24.
        EXPECT_EQ(def->Index, id * P);
        EXPECT_EQ(def->SubID, id);
        EXPECT_EQ(def->getType(), ESPT_LIGHT);
    }
    const SShaderParameterDef* ambient = manager.getParameterDef(8);
    EXPECT_STREQ(ambient->Name.c_str(), "SceneAmbientLight");
    EXPECT_EQ(ambient->Index, 8 * P);
    EXPECT_EQ(ambient->SubID, 255);
    // Behind the eight light pointers and the ambient colour's four floats. With 8-byte pointers
    // this starts at 80, and the four turns of the loop carry it to 144, which must then be the
    // whole data size: no padding between the values or at the end.
    std::uint32_t offset = 8 * P + 16;
    for (unsigned short id = 9; id < 21; id += 3) {
        EXPECT_EQ(manager.getParameterDef(id)->Index, offset);
        EXPECT_EQ(manager.getParameterDef(id + 1)->Index, offset + 4);
        EXPECT_EQ(manager.getParameterDef(id + 2)->Index, offset + 8);
        offset += 16;
    }
    EXPECT_EQ(manager.getParameterDataSize(), offset);
    // Slot 2 starts at id 9 + 2 x 3 = 15, and its start/end pair is the third entry, so 17.
    EXPECT_EQ(manager.getId("FogStartEnd2"), 17);
    // 21 is the first id past the end, and 0xFFFF is what a refused registration returns. Both
    // must give null, so a caller may look up the result of a failed addParameter without reading
    // outside the list.
    EXPECT_EQ(manager.getParameterDef(21), nullptr);
    EXPECT_EQ(manager.getParameterDef(0xFFFF), nullptr);
}

TEST_F(GlobalMaterialParameters, EachRefusalIsLoggedAndRegistersNothing)
{
    // One parameter with a value is registered up front, so that every refusal below can be shown
    // to leave the list, the block and the stored value as they were.
    ASSERT_EQ(manager.addParameter("Fog", ESPT_FOG_DENSITY, ESPVT_FLOAT, 1, 255), 0);
    ASSERT_TRUE(manager.setParameter(0, 0, 0.75f));
    log.clear();
    struct SCase {
        const char* name;
        E_SHADER_PARAMETER_TYPE type;
        E_SHADER_PARAMETER_VALUE_TYPE valueType;
        unsigned arraySize;
        unsigned short id;
        const char* line;
    };
    // The duplicate is the one refusal that returns a usable id: "Fog" gives 0, the id of the
    // existing parameter, although type and array size differ. The values 58 and 21 must be
    // treated like the unknown enumerators. The last case asks for 16 x 0x10000000 = 4294967296
    // bytes, which is 2^32 and would wrap to 0 in 32-bit arithmetic, so the size has to be
    // computed wider before it is compared; the 4 in its message is the room "Fog" already uses.
    const std::vector<SCase> cases = {
        {nullptr, ESPT_CONSTANT, ESPVT_FLOAT, 1, 0xFFFF, "addParameter: invalid parameter name"},
        {"", ESPT_CONSTANT, ESPVT_FLOAT, 1, 0xFFFF, "addParameter: invalid parameter name"},
        {"Fog", ESPT_COLOR, ESPVT_COLOR, 4, 0, "Global parameter exists already: Fog"},
        {"A", ESPT_UNKNOWN, ESPVT_FLOAT, 1, 0xFFFF, "A: unknown parameter type"},
        {"B", static_cast<E_SHADER_PARAMETER_TYPE>(58), ESPVT_FLOAT, 1, 0xFFFF,
         "B: unknown parameter type"},
        {"C", ESPT_CONSTANT, ESPVT_UNKNOWN, 1, 0xFFFF, "C: unknown parameter value type"},
        {"D", ESPT_CONSTANT, static_cast<E_SHADER_PARAMETER_VALUE_TYPE>(21), 1, 0xFFFF,
         "D: unknown parameter value type"},
        {"E", ESPT_CONSTANT, ESPVT_FLOAT, 0, 0xFFFF, "E: null array size"},
        {"F", ESPT_CONSTANT, ESPVT_FLOAT4, 0x10000000, 0xFFFF,
         "CGlobalMaterialParameterManager::addParameter: F needs 4294967296 bytes behind 4, "
         "more than a block holds"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Cleared per case, so that the comparison below proves exactly one line for this refusal.
        log.clear();
        EXPECT_EQ(manager.addParameter(c.name, c.type, c.valueType, c.arraySize, 255), c.id);
        EXPECT_EQ(log.texts(), std::vector<std::string>{c.line});
        EXPECT_EQ(manager.size(), 1);
        EXPECT_EQ(manager.getParameterDataSize(), 4u);
    }
    // The duplicate asked for a colour array of four under the same name; the old definition and
    // its value must have survived that and all the other refusals.
    const SShaderParameterDef* kept = manager.getParameterDef(0);
    EXPECT_EQ(kept->getType(), ESPT_FOG_DENSITY);
    float value = 0;
    ASSERT_TRUE(manager.getParameter(0, 0, value));
    EXPECT_EQ(value, 0.75f);
}

TEST_F(GlobalMaterialParameters, NoMemoryForTheBlockIsLoggedAndRefused)
{
    // Makes the next engine allocation fail, so the registration runs out of memory. The retry at
    // the end gets id 0 without a duplicate line, which shows that the failed attempt left neither
    // a name nor an id behind.
    testsupport::failNextTalvekAllocs(1);
    EXPECT_EQ(manager.addParameter("Big", ESPT_CONSTANT, ESPVT_FLOAT4, 4, 255), 0xFFFF);
    EXPECT_EQ(log.texts(), std::vector<std::string>{
                               "CGlobalMaterialParameterManager::addParameter: no memory for Big"});
    EXPECT_EQ(manager.size(), 0);
    EXPECT_EQ(manager.addParameter("Big", ESPT_CONSTANT, ESPVT_FLOAT4, 4, 255), 0);
}

TEST_F(GlobalMaterialParameters, TheBlockDoublesFromOneAndKeepsItsValues)
{
    // A light slot is a power of two: the first block is exactly its size, and packed.
    ASSERT_EQ(manager.addParameter("Light", ESPT_LIGHT, ESPVT_LIGHT, 1, 0), 0);
    // Capacity starts from 1 and doubles until the value fits, so a pointer-sized first value ends
    // exactly at its own size. Capacity and used size are then equal, which is what isPacked
    // reports.
    EXPECT_EQ(manager.getParameterBlockCapacity(), P);
    EXPECT_TRUE(manager.isPacked());
    const LightPtr light = makeLight();
    ASSERT_TRUE(manager.setParameter(0, 0, light));

    struct SStep {
        const char* name;
        E_SHADER_PARAMETER_VALUE_TYPE valueType;
        unsigned arraySize;
    };
    // With 8-byte pointers the used size runs 8, 24, 28, 52, 53 while the capacity runs 8, 32, 32,
    // 64, 64. So the steps cover both growth and a value that fits into room already there.
    const std::vector<SStep> steps = {{"Ambient", ESPVT_COLORF, 1},
                                      {"Density", ESPVT_FLOAT, 1},
                                      {"Range", ESPVT_FLOAT2, 3},
                                      {"Flag", ESPVT_UBYTE, 1}};
    unsigned used = P;
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.name);
        // Taken before the call, because growth doubles the old capacity rather than starting over
        // from 1.
        const unsigned before = manager.getParameterBlockCapacity();
        const unsigned short id =
            manager.addParameter(step.name, ESPT_CONSTANT, step.valueType, step.arraySize, 255);
        ASSERT_NE(id, 0xFFFF);
        EXPECT_EQ(manager.getParameterDef(id)->Index, used);
        used +=
            detail::SShaderParameterTypeInspection::ValueTypeSize[step.valueType] * step.arraySize;
        EXPECT_EQ(manager.getParameterDataSize(), used);
        // Recomputes the growth rule by hand: double until the used bytes fit, and not at all if
        // they already do. From 8 with 24 bytes used it goes 16, 32.
        unsigned expected = before;
        while (expected < used)
            expected *= 2;
        EXPECT_EQ(manager.getParameterBlockCapacity(), expected);
        EXPECT_EQ(manager.isPacked(), expected == used);
    }
    // The block was reallocated while it held a light pointer. Reading it back gives the same
    // object, and the count of 3 is `light`, the manager's slot and `read`: growth moves the
    // pointer without gaining or losing a reference.
    LightPtr read;
    ASSERT_TRUE(manager.getParameter(0, 0, read));
    EXPECT_EQ(read, light);
    EXPECT_EQ(light->getReferenceCount(), 3);
    // New values start as zero bytes even in room the block had already.
    vector2d<float> range[3] = {{1, 1}, {1, 1}, {1, 1}};
    // Id 3 is "Range". The array was filled with ones first, so the zeros checked below must have
    // come from the block.
    ASSERT_TRUE(manager.getParameter(3, range, 0));
    EXPECT_EQ(range[2], vector2d<float>(0, 0));
}

TEST_F(GlobalMaterialParameters, PackShrinksToTheUsedSizeAndKeepsOffsetsAndValues)
{
    ASSERT_EQ(manager.addParameter("Position", ESPT_CONSTANT, ESPVT_FLOAT3, 1, 255), 0);
    ASSERT_EQ(manager.addParameter("Density", ESPT_CONSTANT, ESPVT_FLOAT, 1, 255), 1);
    ASSERT_EQ(manager.addParameter("Colour", ESPT_CONSTANT, ESPVT_COLOR, 1, 255), 2);
    // 12 + 4 + 4 = 20 bytes. The first parameter takes the block to 16, the second fills it
    // exactly, and the third doubles it to 32.
    EXPECT_EQ(manager.getParameterDataSize(), 20u);
    EXPECT_EQ(manager.getParameterBlockCapacity(), 32u);
    EXPECT_FALSE(manager.isPacked());
    ASSERT_TRUE(manager.setParameter(2, 0, SColor(9, 8, 7, 6)));

    // Opened after the registrations, so that it counts just the allocations made by pack.
    const TalvekAllocScope allocations;
    manager.pack();
    // Packing moves the values into one new block of 20 bytes. The second call finds the block
    // packed already and must return without allocating again, hence the same count of 1 below.
    EXPECT_EQ(allocations.allocationsSince(), 1);
    EXPECT_EQ(manager.getParameterBlockCapacity(), 20u);
    EXPECT_TRUE(manager.isPacked());
    manager.pack();
    EXPECT_EQ(allocations.allocationsSince(), 1);
    SColor colour;
    ASSERT_TRUE(manager.getParameter(2, 0, colour));
    EXPECT_EQ(colour, SColor(9, 8, 7, 6));
    // Still 12 + 4: packing cuts the unused tail and moves no value inside the block, so
    // definitions fetched earlier keep valid offsets.
    EXPECT_EQ(manager.getParameterDef(2)->Index, 16u);
}

TEST_F(GlobalMaterialParameters, AfterARemovalTheBlockIsNeverPackedAgain)
{
    ASSERT_EQ(manager.addParameter("A", ESPT_CONSTANT, ESPVT_FLOAT3, 1, 255), 0);
    ASSERT_EQ(manager.addParameter("B", ESPT_CONSTANT, ESPVT_FLOAT, 1, 255), 1);
    ASSERT_EQ(manager.addParameter("C", ESPT_CONSTANT, ESPVT_FLOAT, 1, 255), 2);
    ASSERT_TRUE(manager.setParameter(2, 0, 5.0f));
    EXPECT_EQ(manager.getParameterBlockCapacity(), 32u);
    // Leaves a hole at bytes 12 to 15, between "A" and "C". From here on pack must do nothing: the
    // capacity stays at 32 though 20 bytes are in use, and switching auto packing off and on does
    // not get round that.
    ASSERT_TRUE(manager.remove(1));
    manager.pack();
    EXPECT_EQ(manager.getParameterBlockCapacity(), 32u);
    manager.setAutoPacking(false);
    manager.setAutoPacking(true);
    EXPECT_EQ(manager.getParameterBlockCapacity(), 32u);
    // The removed bytes stay; the next parameter goes behind the used ones, in the freed id.
    EXPECT_EQ(manager.addParameter("D", ESPT_CONSTANT, ESPVT_FLOAT, 1, 255), 1);
    // The id is reused but the bytes are not: "D" gets id 1 at offset 20, behind "C" at 16. Ids
    // and offsets therefore need not rise together once something has been removed.
    EXPECT_EQ(manager.getParameterDef(1)->Index, 20u);
    float c = 0;
    ASSERT_TRUE(manager.getParameter(2, 0, c));
    EXPECT_EQ(c, 5.0f);
    // Three ids are in use, 0 to 2, so reading id 3 must fail and return false.
    EXPECT_FALSE(manager.getParameter(3, 0, c));
}

TEST_F(GlobalMaterialParameters, SwitchingAutoPackingOnPacks)
{
    ASSERT_EQ(manager.addParameter("A", ESPT_CONSTANT, ESPVT_FLOAT3, 1, 255), 0);
    manager.setAutoPacking(true);  // already on: nothing
    // 12 bytes in a block that doubled to 16. Auto packing is on from the start, yet neither
    // registering nor switching it on again packs; it takes the change from off to on, which cuts
    // the block to 12.
    EXPECT_EQ(manager.getParameterBlockCapacity(), 16u);
    manager.setAutoPacking(false);
    EXPECT_EQ(manager.getParameterBlockCapacity(), 16u);
    manager.setAutoPacking(true);
    EXPECT_EQ(manager.getParameterBlockCapacity(), 12u);
}

TEST_F(GlobalMaterialParameters, GrabbedParametersStayAndRemovalReleasesTheirValues)
{
    ASSERT_EQ(manager.addParameter("Tex", ESPT_TEXTURE, ESPVT_SAMPLER2D, 2, 255), 0);
    ASSERT_EQ(manager.addParameter("Light", ESPT_LIGHT, ESPVT_LIGHT, 1, 0), 1);
    ASSERT_EQ(manager.addParameter("Matrix", ESPT_CONSTANT, ESPVT_FLOAT4X4, 1, 255), 2);
    int deleted = 0;
    // The temporary hands its texture over, leaving the manager with the last reference. `deleted`
    // therefore stays 0 exactly as long as the parameter's value is held.
    ASSERT_TRUE(manager.setParameter(0, 1, makeTexture(&deleted)));
    ASSERT_TRUE(manager.setParameter(2, Matrix(core::IdentityMatrix).setTranslation({1, 2, 3})));
    // Uses are counted: two grabs and one drop leave one use, so neither remove nor removeUnused
    // may take the parameter. Without the second grab the texture would go with the others in
    // removeUnused.
    manager.grabInternal(0);
    manager.grabInternal(0);
    EXPECT_FALSE(manager.remove(0));
    manager.dropInternal(0);
    EXPECT_EQ(manager.removeUnused(), 2);  // the light and the matrix
    EXPECT_EQ(manager.size(), 1);
    EXPECT_EQ(deleted, 0);
    // Dropping the last use does not remove anything by itself. The parameter stays until remove
    // is called, and that call releases the texture.
    manager.dropInternal(0);
    EXPECT_TRUE(manager.remove(0));
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(manager.size(), 0);
    // Removing a parameter that is gone reports false, and removeAll on an empty manager reports
    // that it removed 0.
    EXPECT_FALSE(manager.remove(0));
    EXPECT_EQ(manager.removeAll(), 0);
}

TEST_F(GlobalMaterialParameters, UseCountsOfMissingParametersAreLogged)
{
    // Nothing is registered yet, so id 3 is out of range. The later drop uses an id that did exist
    // but was removed; both must end in a log line instead of touching a definition that is not
    // there.
    manager.grabInternal(3);
    ASSERT_EQ(manager.addParameter("A", ESPT_CONSTANT, ESPVT_FLOAT, 1, 255), 0);
    ASSERT_TRUE(manager.remove(0));
    manager.dropInternal(0);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "CGlobalMaterialParameterManager::grabInternal: no parameter 3",
                               "CGlobalMaterialParameterManager::dropInternal: no parameter 0"}));
}

TEST_F(GlobalMaterialParameters, AnIdentityMatrixIsNotStored)
{
    ASSERT_EQ(manager.addParameter("M", ESPT_TEXTURE_MATRIX, ESPVT_FLOAT4X4, 2, 255), 0);
    const TalvekAllocScope allocations;
    // The second of two matrices. Setting the identity succeeds without an allocation, so the slot
    // cannot hold a matrix of its own; reading it has to produce the identity instead.
    ASSERT_TRUE(manager.setParameter(0, 1, core::IdentityMatrix));
    EXPECT_EQ(allocations.allocationsSince(), 0);
    // Starts as something other than the identity, so that the checks below prove getParameter
    // wrote the result, flag included, rather than leaving the argument alone.
    Matrix read = Matrix().setTranslation({4, 4, 4});
    ASSERT_TRUE(manager.getParameter(0, 1, read));
    EXPECT_TRUE(read.getIdentityFlag());
    EXPECT_EQ(read, core::IdentityMatrix);
}

TEST_F(GlobalMaterialParameters, ClearingAndDestructionReleaseTheValues)
{
    int deleted = 0;
    const LightPtr light = makeLight();
    {
        // Lives in an inner scope, so that its destructor runs while `deleted` and `light` can
        // still be examined.
        Manager other(nullptr);
        ASSERT_EQ(other.addParameter("T", ESPT_TEXTURE, ESPVT_SAMPLER_CUBE, 1, 255), 0);
        ASSERT_EQ(other.addParameter("L", ESPT_LIGHT, ESPVT_LIGHT, 1, 0), 1);
        ASSERT_TRUE(other.setParameter(0, 0, makeTexture(&deleted)));
        ASSERT_TRUE(other.setParameter(1, 0, light));
        // Releases the values but keeps the definitions: ids 0 and 1 accept new values right
        // afterwards. The cleared slots must also be emptied, or setting them again would release
        // the old objects a second time.
        other.clearParameters();
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(light->getReferenceCount(), 1);
        ASSERT_TRUE(other.setParameter(0, 0, makeTexture(&deleted)));
        ASSERT_TRUE(other.setParameter(1, 0, light));
    }
    // A manager destroyed without clearing still lets go of what it held.
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(light->getReferenceCount(), 1);
}

class GlobalMaterialParameterAttributes : public GlobalMaterialParameters {
protected:
    const boost::intrusive_ptr<io::CAttributes> set = testsupport::adopt(new io::CAttributes);

    void fill()
    {
        // Registered against name order on purpose: ids 0 to 3 are Zeta, Alpha, Mid, Count, while
        // the serialized form is sorted by name. Alpha is the one with a sub-ID other than 255,
        // which shows what the attribute form loses.
        ASSERT_EQ(manager.addParameter("Zeta", ESPT_FOG_START_END, ESPVT_FLOAT2, 2, 255), 0);
        ASSERT_EQ(manager.addParameter("Alpha", ESPT_SCENE_AMBIENT_LIGHT, ESPVT_COLORF, 1, 3), 1);
        ASSERT_EQ(manager.addParameter("Mid", ESPT_FOG_COLOR, ESPVT_COLOR, 1, 255), 2);
        ASSERT_EQ(manager.addParameter("Count", ESPT_CONSTANT, ESPVT_INT, 1, 255), 3);
        const vector2d<float> range[2] = {{0.5f, 1.5f}, {-2, 8}};
        ASSERT_TRUE(manager.setParameter(0, range, 0));
        ASSERT_TRUE(manager.setParameter(1, 0, SColorf(0.25f, 0.5f, 0.75f, 1)));
        ASSERT_TRUE(manager.setParameter(2, 0, SColor(255, 0, 128, 255)));
        ASSERT_TRUE(manager.setParameter(3, 0, -12));
    }

    // The manager's definitions (name, type, value type, array size, sub-ID) and value bytes
    // per parameter, keyed by name.
    static std::vector<std::string> describe(const Manager& m)
    {
        std::vector<std::string> lines;
        // Walks the name index, not the ids, so two managers that registered the same parameters
        // in a different order give equal lists. Offsets are left out for the same reason.
        for (auto it = m.idBegin(); it != m.idEnd(); ++it) {
            const SShaderParameterDef* def = m.getParameterDef(it->second.Id);
            std::string line = std::string(def->Name.c_str()) + " " + std::to_string(def->Type) +
                               " " + std::to_string(def->ValueType) + " " +
                               std::to_string(def->ArraySize) + " " + std::to_string(def->SubID);
            const unsigned bytes =
                detail::SShaderParameterTypeInspection::ValueTypeSize[def->ValueType] *
                def->ArraySize;
            char hex[4];
            line += " ";
            for (unsigned i = 0; i < bytes; ++i) {
                // Raw bytes of the value block. For textures, lights and matrices these are
                // pointers, so tests comparing two managers must remove such parameters first or
                // know the pointers to be null.
                std::snprintf(hex, sizeof(hex), "%02x", m.getParameterBlock()[def->Index + i]);
                line += hex;
            }
            lines.push_back(line);
        }
        return lines;
    }
};

TEST_F(GlobalMaterialParameterAttributes, DefinitionsInNameOrderThenTheContent)
{
    fill();
    manager.serializeAttributes(set.get());
    // One group for the definitions and one for the values. Every push below needs its pop, or
    // later names are looked up in the wrong group.
    ASSERT_EQ(set->getGroupsCount(), 2);
    set->push("Definitions");
    EXPECT_EQ(set->getInt("ParameterCount"), 4);
    const std::vector<std::string> names = {"Alpha", "Count", "Mid", "Zeta"};
    for (int i = 0; i < 4; ++i) {
        set->push("Param_", i);
        EXPECT_EQ(set->getString("Name"), names[i].c_str());
        // Name, Type, ValueType and ArraySize. The sub-ID is not among them, which is why a
        // manager read back from this form has 255 everywhere.
        EXPECT_EQ(set->getAttributeCount(), 4);
        EXPECT_EQ(set->getAttributeType("ArraySize"), io::EAK_INT);
        set->pop();
    }
    // The groups are numbered in name order, so Zeta, registered first, is the last of the four.
    set->push("Param_3");
    EXPECT_STREQ(set->getEnum("Type"), "Fog Start End");
    EXPECT_STREQ(set->getEnum("ValueType"), "float2");
    EXPECT_EQ(set->getInt("ArraySize"), 2);
    set->pop();
    set->pop();
    set->push("Content");
    EXPECT_EQ(set->getGroupsCount(), 4);
    set->push("Zeta");
    // Array elements are stored under their index in brackets: this is the second of Zeta's two
    // pairs.
    EXPECT_EQ(set->getString("[1]"), "-2, 8");
    set->pop();
    set->pop();
}

TEST_F(GlobalMaterialParameterAttributes, RoundTripIntoAnEmptyManager)
{
    fill();
    ASSERT_EQ(manager.addParameter("Tex", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1, 255), 4);
    ASSERT_EQ(manager.addParameter("Sun", ESPT_LIGHT, ESPVT_LIGHT, 1, 0), 5);
    ASSERT_EQ(manager.addParameter("Mat", ESPT_CONSTANT, ESPVT_FLOAT4X4, 1, 255), 6);
    const TexturePtr texture = makeTexture();
    const LightPtr light = makeLight();
    ASSERT_TRUE(manager.setParameter(4, 0, texture));
    ASSERT_TRUE(manager.setParameter(5, 0, light));
    ASSERT_TRUE(manager.setParameter(6, Matrix().setTranslation({1, 2, 3})));
    manager.serializeAttributes(set.get());

    // Reading into an empty manager registers all seven parameters before their values arrive. The
    // ids may differ from the original's, since definitions are stored by name, so everything
    // below goes through getId.
    Manager copy(nullptr);
    copy.deserializeAttributes(set.get());
    EXPECT_TRUE(log.texts().empty());
    ASSERT_EQ(copy.size(), 7);
    TexturePtr readTexture;
    ASSERT_TRUE(copy.getParameter(copy.getId("Tex"), 0, readTexture));
    // Compares pointers: in memory the attribute set carries the objects themselves, so the copy
    // shares the texture and the light. The matrix is compared by value.
    EXPECT_EQ(readTexture, texture);
    LightPtr readLight;
    ASSERT_TRUE(copy.getParameter(copy.getId("Sun"), 0, readLight));
    EXPECT_EQ(readLight, light);
    Matrix readMatrix;
    ASSERT_TRUE(copy.getParameter(copy.getId("Mat"), readMatrix));
    EXPECT_EQ(readMatrix, Matrix().setTranslation({1, 2, 3}));

    // Plain values compare as bytes; every sub-ID reads back as 255.
    manager.remove(manager.getId("Tex"));
    manager.remove(manager.getId("Sun"));
    manager.remove(manager.getId("Mat"));
    copy.remove(copy.getId("Tex"));
    copy.remove(copy.getId("Sun"));
    copy.remove(copy.getId("Mat"));
    std::vector<std::string> expected = describe(manager);
    // Alpha sorts first, hence index 0. The spaces around the digit keep the search from hitting a
    // 3 inside another number or in the hex bytes.
    expected[0].replace(expected[0].find(" 3 "), 3, " 255 ");  // Alpha's sub-ID
    EXPECT_EQ(describe(copy), expected);
}

TEST_F(GlobalMaterialParameterAttributes, ExistingNamesKeepTheirDefinitions)
{
    fill();
    manager.serializeAttributes(set.get());
    Manager other(nullptr);
    // Same name but another type and value type than in the set. The definition already there wins
    // and the clash is logged; the other three parameters are still added, giving 4.
    ASSERT_EQ(other.addParameter("Mid", ESPT_CONSTANT, ESPVT_INT, 1, 255), 0);
    other.deserializeAttributes(set.get());
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Global parameter exists already: Mid"});
    EXPECT_EQ(other.getParameterDef(0)->getValueType(), ESPVT_INT);
    EXPECT_EQ(other.size(), 4);
}

TEST_F(GlobalMaterialParameterAttributes, TheExtendedFormHoldsOnlyTheValues)
{
    fill();
    io::SAttributeReadWriteOptions options;
    options.flags = io::SAttributeReadWriteOptions::EXTENDED;
    manager.serializeAttributes(set.get(), &options);
    // The four value groups now lie at the top level, with no definitions beside them. This form
    // can thus only be read into a manager that already has the parameters, and it takes the same
    // options when reading.
    EXPECT_EQ(set->getGroupsCount(), 4);
    EXPECT_FALSE(set->existsAttribute("ParameterCount"));
    set->push("Count");
    set->setAttribute("value", 99);
    set->pop();
    manager.deserializeAttributes(set.get(), &options);
    int count = 0;
    ASSERT_TRUE(manager.getParameter(3, 0, count));
    EXPECT_EQ(count, 99);
    EXPECT_EQ(manager.size(), 4);
}

TEST_F(GlobalMaterialParameterAttributes, BadDefinitionsAreLoggedAndSkipped)
{
    set->push("Definitions");
    // Far more than the groups that follow: five written out and two from the loop, 7 in all. The
    // reader must go by the groups it finds and merely log the difference, not loop or reserve by
    // this number.
    set->addInt("ParameterCount", 1000000);
    set->push("Param_0");
    set->addString("Name", "Good");
    set->addEnum("Type", "Fog Density", nullptr);
    set->addEnum("ValueType", "float", nullptr);
    set->addInt("ArraySize", 1);
    set->pop();
    set->push("Param_1");
    set->addString("Name", "Odd");
    set->addEnum("Type", "Not A Type", nullptr);
    set->addEnum("ValueType", "float", nullptr);
    set->addInt("ArraySize", 1);
    set->pop();
    set->push("Param_2");
    set->addString("Name", "Negative");
    set->addEnum("Type", "Constant", nullptr);
    set->addEnum("ValueType", "float4", nullptr);
    // Must be caught while still signed; converted to unsigned it would turn into an array of
    // about four thousand million.
    set->addInt("ArraySize", -1);
    set->pop();
    set->push("Param_3");
    set->addString("Name", "Shapeless");
    set->addEnum("Type", "Constant", nullptr);
    set->addEnum("ValueType", "double", nullptr);
    set->addInt("ArraySize", 1);
    set->pop();
    set->push("Param_4");
    set->addString("Name", "Huge");
    set->addEnum("Type", "Constant", nullptr);
    set->addEnum("ValueType", "float4", nullptr);
    // 16 x 100000000 = 1600000000 bytes would still fit a 32-bit size, so this is refused by a
    // limit of the reader itself, before addParameter is asked for the memory.
    set->addInt("ArraySize", 100000000);
    set->pop();
    // Names that narrow to a NUL byte, which would cut them: refused as an empty name is.
    int number = 5;
    // The low byte of both U+0100 and U+6C00 is 0. Cut to 8 bits, the first name would end after
    // "Fog" and the second would be empty.
    for (const char16_t* name : {u"Fog\u0100Start", u"\u6C00it"}) {
        set->push("Param_", number++);
        set->addString("Name", name);
        set->addEnum("Type", "Constant", nullptr);
        set->addEnum("ValueType", "float", nullptr);
        set->addInt("ArraySize", 1);
        set->pop();
    }
    set->pop();

    manager.deserializeAttributes(set.get());
    // The count mismatch comes first, then the refusals in group order. "Good" leaves no line and
    // is the one parameter registered, so a bad neighbour does not stop the valid definition.
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{
                  "CGlobalMaterialParameterManager::deserializeAttributes: ParameterCount "
                  "1000000 but 7 definition groups",
                  "Odd: unknown parameter type",
                  "CGlobalMaterialParameterManager::deserializeAttributes: Negative: array "
                  "size -1 refused",
                  "Shapeless: unknown parameter value type",
                  "CGlobalMaterialParameterManager::deserializeAttributes: Huge: array size "
                  "100000000 refused",
                  "addParameter: invalid parameter name", "addParameter: invalid parameter name"}));
    EXPECT_EQ(manager.size(), 1);
    EXPECT_EQ(manager.getId("Good"), 0);
}

// Through an attribute XML file below the data root, under the environment's locale; xmllint
// accepts the file.
TEST_F(GlobalMaterialParameterAttributes, RoundTripThroughAnAttributeXmlFile)
{
    const attributefile::CScopedEnvironmentLocale locale;
    registerDriverParameters();
    // The values set here are exact in binary and short in decimal (0.015625 is 1/64), so they
    // survive the trip through text bit for bit and the byte comparison at the end can be strict.
    ASSERT_TRUE(manager.setParameter(manager.getId("FogDensity2"), 0, 0.015625f));
    ASSERT_TRUE(manager.setParameter(manager.getId("FogStartEnd1"), 0, vector2d<float>(10, 250)));
    ASSERT_TRUE(manager.setParameter(8, 0, SColorf(0.5f, 0.25f, 0.125f, 1)));
    ASSERT_TRUE(manager.setParameter(manager.getId("FogColor3"), 0, SColor(255, 0, 128, 255)));
    manager.serializeAttributes(set.get());
    attributefile::write(set.get(), "globals.xml");
    EXPECT_EQ(testsupport::runCommand("xmllint --noout " +
                                      testsupport::shellQuote(diskPath("globals.xml"))),
              0);

    auto read = testsupport::adopt(new io::CAttributes);
    EXPECT_TRUE(attributefile::read("globals.xml", read.get()));
    Manager copy(nullptr);
    copy.deserializeAttributes(read.get());
    // The attribute set is let go before the comparison, so the copy has to own everything it took
    // from it.
    read.reset();

    // The lights hold no light and their sub-IDs become 255; everything else is equal.
    std::vector<std::string> expected = describe(manager);
    for (std::string& line : expected) {
        if (line.compare(0, 12, "DynamicLight") == 0)
            line.replace(line.find(' ', 13) + 1, std::string::npos,
                         "16 19 1 255 " + std::string(2 * P, '0'));
    }
    EXPECT_EQ(describe(copy), expected);
    EXPECT_EQ(copy.getParameterDataSize(), manager.getParameterDataSize());
}

}  // namespace
