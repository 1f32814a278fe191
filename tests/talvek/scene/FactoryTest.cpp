// The default node and animator factories: both tables by index, code and name (exact case),
// out-of-range answers, the rows that make their nodes (placement, parent, ownership, the active
// camera), the rows whose classes are made elsewhere, and the animator types outside the table.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "BuiltInNodeTestSupport.h"
#include "FakeCursorControl.h"
#include "talvek/scene/CDefaultSceneNodeAnimatorFactory.h"
#include "talvek/scene/CDefaultSceneNodeFactory.h"
#include "talvek/scene/CSceneNodeAnimatorCameraFPS.h"
#include "talvek/scene/CSceneNodeAnimatorCameraMaya.h"
#include "talvek/scene/ICameraSceneNode.h"
#include "talvek/scene/IMeshSceneNode.h"

namespace {

using namespace talvek;
using namespace talvek::scene;
using V3 = core::vector3d<float>;

// Binds only to an array of exactly five chars, four letters and the terminator, so a literal of
// another length such as "cam" does not compile. Three-letter codes are filled up with an
// underscore, as in "cam_".
E_SCENE_NODE_TYPE code(const char (&text)[5])
{
    return static_cast<E_SCENE_NODE_TYPE>(makeSceneNodeType(text[0], text[1], text[2], text[3]));
}

// Row i stands for index i of the factory's own table, so the order here is part of what is
// tested. Moving or adding a row in the factory needs the same change here, and a new row also
// changes the 16 that the table test counts to.
const struct {
    const char* code;
    const char* name;
} kNodeRows[] = {
    {"cube", "cube"},         {"sphr", "sphere"},
    {"text", "text"},         {"terr", "terrain"},
    {"sky_", "skyBox"},       {"shdw", "shadowVolume"},
    {"mesh", "mesh"},         {"lght", "light"},
    {"emty", "empty"},        {"dmmy", "dummyTransformation"},
    {"cam_", "camera"},       {"bill", "billBoard"},
    {"amsh", "animatedMesh"}, {"ptcl", "particleSystem"},
    {"camM", "cameraMaya"},   {"camF", "cameraFPS"},
};

// Does for a table row what code() does for a literal. The rows keep their codes as pointers,
// which do not bind to code()'s array parameter.
E_SCENE_NODE_TYPE rowCode(unsigned i)
{
    const char* c = kNodeRows[i].code;
    return static_cast<E_SCENE_NODE_TYPE>(makeSceneNodeType(c[0], c[1], c[2], c[3]));
}

// The base fixture is built first, so manager and device exist when the two factories take them.
// Both factories get a null cursor control. Calls on nodes and animators reach a factory directly,
// while manager->addSceneNode goes through the manager.
class Factory : public nodetest::NodeTest {
protected:
    CDefaultSceneNodeFactory nodes{manager.get(), nullptr, device.getFileSystem()};
    CDefaultSceneNodeAnimatorFactory animators{manager.get(), nullptr};
};

TEST_F(Factory, NodeTableByIndexCodeAndName)
{
    // Asserted, because the loop below runs to a fixed 16 and means nothing for a table of another
    // size.
    ASSERT_EQ(nodes.getCreatableSceneNodeTypeCount(), 16u);
    for (unsigned i = 0; i < 16; ++i) {
        SCOPED_TRACE(kNodeRows[i].name);
        EXPECT_EQ(nodes.getCreateableSceneNodeType(i), rowCode(i));
        EXPECT_STREQ(nodes.getCreateableSceneNodeTypeName(i), kNodeRows[i].name);
        // The argument's type picks the overload: an enumerator is looked up as a code, a plain
        // unsigned as an index.
        EXPECT_STREQ(nodes.getCreateableSceneNodeTypeName(rowCode(i)), kNodeRows[i].name);
        EXPECT_EQ(CDefaultSceneNodeFactory::getTypeFromName(kNodeRows[i].name), rowCode(i));
    }
    // 16 is the first index past the table. UINT_MAX would become -1 in a signed comparison and
    // slip under an upper bound.
    for (unsigned index : {16u, 17u, 1000u, UINT_MAX}) {
        EXPECT_EQ(nodes.getCreateableSceneNodeType(index), ESNT_UNKNOWN) << index;
        EXPECT_EQ(nodes.getCreateableSceneNodeTypeName(index), nullptr) << index;
    }
    // These enumerators have no row in the table, so there is no creatable name to give for them.
    for (E_SCENE_NODE_TYPE type : {ESNT_UNKNOWN, ESNT_SCENE_MANAGER, ESNT_BATCH, ESNT_ANY})
        EXPECT_EQ(nodes.getCreateableSceneNodeTypeName(type), nullptr);
    // Names compare exactly; a code is no name; no name is no type.
    for (const char* name : {"Camera", "CAMERA", "camera ", " camera", "cam_", "", "skybox"})
        EXPECT_EQ(CDefaultSceneNodeFactory::getTypeFromName(name), ESNT_UNKNOWN) << name;
    EXPECT_EQ(CDefaultSceneNodeFactory::getTypeFromName(nullptr), ESNT_UNKNOWN);
}

TEST_F(Factory, AnimatorTableByIndexAndName)
{
    const char* const names[] = {"flyCircle",         "flyStraight", "followSpline",
                                 "rotation",          "texture",     "deletion",
                                 "collisionResponse", "cameraFPS",   "cameraMaya"};
    ASSERT_EQ(animators.getCreatableSceneNodeAnimatorTypeCount(), 9u);
    for (unsigned i = 0; i < 9; ++i) {
        SCOPED_TRACE(names[i]);
        // Here the index is itself the type's value, unlike the four-letter codes of the node
        // table: index 5 is type 5, "deletion".
        const auto type = static_cast<E_SCENE_NODE_ANIMATOR_TYPE>(i);
        EXPECT_EQ(animators.getCreateableSceneNodeAnimatorType(i), type);
        EXPECT_STREQ(animators.getCreateableSceneNodeAnimatorTypeName(i), names[i]);
        EXPECT_STREQ(animators.getCreateableSceneNodeAnimatorTypeName(type), names[i]);
        EXPECT_EQ(CDefaultSceneNodeAnimatorFactory::getTypeFromName(names[i]), type);
        EXPECT_STREQ(SceneNodeAnimatorTypeNames[i], names[i]);
    }
    // A null entry follows the nine names, so the array can be walked without knowing its length.
    EXPECT_EQ(SceneNodeAnimatorTypeNames[9], nullptr);
    for (unsigned index : {9u, 10u, 1000u, UINT_MAX}) {
        // The answer past the table is the number 10 and not 9, the first index without a row.
        // Names that are not found give the same 10 below.
        EXPECT_EQ(animators.getCreateableSceneNodeAnimatorType(index), 10) << index;
        EXPECT_EQ(animators.getCreateableSceneNodeAnimatorTypeName(index), nullptr) << index;
    }
    EXPECT_EQ(animators.getCreateableSceneNodeAnimatorTypeName(ESNAT_UNKNOWN), nullptr);
    for (const char* name : {"Deletion", "flycircle", "", "deletion "})
        EXPECT_EQ(CDefaultSceneNodeAnimatorFactory::getTypeFromName(name), 10) << name;
    EXPECT_EQ(CDefaultSceneNodeAnimatorFactory::getTypeFromName(nullptr), 10);
}

TEST_F(Factory, AnimatorTypesOutsideTheTableMakeNothing)
{
    // The calls get a real target, so the last check can show that a failed creation attached
    // nothing to it.
    ISceneNode* target = manager->addSceneNode("empty");
    // Values from both sides of the table: 9 directly follows the last row, 10 is what a failed
    // lookup by name gives, and -1 lies below the first row.
    for (int type : {9, 10, 11, -1, 1000})
        EXPECT_EQ(animators.createSceneNodeAnimator(static_cast<E_SCENE_NODE_ANIMATOR_TYPE>(type),
                                                    target),
                  nullptr)
            << type;
    for (const char* name : {"Deletion", "unknown", ""})
        EXPECT_EQ(animators.createSceneNodeAnimator(name, target), nullptr) << name;
    EXPECT_EQ(animators.createSceneNodeAnimator(nullptr, target), nullptr);
    EXPECT_TRUE(target->getAnimators().empty());
}

TEST_F(Factory, RowsWithTheirClassesMakeChildrenOfTheParent)
{
    // The cube and sphere rows give plain mesh nodes that already hold a shape, while the mesh row
    // gives one without a mesh; the extent tells these cases apart. 0.5 is half the edge of a cube
    // of size 1, and 5 is the radius of the sphere.
    const struct {
        const char* name;
        E_SCENE_NODE_TYPE type;
        // 0: no mesh; else its buffers' box half extent.
        float meshExtent;
    } rows[] = {
        {"camera", ESNT_CAMERA, 0},       {"light", ESNT_LIGHT, 0},
        {"mesh", ESNT_MESH, 0},           {"cube", ESNT_MESH, 0.5f},
        {"sphere", ESNT_MESH, 5},         {"dummyTransformation", ESNT_DUMMY_TRANSFORMATION, 0},
        {"empty", ESNT_EMPTY, 0},         {"text", ESNT_TEXT, 0},
        {"billBoard", ESNT_BILLBOARD, 0}, {"particleSystem", ESNT_PARTICLE_SYSTEM, 0},
    };
    ISceneNode* parent = manager->addSceneNode("empty");
    size_t children = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ISceneNode* node = manager->addSceneNode(row.name, parent);
        ASSERT_NE(node, nullptr);
        // The macro evaluates its arguments once, so the counter goes up by one per row: the first
        // row expects 1 child, the tenth 10.
        EXPECT_EQ(parent->getChildren().size(), ++children);
        EXPECT_EQ(node->getType(), row.type);
        EXPECT_EQ(node->getParent(), parent);
        EXPECT_EQ(node->getSceneManager(), manager.get());
        EXPECT_EQ(node->getID(), -1);
        EXPECT_EQ(node->getPosition(), V3(0, 0, 0));
        EXPECT_EQ(node->getScale(), V3(1, 1, 1));
        const bool isCamera = row.type == ESNT_CAMERA;
        // The parent's reference, and the manager's on its active camera.
        EXPECT_EQ(node->getReferenceCount(), isCamera ? 2 : 1);
        if (row.type == ESNT_MESH) {
            const auto* meshNode = static_cast<IMeshSceneNode*>(node);
            if (row.meshExtent == 0) {
                EXPECT_EQ(meshNode->getMesh(), nullptr);
            } else {
                ASSERT_NE(meshNode->getMesh(), nullptr);
                EXPECT_EQ(meshNode->getMesh()->getMeshBufferCount(), 1u);
                // An upper edge on one axis and a lower edge on another, so a shape that does not
                // lie centred on the origin shows up.
                EXPECT_NEAR(node->getBoundingBox().MaxEdge.X, row.meshExtent, 1e-5f);
                EXPECT_NEAR(node->getBoundingBox().MinEdge.Y, -row.meshExtent, 1e-5f);
            }
        }
    }
    // The camera is the first row and nine other nodes follow it, so this also shows that none of
    // them took over as active camera.
    EXPECT_EQ(manager->getActiveCamera()->getParent(), parent);
    EXPECT_EQ(manager->getActiveCamera()->getTarget(), V3(0, 0, 100));
}

TEST_F(Factory, EachNewCameraBecomesTheActiveOne)
{
    ISceneNode* first = manager->addSceneNode("camera");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(manager->getActiveCamera(), first);
    ISceneNode* second = manager->addSceneNode("camera");
    EXPECT_EQ(manager->getActiveCamera(), second);
    // The manager let go of the first camera when the second took its place: its count went from 2
    // to 1, and its parent's reference is left.
    EXPECT_EQ(first->getReferenceCount(), 1);
    EXPECT_EQ(second->getParent(), manager->getRootSceneNode());
}

TEST_F(Factory, RowsOfOtherClassesAndWrongCaseMakeNothing)
{
    ISceneNode* parent = manager->addSceneNode("empty");
    // "shadowVolume" has its row, with code and name, and still yields no node. The other names
    // match no row, most of them by case alone. Each is tried on the factory itself and through
    // the manager.
    for (const char* name : {"shadowVolume", "CameraFPS", "Camera", "Empty", "unknown", ""}) {
        EXPECT_EQ(nodes.addSceneNode(name, parent), nullptr) << name;
        EXPECT_EQ(manager->addSceneNode(name, parent), nullptr) << name;
    }
    EXPECT_EQ(nodes.addSceneNode(static_cast<const char*>(nullptr), parent), nullptr);
    EXPECT_EQ(nodes.addSceneNode(ESNT_UNKNOWN, parent), nullptr);
    // A failed call must not leave a half-made child under the parent.
    EXPECT_TRUE(parent->getChildren().empty());
    // By code as by name.
    ISceneNode* camera = nodes.addSceneNode(code("cam_"), parent);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(manager->getActiveCamera(), camera);
    EXPECT_EQ(parent->getChildren().size(), 1u);
}

TEST_F(Factory, SkyBoxRowMakesASkyBoxWithoutPictures)
{
    ISceneNode* sky = nodes.addSceneNode("skyBox", nullptr);
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->getType(), ESNT_SKY_BOX);
    EXPECT_EQ(sky->getID(), -1);
    // The six materials are there from the start, although no picture was given for them.
    EXPECT_EQ(sky->getMaterialCount(), 6u);
    EXPECT_EQ(sky->getReferenceCount(), 1);
    sky->drop();
}

TEST_F(Factory, WithoutParentTheCallerOwnsTheNode)
{
    for (const char* name : {"empty", "light", "mesh", "cube", "dummyTransformation"}) {
        SCOPED_TRACE(name);
        ISceneNode* node = nodes.addSceneNode(name, nullptr);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getParent(), nullptr);
        EXPECT_EQ(node->getReferenceCount(), 1);
        // The single reference counted above is the caller's, so this drop ends the node and the
        // pointer must not be used afterwards.
        node->drop();
    }
    ISceneNode* camera = nodes.addSceneNode("camera", nullptr);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(manager->getActiveCamera(), camera);
    EXPECT_EQ(camera->getReferenceCount(), 2);
    // A camera becomes active even without a parent, so the manager holds a second reference to
    // it. Clearing the active camera gives that one back, 2 to 1, and the drop below then ends the
    // node. With the drop alone the manager would keep it alive.
    manager->setActiveCamera(nullptr);
    EXPECT_EQ(camera->getReferenceCount(), 1);
    camera->drop();
}

TEST_F(Factory, WithoutManagerShapesAndCamerasStillBehave)
{
    CDefaultSceneNodeFactory loose(nullptr, nullptr, nullptr);
    // No driver makes no shape: the creator's line, and no node.
    log.clear();
    EXPECT_EQ(loose.addSceneNode("cube", nullptr), nullptr);
    EXPECT_TRUE(log.contains("createCubeMesh: no video driver"));
    ISceneNode* camera = loose.addSceneNode("camera", nullptr);
    ASSERT_NE(camera, nullptr);
    // There is no manager to hold it as the active camera, so the count is 1 where the same call
    // with a manager gives 2.
    EXPECT_EQ(camera->getReferenceCount(), 1);
    camera->drop();
}

TEST_F(Factory, AnimatedCameraRowsCarryTheirAnimator)
{
    const auto cursor = testsupport::adopt(new scenetest::FakeCursorControl());
    // The fixture's factory was built with a null cursor control, so this test needs one of its
    // own to see who holds the cursor.
    CDefaultSceneNodeFactory withCursor{manager.get(), cursor.get(), device.getFileSystem()};
    ISceneNode* parent = manager->addSceneNode("empty");
    const struct {
        const char* name;
        char code[5];
        E_SCENE_NODE_ANIMATOR_TYPE animator;
        float rotateSpeed;
        // Kept per millisecond by the first-person animator.
        float moveSpeed;
    } rows[] = {
        {"cameraMaya", "camM", ESNAT_CAMERA_MAYA, -1500, 1500},
        {"cameraFPS", "camF", ESNAT_CAMERA_FPS, 100, 0.5f},
    };
    for (const auto& row : rows) {
        for (const bool byCode : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (byCode ? " by code" : " by name"));
            // Read afresh in each pass: cameras of earlier passes stay under the parent and their
            // animators keep their hold on the cursor, so the starting count rises by one each
            // time.
            const int cursorReferences = cursor->getReferenceCount();
            ISceneNode* node = byCode ? withCursor.addSceneNode(code(row.code), parent)
                                      : withCursor.addSceneNode(row.name, parent);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->getType(), ESNT_CAMERA);
            EXPECT_EQ(node->getParent(), parent);
            EXPECT_EQ(node->getID(), -1);
            EXPECT_EQ(node->getPosition(), V3(0, 0, 0));
            EXPECT_EQ(static_cast<ICameraSceneNode*>(node)->getTarget(), V3(0, 0, 100));
            EXPECT_EQ(manager->getActiveCamera(), node);
            EXPECT_EQ(node->getReferenceCount(), 2);
            ASSERT_EQ(node->getAnimators().size(), 1u);
            ISceneNodeAnimator* animator = node->getAnimators()[0];
            EXPECT_EQ(animator->getType(), row.animator);
            // Only the camera holds it.
            EXPECT_EQ(animator->getReferenceCount(), 1);
            EXPECT_EQ(cursor->getReferenceCount(), cursorReferences + 1);
            // The type code decides which class the animator is cast to. Values that only one of
            // the two classes has are written out here and have no column in the rows.
            if (row.animator == ESNAT_CAMERA_MAYA) {
                const auto* maya = static_cast<CSceneNodeAnimatorCameraMaya*>(animator);
                EXPECT_EQ(maya->getRotateSpeed(), row.rotateSpeed);
                EXPECT_EQ(maya->getZoomSpeed(), 200.0f);
                EXPECT_EQ(maya->getMoveSpeed(), row.moveSpeed);
            } else {
                const auto* fps = static_cast<CSceneNodeAnimatorCameraFPS*>(animator);
                EXPECT_EQ(fps->getRotateSpeed(), row.rotateSpeed);
                EXPECT_FLOAT_EQ(fps->getMoveSpeed(), row.moveSpeed);
                EXPECT_EQ(fps->getJumpSpeed(), 0.0f);
                EXPECT_TRUE(fps->hasVerticalMovement());
                EXPECT_EQ(fps->getKeyMap().size(), 5u);
            }
        }
    }
    // Through the manager, whose factory has no cursor control here, and without a parent.
    ISceneNode* loose = nodes.addSceneNode("cameraFPS", nullptr);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->getParent(), nullptr);
    // The row makes its camera even though this factory has no cursor control. One reference is
    // the caller's and one the manager's, so the active camera is cleared before the drop.
    EXPECT_EQ(loose->getReferenceCount(), 2);
    manager->setActiveCamera(nullptr);
    loose->drop();
    // Takes the parent out of the scene, along with the four cameras the loop put under it.
    parent->remove();
}

}  // namespace
