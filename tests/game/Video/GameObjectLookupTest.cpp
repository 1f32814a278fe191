// The gameplay's game objects as the screen effects find them: by id, by role (the given object,
// the hero), the latest of an id first, removed ones gone; and a scene object taking its node out
// of the scene as it goes.
#include "gameplay/objects/GameObjectManager.h"

#include <gtest/gtest.h>

#include "game/testsupport/GameObjectWithId.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/MainCharacter.h"
#include "gameplay/objects/SceneObject.h"
#include "talvek/scene/CEmptySceneNode.h"
#include "testsupport/talvek/Adopt.h"

namespace {

TEST(GameObjectLookup, IdsAndRolesNameTheirObjects)
{
    GameObjectManager objects;
    WorldManager world;
    gametest::WithId<> first(world, 5), later(world, 5), other(world, 6), given(world, 40);
    gametest::WithId<MainCharacter> hero(world, 1, GameObject::kTypeHero);
    objects.AddObject(&first);
    objects.AddObject(&other);
    objects.AddObject(&later);
    objects.AddObject(nullptr);
    const struct {
        const char* Name;
        int Id;
        GameObject* Given;
        bool WithHero;
        GameObject* Found;
    } cases[] = {
        {"an id", 6, nullptr, true, &other},
        {"the latest of an id", 5, nullptr, true, &later},
        {"an unknown id", 7, nullptr, true, nullptr},
        {"the given object", -1, &given, true, &given},
        {"no given object", -1, nullptr, true, nullptr},
        {"the hero", -2, &given, true, &hero},
        {"no hero", -2, &given, false, nullptr},
        {"a sub-character", -3, &given, true, nullptr},
        {"past the sub-characters", -11, &given, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        objects.SetHero(c.WithHero ? &hero : nullptr);
        EXPECT_EQ(objects.GetObjectRespawnedById(c.Id, c.Given), c.Found);
    }
    objects.RemoveObject(&later);
    EXPECT_EQ(objects.GetObjectRespawnedById(5, nullptr), &first);
    objects.SetHero(&hero);
    objects.RemoveObject(&hero);
    EXPECT_EQ(objects.GetHero(), nullptr);
}

TEST(GameObjectLookup, ASceneObjectTakesItsNodeOutOfTheScene)
{
    const auto root = testsupport::adopt(new talvek::scene::CEmptySceneNode(-1));
    const auto node = testsupport::adopt(new talvek::scene::CEmptySceneNode(-1));
    root->addChild(node.get());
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
