// A scene object taking its node out of the scene as it goes.
#include "gameplay/objects/SceneObject.h"

#include <gtest/gtest.h>

#include "talvek/scene/CEmptySceneNode.h"
#include "testsupport/talvek/Adopt.h"

namespace {

// Hands a node under a root to a SceneObject that lives for one inner block, then checks from
// outside that its destruction cut the link between root and node.
TEST(GameObjectLookup, ASceneObjectTakesItsNodeOutOfTheScene)
{
    const auto root = testsupport::adopt(new talvek::scene::CEmptySceneNode(-1));
    const auto node = testsupport::adopt(new talvek::scene::CEmptySceneNode(-1));
    root->addChild(node.get());
    // Taken after addChild, so the object's own reference shows as exactly one more.
    const int held = node->getReferenceCount();
    {
        SceneObject object(node.get());
        EXPECT_EQ(object.GetSceneNode(), node.get());
        EXPECT_EQ(node->getReferenceCount(), held + 1);
    }
    EXPECT_TRUE(root->getChildren().empty());
    EXPECT_EQ(node->getParent(), nullptr);
    SceneObject nodeless(nullptr);
    EXPECT_EQ(nodeless.GetSceneNode(), nullptr);
}

}  // namespace
