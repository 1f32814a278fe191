// What the scene XML tests share: loading bytes through a memory file, 8-bit scene text as the
// UTF-16LE file (with byte-order mark) the engine writes, xmllint's check of a saved file, and a
// node's attributes as text lines to compare a loaded node with its original.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "talvek/io/CAttributes.h"
#include "talvek/io/IReadFile.h"
#include "talvek/scene/CSceneManager.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"

namespace scenexml {

inline bool load(talvek::scene::CSceneManager& manager, const std::string& bytes,
                 talvek::scene::ISceneUserDataSerializer* serializer = nullptr)
{
    std::string copy = bytes;
    talvek::io::IReadFile* file = manager.getFileSystem()->createMemoryReadFile(
        copy.empty() ? nullptr : &copy[0], static_cast<int>(copy.size()), "scene.xml", false);
    if (!file)
        return manager.loadScene(static_cast<talvek::io::IReadFile*>(nullptr), serializer);
    const bool loaded = manager.loadScene(file, serializer);
    file->drop();
    return loaded;
}

inline std::string wide(const std::string& text)
{
    std::string bytes("\xFF\xFE", 2);
    for (char c : text) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    return bytes;
}

inline void expectXmllintAccepts(const std::string& path)
{
    if (testsupport::haveTool("xmllint")) {
        EXPECT_EQ(testsupport::runCommand("xmllint --noout " + testsupport::shellQuote(path)), 0);
    }
}

// "<name>=<value>" of every attribute the node writes, then "<group>/<name>=<value>" of those in
// the group when one is named.
inline std::vector<std::string> describe(const talvek::scene::ISceneNode* node,
                                         const char* group = nullptr)
{
    std::vector<std::string> lines;
    if (!node)
        return lines;
    const auto attributes = testsupport::adopt(new talvek::io::CAttributes());
    node->serializeAttributes(attributes.get(), nullptr);
    const auto collect = [&](const std::string& prefix) {
        for (int i = 0; i < attributes->getAttributeCount(); ++i)
            lines.push_back(prefix + attributes->getAttributeName(i) + "=" +
                            attributes->getString(i).c_str());
    };
    collect("");
    if (group) {
        attributes->push(group);
        collect(std::string(group) + "/");
        attributes->pop();
    }
    return lines;
}

}  // namespace scenexml
