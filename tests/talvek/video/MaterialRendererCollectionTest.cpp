// The manager's renderer collection: names found through its hash index while it grows and while
// renderers leave from the middle of probe runs, the lowest free id reused, walks in name order
// (also right after inserts and while renderers are removed), removal of the unused, and
// properties that keep their place while the collection grows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "MaterialTestSupport.h"

namespace {

using namespace materialtest;

class RendererCollection : public MaterialEngineTest {
public:
    RendererCollection()
    {
        shader = addShader("color", {parameter("uColor", ESPT_COLOR, ESPVT_FLOAT4)});
    }

    Manager& manager() { return driver.renderers(); }

    std::uint16_t make(const std::string& name) { return build(name.c_str(), {{shader}}); }

    // The names met by a walk of the collection, and its ids in the same order.
    std::vector<std::string> walkedNames()
    {
        std::vector<std::string> names;
        const Manager::Collection& renderers = manager().getRenderers();
        for (auto it = renderers.idBegin(); it != renderers.idEnd(); ++it) {
            EXPECT_STREQ(it->first, renderer(it->second.Id)->getName());
            names.push_back(it->first);
        }
        return names;
    }

    ShaderPtr shader;
};

TEST_F(RendererCollection, NamesStayFoundThroughGrowthAndRemovalsFromTheMiddle)
{
    // Enough renderers to grow the index several times; names of one shape, as effects have.
    std::map<std::string, std::uint16_t> ids;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "effect" + std::to_string(i * 7919 % 1000);
        const std::uint16_t id = make(name);
        ASSERT_EQ(id, i) << name;
        ids[name] = id;
    }
    // Every third name in build order leaves: holes all over the probe runs.
    for (const auto& entry : ids) {
        if (entry.second % 3 == 1) {
            ASSERT_TRUE(manager().removeRenderer(entry.second));
        }
    }
    EXPECT_EQ(manager().getRendererCount(), 200);
    for (const auto& entry : ids) {
        const bool gone = entry.second % 3 == 1;
        EXPECT_EQ(manager().getRendererId(entry.first.c_str()), gone ? 0xFFFF : entry.second)
            << entry.first;
        EXPECT_EQ(static_cast<bool>(manager().getRenderer(entry.second)), !gone) << entry.first;
    }
    EXPECT_EQ(manager().getRendererId("effect"), 0xFFFF);
    EXPECT_EQ(manager().getRendererId(""), 0xFFFF);
    EXPECT_EQ(manager().getRendererId(nullptr), 0xFFFF);

    // New renderers take the lowest free ids, and a freed name comes back under a new one.
    const std::string second = "effect" + std::to_string(7919 % 1000);  // id 1, removed
    EXPECT_EQ(make("newcomer"), 1);
    EXPECT_EQ(make(second), 4);
    EXPECT_EQ(manager().getRendererId(second.c_str()), 4);
    EXPECT_EQ(manager().getRendererId("newcomer"), 1);
}

TEST_F(RendererCollection, WalksGoInNameOrderAfterInsertsAndSkipWhatWasRemovedOnTheWay)
{
    const std::vector<std::string> names = {"m", "b", "", "zz", "a", "ba", "B", "mm"};
    for (const std::string& name : names)
        make(name);
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());  // byte order, as strcmp
    EXPECT_EQ(walkedNames(), sorted);

    // Inserted after a walk: the next walk has it in its place.
    make("c");
    sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), std::string("c")), "c");
    EXPECT_EQ(walkedNames(), sorted);

    // A walk that removes later renderers as it goes never meets them.
    std::vector<std::string> met;
    const Manager::Collection& renderers = manager().getRenderers();
    for (auto it = renderers.idBegin(); it != renderers.idEnd(); ++it) {
        met.push_back(it->first);
        if (met.size() == 1) {
            manager().removeRenderer(manager().getRendererId("zz"), true);
            manager().removeRenderer(manager().getRendererId("ba"), true);
        }
    }
    sorted.erase(std::find(sorted.begin(), sorted.end(), "zz"));
    sorted.erase(std::find(sorted.begin(), sorted.end(), "ba"));
    EXPECT_EQ(met, sorted);
}

TEST_F(RendererCollection, OnlyRenderersUsedNowhereElseAreRemovedAsUnused)
{
    for (const char* name : {"kept", "free1", "free2", "cached"})
        make(name);
    const RendererPtr held = renderer(manager().getRendererId("kept"));
    // A cached instance holds its renderer too.
    const MaterialPtr instance = manager().getMaterialInstance(manager().getRendererId("cached"));
    EXPECT_EQ(manager().removeUnusedRenderers(), 2);
    EXPECT_EQ(walkedNames(), (std::vector<std::string>{"cached", "kept"}));
    EXPECT_EQ(manager().getRendererId("free1"), 0xFFFF);
    EXPECT_EQ(manager().getRendererId("kept"), held->getID());
}

TEST_F(RendererCollection, PropertiesKeepTheirPlaceWhileTheCollectionGrows)
{
    const std::uint16_t first = make("first");
    const Manager::SProperties& properties = manager().getProperties(first);
    for (int i = 0; i < 200; ++i)
        make("grown" + std::to_string(i));
    EXPECT_EQ(&properties, &manager().getProperties(first));
    EXPECT_EQ(properties.Id, first);
}

}  // namespace
