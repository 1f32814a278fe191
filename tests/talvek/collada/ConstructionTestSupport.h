// What the construction and factory tests share: kit documents written below a device's data
// root and opened by name with a factory, the null driver, kit node and instance records in a
// line, and scene trees written as text ("daer:uid(daen:a(lght:sun) daem:tri)": each node's type
// code and UID, then its children in order).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "DatabaseTestSupport.h"
#include "databuild/BdaeSamples.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/scene/ISceneNode.h"
#include "testsupport/talvek/Adopt.h"

namespace constructtest {

namespace bdae = databuild::bdae;
using talvek::collada::CColladaDatabase;
using talvek::collada::CColladaFactory;
using talvek::collada::CRootSceneNode;
using talvek::scene::ISceneNode;

// The four characters of a node type code, lowest byte first.
inline std::string typeCode(talvek::scene::E_SCENE_NODE_TYPE type)
{
    const auto value = static_cast<std::uint32_t>(type);
    std::string code;
    for (int shift = 0; shift < 32; shift += 8)
        code += static_cast<char>(value >> shift & 0xFF);
    return code;
}

inline std::string label(const ISceneNode& node)
{
    return typeCode(node.getType()) + ":" + (node.getUID() ? node.getUID() : "(null)");
}

inline std::string describe(const ISceneNode& node)
{
    std::string out = label(node);
    if (node.getChildren().empty())
        return out;
    const char* separator = "(";
    for (const ISceneNode& child : node.getChildren()) {
        out += separator + describe(child);
        separator = " ";
    }
    return out + ")";
}

// The children of the root, described, one word each.
inline std::string describeChildren(const ISceneNode& root)
{
    std::string out;
    for (const ISceneNode& child : root.getChildren())
        out += (out.empty() ? "" : " ") + describe(child);
    return out;
}

// Nodes below `node`, counted without recursion.
inline std::size_t countBelow(const ISceneNode& node)
{
    std::size_t count = 0;
    std::vector<const ISceneNode*> pending{&node};
    while (!pending.empty()) {
        const ISceneNode* next = pending.back();
        pending.pop_back();
        for (const ISceneNode& child : next->getChildren()) {
            ++count;
            pending.push_back(&child);
        }
    }
    return count;
}

inline std::string words(const float* values, int count)
{
    std::string out;
    char text[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(text, sizeof text, "%s%g", i ? " " : "", static_cast<double>(values[i]));
        out += text;
    }
    return out;
}

inline bdae::Node node(const std::string& id, std::vector<bdae::Node> children = {},
                       std::vector<bdae::Instance> instances = {})
{
    bdae::Node n;
    n.id = id;
    n.name = id + " name";
    n.children = std::move(children);
    n.instances = std::move(instances);
    return n;
}

inline bdae::Instance instance(std::uint32_t kind, const std::string& url,
                               std::vector<bdae::InstanceMaterial> materials = {})
{
    bdae::Instance i;
    i.kind = kind;
    i.url = url;
    i.materials = std::move(materials);
    return i;
}

inline bdae::Geometry triangle(const std::string& id)
{
    bdae::Geometry g = bdae::samples::separateTriangle();
    g.id = id;
    return g;
}

// A document whose scene instantiates its one visual scene "main" (named "Main").
inline bdae::Document sceneDocument(std::vector<bdae::Node> nodes)
{
    bdae::Document d;
    d.visualScenes.push_back({"main", "Main", std::move(nodes)});
    d.scene.push_back(instance(databuild::layout::bdae::scene::kVisualScene, "#main"));
    return d;
}

// A device on a data root (dbtest::DataRootTest) that opens kit documents written there.
class ConstructionTest : public dbtest::DataRootTest {
protected:
    CColladaDatabase open(const std::string& name, const bdae::Document& document,
                          CColladaFactory* factory = nullptr, const bdae::Hooks& hooks = {})
    {
        root.write(name, document, hooks);
        CColladaDatabase database(name.c_str(), factory);
        EXPECT_TRUE(database.hasData()) << name << " does not load";
        return database;
    }

    talvek::video::IVideoDriver* driver() const { return device.getVideoDriver(); }

    // The lines logged at the error level since the last clear, in order.
    std::vector<std::string> errors() const
    {
        std::vector<std::string> out;
        for (const dbtest::SLine& line : levels.lines)
            if (line.level == talvek::ELL_ERROR)
                out.push_back(line.text);
        return out;
    }
};

}  // namespace constructtest
