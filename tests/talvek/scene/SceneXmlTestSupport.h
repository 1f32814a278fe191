// What the scene XML tests share: loading bytes through a memory file, and 8-bit scene text as
// the UTF-16LE file (with byte-order mark) the engine writes.
#pragma once

#include <string>

#include "talvek/io/IReadFile.h"
#include "talvek/scene/CSceneManager.h"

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

}  // namespace scenexml
