/*
 * Calls the application's loading refresh, then hands the node to the engine's base factory and
 * returns its result unchanged.
 */
#include "gameplay/CustomColladaFactory.h"

#include "generic/core/Application.h"

CustomColladaFactory CustomColladaFactory::factory;

talvek::scene::ISceneNode*
CustomColladaFactory::createNode(const talvek::collada::CColladaDatabase& database,
                                 const talvek::collada::SNode* node)
{
    Application::LoadingRefreshCallback();
    return CColladaFactory::createNode(database, node);
}
