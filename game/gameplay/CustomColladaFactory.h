// The game's Collada factory: the factory of every scene a SceneObject builds. Each node it
// makes first lets the loading screen refresh, so that building a large scene keeps it alive.
// Renderer thread only.
#pragma once

#include "talvek/collada/CColladaFactory.h"

class CustomColladaFactory : public talvek::collada::CColladaFactory {
public:
    talvek::scene::ISceneNode* createNode(const talvek::collada::CColladaDatabase& database,
                                          const talvek::collada::SNode* node) override;

    static CustomColladaFactory factory;
};
