// Materials sorted through their order keys, each taken once, against operator<: every pair
// answers as operator< and operator== do, and std::sort and core::heapsort put a table of
// materials in exactly the order they give by operator<. The table differs in every field the
// key holds (pass counts and shader and renderer ids past the bits they have among them), ties,
// holds one object twice, and has equal keys that the full order tells apart; the checks run
// again after a pass block changes under the materials and with a technique map active.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "MaterialTestSupport.h"
#include "talvek/core/heapsort.h"
#include "talvek/io/IReadFile.h"
#include "talvek/video/MaterialParameterTestSupport.h"

namespace {

using namespace materialtest;
using paramtest::makeTexture;
using paramtest::TexturePtr;
using Matrix = core::CMatrix4<float>;
using Order = std::vector<const CMaterial*>;

// The first value an order key cannot hold exactly, for pass counts and for ids.
constexpr unsigned kFirstSaturatedPassCount = 15;
constexpr unsigned kFirstSaturatedId = 0x3FFF;

// Sorting elements: by operator< of the materials, or by the keys taken once before the sort.
struct SByOperator {
    const CMaterial* Material;
    bool operator<(const SByOperator& other) const { return *Material < *other.Material; }
};
struct SByKey {
    const CMaterial* Material;
    CMaterial::SOrderKey Key;
    bool operator<(const SByKey& other) const
    {
        return Material->isBefore(Key, *other.Material, other.Key);
    }
};

template <class Element> Order sorted(const Order& input, bool heap)
{
    std::vector<Element> elements;
    for (const CMaterial* material : input) {
        Element element{};
        element.Material = material;
        if constexpr (std::is_same_v<Element, SByKey>)
            element.Key = material->getOrderKey();
        elements.push_back(element);
    }
    if (heap)
        core::heapsort(elements.data(), static_cast<int>(elements.size()));
    else
        std::sort(elements.begin(), elements.end());
    Order result;
    for (const Element& element : elements)
        result.push_back(element.Material);
    return result;
}

class MaterialOrder : public MaterialEngineTest {
protected:
    MaterialOrder()
    {
        flat = addShader("flat",
                         {parameter("uColor", ESPT_COLOR, ESPVT_FLOAT4),
                          parameter("uMatrix", ESPT_TEXTURE_MATRIX, ESPVT_FLOAT4X4)},
                         {parameter("uTexture", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1, 0),
                          parameter("uScale", ESPT_CONSTANT, ESPVT_FLOAT)});
        other = addShader("other", {parameter("uColor", ESPT_COLOR, ESPVT_FLOAT4)});
    }

    // Adds a material of the renderer drawing with the technique, its texture and scale set.
    CMaterial* add(const RendererPtr& r, std::uint8_t technique, const TexturePtr& texture,
                   float scale)
    {
        const MaterialPtr material = CMaterial::allocate(r);
        EXPECT_TRUE(material);
        material->setBaseTechnique(technique);
        material->setParameter(r->getParameterID("uTexture"), 0, texture);
        material->setParameter(r->getParameterID("uScale"), 0, scale);
        table.push_back(material);
        return material.get();
    }

    // Registers shaders until the next one gets the id.
    ShaderPtr addShaderWithId(const char* name, unsigned id)
    {
        while (driver.shaders().getShaders().getNextId() < id) {
            char filler[16];
            std::snprintf(filler, sizeof(filler), "s%u",
                          unsigned(driver.shaders().getShaders().getNextId()));
            EXPECT_TRUE(driver.shaders().createShader(filler));
        }
        const ShaderPtr shader = addShader(name, {parameter("uColor", ESPT_COLOR, ESPVT_FLOAT4)});
        EXPECT_EQ(shader->getID(), id);
        return shader;
    }

    // Builds renderers of one pass of `other` until the next one gets the id.
    RendererPtr buildWithId(const char* name, unsigned id,
                            std::initializer_list<std::vector<ShaderPtr>> techniques)
    {
        while (driver.renderers().getRenderers().getNextId() < id) {
            char filler[16];
            std::snprintf(filler, sizeof(filler), "r%u",
                          unsigned(driver.renderers().getRenderers().getNextId()));
            build(filler, {{other}});
        }
        const RendererPtr r = renderer(build(name, techniques));
        EXPECT_EQ(r->getID(), id);
        return r;
    }

    // Every pair answers through the keys as through the operators, each key holds the hash as
    // getHashCode gives it, and both sorts of shuffled tables give the operators' order.
    void expectKeysGiveTheOperatorsOrder()
    {
        // Keys first, so that they are the first to refresh what a change left stale.
        std::vector<CMaterial::SOrderKey> keys;
        for (const MaterialPtr& material : table)
            keys.push_back(material->getOrderKey());
        for (std::size_t i = 0; i < table.size(); ++i) {
            EXPECT_EQ(keys[i].Key >> 32, table[i]->getHashCode()) << i;
            EXPECT_EQ(keys[i].Technique, table[i]->getTechnique()) << i;
        }
        for (std::size_t i = 0; i < table.size(); ++i) {
            for (std::size_t j = 0; j < table.size(); ++j) {
                const CMaterial& x = *table[i];
                const CMaterial& y = *table[j];
                ASSERT_EQ(x.isBefore(keys[i], y, keys[j]), x < y) << i << " before " << j;
                ASSERT_EQ(x.isEqual(keys[i], y, keys[j]), x == y) << i << " equal to " << j;
            }
        }
        Order input;
        for (const MaterialPtr& material : table)
            input.push_back(material.get());
        // One object twice.
        input.push_back(table.front().get());
        std::mt19937 random(11);
        for (int round = 0; round < 40; ++round) {
            std::shuffle(input.begin(), input.end(), random);
            for (const bool heap : {false, true}) {
                const Order expected = sorted<SByOperator>(input, heap);
                ASSERT_EQ(sorted<SByKey>(input, heap), expected) << round << (heap ? " heap" : "");
                for (std::size_t i = 0; i + 1 < expected.size(); ++i)
                    ASSERT_FALSE(*expected[i + 1] < *expected[i]) << round << " at " << i;
            }
        }
    }

    ShaderPtr flat;
    ShaderPtr other;
    std::vector<MaterialPtr> table;
};

TEST_F(MaterialOrder, SortingByKeysGivesTheOrderOfTheOperators)
{
    const RendererPtr effect = renderer(build("effect", {{flat}, {flat, other}}));
    // The same shaders under another renderer id.
    const RendererPtr twin = renderer(build("twin", {{flat}, {flat, other}}));
    const RendererPtr otherFirst = renderer(build("otherFirst", {{other, flat}}));
    // Pass counts beyond what the key holds: the first shader ids disagree with the counts, so
    // that a key holding them past the count would misorder.
    const RendererPtr passes14 = renderer(build("passes14", {std::vector<ShaderPtr>(14, flat)}));
    const RendererPtr passes16 = renderer(build("passes16", {std::vector<ShaderPtr>(16, other)}));
    const RendererPtr passes20 = renderer(build("passes20", {std::vector<ShaderPtr>(20, flat)}));
    ASSERT_LT(flat->getID(), other->getID());
    // Shader ids beyond what the key holds, in renderers whose ids disagree with them.
    const ShaderPtr highA = addShaderWithId("highA", kFirstSaturatedId);
    const ShaderPtr highB = addShaderWithId("highB", kFirstSaturatedId + 1);
    const RendererPtr firstB = renderer(build("firstB", {{highB, flat}}));
    const RendererPtr firstA = renderer(build("firstA", {{highA, flat}}));
    // Renderer ids beyond what the key holds.
    const RendererPtr idHigh = buildWithId("idHigh", kFirstSaturatedId, {{flat, other}});
    const RendererPtr idHigher = buildWithId("idHigher", kFirstSaturatedId + 1, {{flat, other}});
    ASSERT_EQ(passes20->getTechnique(0).PassCount, 20);
    ASSERT_GE(passes16->getTechnique(0).PassCount, kFirstSaturatedPassCount);

    const TexturePtr textures[] = {makeTexture(), makeTexture(), makeTexture()};
    for (const RendererPtr& r : {effect, twin}) {
        for (std::uint8_t technique : {0, 1}) {
            for (const TexturePtr& texture : textures) {
                add(r, technique, texture, 1.0f);
                add(r, technique, texture, 2.0f);
                // Equal to the one before, another object.
                add(r, technique, texture, 2.0f);
            }
        }
    }
    for (const RendererPtr& r :
         {otherFirst, passes14, passes16, passes20, firstA, firstB, idHigh, idHigher}) {
        add(r, 0, textures[0], 1.0f);
        add(r, 0, textures[1], 1.0f);
    }
    // Equal matrices in records of their own, one set apart, and one holding NaN, which is not
    // equal to itself.
    Matrix moved;
    moved.setTranslation(core::vector3d<float>(1, 2, 3));
    Matrix broken = moved;
    broken[5] = std::nanf("");
    const std::uint16_t matrix = effect->getParameterID("uMatrix");
    for (std::uint8_t technique : {0, 1}) {
        ASSERT_TRUE(add(effect, technique, textures[2], 1.0f)->setParameter(matrix, moved));
        ASSERT_TRUE(add(effect, technique, textures[2], 1.0f)->setParameter(matrix, moved));
        ASSERT_TRUE(add(effect, technique, textures[2], 1.0f)->setParameter(matrix, broken));
    }
    const CMaterial& selfUnequal = *table.back();
    EXPECT_FALSE(selfUnequal == selfUnequal);

    // The cases the table is for.
    const auto keyOf = [](const CMaterial* m) { return m->getOrderKey().Key; };
    const CMaterial* multiA = table[9].get();   // effect, two passes, first texture
    const CMaterial* multiB = table[12].get();  // effect, two passes, second texture
    EXPECT_EQ(keyOf(multiA), keyOf(multiB));
    EXPECT_NE(*multiA < *multiB, *multiB < *multiA);
    const auto first = [&](const RendererPtr& r) {
        return std::find_if(table.begin(), table.end(),
                            [&](const MaterialPtr& m) { return m->getMaterialRenderer() == r; })
            ->get();
    };
    EXPECT_EQ(keyOf(first(passes16)), keyOf(first(passes20)));
    EXPECT_TRUE(*first(passes16) < *first(passes20));
    EXPECT_EQ(keyOf(first(firstA)), keyOf(first(firstB)));
    EXPECT_TRUE(*first(firstA) < *first(firstB));
    EXPECT_EQ(keyOf(first(idHigh)), keyOf(first(idHigher)));
    EXPECT_TRUE(*first(idHigh) < *first(idHigher));
    EXPECT_LT(keyOf(first(passes14)), keyOf(first(passes16)));

    expectKeysGiveTheOperatorsOrder();

    // Another source blend factor reaches the hashes without any material hearing of it.
    detail::renderpass::SRenderState blend;
    blend.setBlendFactorSrc(EBF_SRC_ALPHA);
    const std::uint32_t before = table.front()->getStoredHashCode(0);
    effect->setRenderState(0, 0, blend);
    expectKeysGiveTheOperatorsOrder();
    EXPECT_NE(table.front()->getStoredHashCode(0), before);

    // A technique map sends effect's one-pass technique to its two-pass one for group "g".
    const std::string maps = std::string("<TALVEKTECHNIQUEMAPS><map id=\"m\"><group ref=\"g\">") +
                             "<renderer ref=\"effect\"><rule from=\"" +
                             effect->getTechnique(0).Name.c_str() + "\" to=\"" +
                             effect->getTechnique(1).Name.c_str() +
                             "\"/></renderer></group></map></TALVEKTECHNIQUEMAPS>";
    io::IReadFile* file = io::createMemoryReadFile(
        const_cast<char*>(maps.data()), static_cast<long>(maps.size()), "maps.xml", false);
    ASSERT_TRUE(driver.renderers().loadMaterialTechniqueMaps(file, nullptr));
    file->drop();
    const int group = driver.renderers().getNameID("g", Manager::EMG_GROUP);
    const int map = driver.renderers().getNameID("m", Manager::EMG_MAP);
    ASSERT_GE(group, 0);
    ASSERT_GE(map, 0);
    for (std::size_t i = 0; i < table.size(); i += 2)
        table[i]->setTechniqueMapGroup(static_cast<std::uint8_t>(group));
    driver.setActiveTechniqueMap(&driver.renderers(),
                                 driver.renderers().getTechniqueMapRow(std::uint32_t(map)));
    EXPECT_EQ(table.front()->getTechnique(), 1);
    expectKeysGiveTheOperatorsOrder();
}

TEST_F(MaterialOrder, EqualValuesStillOrderByRendererThenTechnique)
{
    // Alike techniques in alike renderers: hash, pass count and shader tie, and equality holds.
    const RendererPtr a = renderer(build("a", {{flat}, {flat}}));
    const RendererPtr b = renderer(build("b", {{flat}, {flat}}));
    const TexturePtr texture = makeTexture();
    const CMaterial& first = *add(a, 0, texture, 1.0f);
    const CMaterial& second = *add(a, 1, texture, 1.0f);
    const CMaterial& third = *add(b, 0, texture, 1.0f);
    EXPECT_EQ(first.getHashCode(), second.getHashCode());
    EXPECT_EQ(first.getHashCode(), third.getHashCode());
    EXPECT_TRUE(first == second);
    EXPECT_TRUE(first == third);
    EXPECT_TRUE(first < second);
    EXPECT_FALSE(second < first);
    EXPECT_EQ(first < third, a->getID() < b->getID());
    EXPECT_NE(first < third, third < first);
    expectKeysGiveTheOperatorsOrder();
}

}  // namespace
