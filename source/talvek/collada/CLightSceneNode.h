// The engine's light node set up from a document's light record: kind, colour scaled by the
// intensity, and for point and spot lights the attenuation and cone of the record's extras. Its
// copy of the database handle keeps the document loaded while the node lives; its type stays
// the light node's.
//
// Created with one reference for the creator; the record is not owned, it lives in the document.
// Renderer thread only.
#pragma once

#include "talvek/collada/CColladaDatabase.h"
#include "talvek/scene/CLightSceneNode.h"

namespace talvek {
namespace collada {

struct SLight;

class CLightSceneNode : public scene::CLightSceneNode {
public:
    // Kinds past directional keep the light's type, and only its specular colour changes (with
    // a warning); point and spot lights without extras keep the light's attenuation and cone.
    CLightSceneNode(const CColladaDatabase& database, const SLight& light);
    ~CLightSceneNode() override;

    // The light's id; "" for a missing string.
    const char* getUID() const override;
    const SLight& getLightID() const { return m_record; }

private:
    CColladaDatabase m_database;
    const SLight& m_record;
};

}  // namespace collada
}  // namespace talvek
