// Kit-made ".bdae" documents loaded into a resource-file manager from memory, for tests that need
// loaded files without a device or a data root: the manager caches each under its name.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "databuild/Bdae.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/io/CMemoryReadFile.h"

namespace testsupport {

// The cached file, or null when the document does not load.
inline talvek::collada::CResFile* loadBytes(talvek::collada::CResFileManager& manager,
                                            const std::string& name,
                                            std::vector<std::uint8_t> bytes)
{
    talvek::io::CMemoryReadFile* file = new talvek::io::CMemoryReadFile(
        bytes.data(), static_cast<long>(bytes.size()), name.c_str(), false);
    talvek::collada::CResFile* loaded = manager.get(file, true, false);
    file->drop();
    return loaded;
}

inline talvek::collada::CResFile* loadDocument(talvek::collada::CResFileManager& manager,
                                               const std::string& name,
                                               const databuild::bdae::Document& document)
{
    return loadBytes(manager, name, databuild::bdae::write(document));
}

// A document that defines effects of these ids and nothing else.
inline databuild::bdae::Document effectsDocument(const std::vector<std::string>& ids)
{
    databuild::bdae::Document document;
    for (const std::string& id : ids) {
        databuild::bdae::Effect effect;
        effect.id = id;
        document.effects.push_back(effect);
    }
    return document;
}

// A node "body" that instantiates the controller `url` ("#" + its id) with these materials.
inline databuild::bdae::Node
controllerInstanceNode(const std::string& url,
                       std::vector<databuild::bdae::InstanceMaterial> materials = {})
{
    databuild::bdae::Node body;
    body.id = body.name = "body";
    databuild::bdae::Instance instance;
    instance.kind = databuild::layout::bdae::scene::kController;
    instance.url = url;
    instance.materials = std::move(materials);
    body.instances = {instance};
    return body;
}

// Makes the document's scene one visual scene "main" of these nodes.
inline void setMainScene(databuild::bdae::Document& document,
                         std::vector<databuild::bdae::Node> nodes)
{
    document.visualScenes = {{"main", "Main", std::move(nodes)}};
    databuild::bdae::Instance scene;
    scene.kind = databuild::layout::bdae::scene::kVisualScene;
    scene.url = "#main";
    document.scene = {scene};
}

}  // namespace testsupport
