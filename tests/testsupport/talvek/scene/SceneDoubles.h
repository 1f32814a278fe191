// Test doubles of the scene graph: nodes that register and record what the manager asks of them,
// a camera with a fixed view-projection, a counting animator and timeline controller, a mesh
// loader, a node factory and a user-data serializer, and a null driver that logs the calls of
// the render passes and takes any dynamic-light maximum. Renderer thread only.
#pragma once

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "talvek/io/CAttributes.h"
#include "talvek/io/IReadFile.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/ICameraSceneNode.h"
#include "talvek/scene/IMeshLoader.h"
#include "talvek/scene/ISceneNodeAnimator.h"
#include "talvek/scene/ISceneNodeFactory.h"
#include "talvek/scene/ISceneUserDataSerializer.h"
#include "talvek/scene/ITimelineController.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CNullDriver.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/SVertexStream.h"
#include "testsupport/talvek/OnePassRenderer.h"
#include "testsupport/talvek/QuietNullDevice.h"

namespace testsupport {
namespace scene {

using CallLog = std::vector<std::string>;

namespace detail {
// Holds the device in a base listed ahead of CNullDriver, because bases are built in order: the
// driver's constructor receives a device that already exists, and the device outlives the driver
// at destruction. As a plain member of CLoggingDriver it would be built after the driver.
struct SDeviceFirst {
    CQuietNullDevice device;
};
}  // namespace detail

// A null driver with global parameters and debug buffers (so that the full-screen quad draws),
// `lights` dynamic lights, and a log of the pass-related calls: "option 0x80 on|off",
// "colorMask 0000|1111", "depthRange <near> <far>", "draw <material name or null> <technique>".
class CLoggingDriver : public detail::SDeviceFirst, public talvek::video::CNullDriver {
public:
    explicit CLoggingDriver(unsigned short lights = 8)
        : CNullDriver(static_cast<talvek::IDevice*>(&device))
    {
        // Both calls run in the constructor body, when `calls` and the depth fields are already
        // initialised, so an override of this class reached from them finds live members. Whatever
        // it logs stays in `calls`, so a test that compares the whole log should clear it first.
        init(8, lights, 0);
        initImplementationDependentData();
    }
    // Pairs with initImplementationDependentData in the constructor and runs while the CNullDriver
    // part and the device are still whole.
    ~CLoggingDriver() override { clearImplementationDependentData(); }

    // A material of its own one-pass renderer (named as the material), blending or not.
    boost::intrusive_ptr<talvek::video::CMaterial> makeMaterial(const char* name, bool blend)
    {
        return makePassMaterial(*this, name, blend);
    }

    // Logs and then forwards, so the base class still handles the option. The mask is printed in
    // hex without leading zeros: 0x80 switched on gives "option 0x80 on".
    void setOption(unsigned mask, bool on) override
    {
        char line[40];
        std::snprintf(line, sizeof line, "option 0x%x %s", mask, on ? "on" : "off");
        calls.push_back(line);
        CNullDriver::setOption(mask, on);
    }
    // Only logged, not passed on to CNullDriver. The digits stand in the order r, g, b, a, so a
    // mask that writes colour but not alpha reads "colorMask 1110".
    void setColorMask(bool r, bool g, bool b, bool a) override
    {
        calls.push_back(std::string("colorMask ") + (r ? "1" : "0") + (g ? "1" : "0") +
                        (b ? "1" : "0") + (a ? "1" : "0"));
    }
    void getDepthRange(float& zNear, float& zFar) const override
    {
        // Answers from the fields that setDepthRange writes, so code that saves the range, changes
        // it and puts it back can be checked by its last log line. The starting values 0.25 and
        // 0.75 differ from the usual 0 and 1, which makes a restore of the saved range
        // distinguishable from a reset to the defaults.
        zNear = depthNear;
        zFar = depthFar;
    }
    void setDepthRange(float zNear, float zFar) override
    {
        char line[64];
        // Nine significant digits tell any two floats apart: 0.25 prints as 0.25, but 0.1f prints
        // as 0.100000001, and expected strings must be written that way.
        std::snprintf(line, sizeof line, "depthRange %.9g %.9g", zNear, zFar);
        calls.push_back(line);
        depthNear = zNear;
        depthFar = zFar;
    }
    // Draws nothing and reports success, so that the caller carries on as after a real draw. The
    // log line takes the material and technique current at this moment, such as "draw sky 0" for a
    // material named sky.
    bool drawImpl(const boost::intrusive_ptr<talvek::video::CVertexStreams>& streams,
                  const talvek::video::CPrimitiveStream&, talvek::video::CDriverBinding**) override
    {
        // The first colour of a coloured vertex block (the full-screen quad's).
        const talvek::video::SVertexStream* color =
            streams ? streams->getStream(talvek::video::EVA_COLOR0) : nullptr;
        // Streams, colour stream, buffer and data may each be absent; firstColor then keeps the
        // value of an earlier draw. The four bytes are copied in memory order, so on a
        // little-endian machine the bytes 11 22 33 44 read as 0x44332211.
        if (color && color->Buffer && color->Buffer->getData())
            std::memcpy(&firstColor,
                        static_cast<const unsigned char*>(color->Buffer->getData()) + color->Offset,
                        sizeof firstColor);
        const char* name = m_currentMaterial ? m_currentMaterial->getName().c_str() : nullptr;
        calls.push_back("draw " + std::string(name ? name : "null") + " " +
                        std::to_string(m_currentTechnique));
        return true;
    }

    CallLog calls;
    std::uint32_t firstColor = 0;
    float depthNear = 0.25f;
    float depthFar = 0.75f;
};

// A node that registers one entry in the pass given (with a material, render data and position
// when set) and logs "<label>" to the shared log when rendered, with the pass then current.
class CTestNode : public talvek::scene::ISceneNode {
public:
    // The log is borrowed and must outlive the node; with a null log, render does nothing at all.
    // The label becomes the node's name, which is what render writes.
    CTestNode(CallLog* log, const char* label,
              talvek::scene::E_SCENE_NODE_RENDER_PASS pass = talvek::scene::ESNRP_SOLID)
        : ISceneNode(-1, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}), Log(log), Pass(pass)
    {
        setName(label);
    }

    bool onRegisterSceneNode() override
    {
        ++Registrations;
        // A node with pass ESNRP_NONE or without a manager does not register, and Accepted then
        // keeps its earlier value, so it is meaningful only after a registration that reached the
        // manager. The manager is given the address of the Position member, or null when
        // HasPosition is false.
        if (Pass != talvek::scene::ESNRP_NONE && getSceneManager())
            Accepted = getSceneManager()->registerNodeForRendering(
                this, Material, RenderData, Pass, HasPosition ? &Position : nullptr, Layer);
        // Set EnterChildren to false to play a node that answers false to registration; its own
        // entry has been made by then all the same.
        return EnterChildren;
    }
    void render(void* renderData) override
    {
        (void)renderData;
        if (Log) {
            // The name is copied before the hook runs, so a hook that renames the node does not
            // change this line. Anything the hook logs itself comes ahead of the node's own entry.
            std::string line = getName();
            if (OnRender)
                OnRender(*this);
            Log->push_back(line);
        }
    }
    int getRenderVertexCount(void*) const override { return VertexCount; }
    const talvek::core::aabbox3d<float>& getBoundingBox() const override { return Box; }
    talvek::scene::E_SCENE_NODE_TYPE getType() const override { return Type; }
    // Null unless Clonable is set, which lets a test reach the path of a node that cannot be
    // cloned. The copy shares the log, name and pass, and cloneMembers handles the base part.
    // Material, RenderData, Layer, Box, Type and OnRender are not carried over and start at their
    // defaults. The caller receives the new node with its creation reference.
    talvek::scene::ISceneNode* clone() override
    {
        if (!Clonable)
            return nullptr;
        auto* copy = new CTestNode(Log, getName(), Pass);
        copy->cloneMembers(this);
        copy->Clonable = true;
        return copy;
    }
    unsigned getMaterialCount() const override { return Material ? 1 : 0; }

    CallLog* Log;
    talvek::scene::E_SCENE_NODE_RENDER_PASS Pass;
    boost::intrusive_ptr<talvek::video::CMaterial> Material;
    void* RenderData = nullptr;
    bool HasPosition = false;
    talvek::core::vector3d<float> Position{0, 0, 0};
    int Layer = talvek::scene::CSceneManager::NODE_LAYER;
    int VertexCount = -1;
    talvek::core::aabbox3d<float> Box{-1, -1, -1, 1, 1, 1};
    talvek::scene::E_SCENE_NODE_TYPE Type = talvek::scene::ESNT_UNKNOWN;
    bool Clonable = false;
    bool EnterChildren = true;
    bool Accepted = false;
    int Registrations = 0;
    std::function<void(CTestNode&)> OnRender;
};

// A camera whose view-projection is given: registration builds the frustum from it at the
// camera's absolute position and registers the camera in the camera pass when it is active.
class CTestCamera : public talvek::scene::ICameraSceneNode {
public:
    explicit CTestCamera(CallLog* log)
        : ICameraSceneNode(-1, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}), Log(log)
    {
        setName("camera");
    }

    bool onRegisterSceneNode() override
    {
        ++Registrations;
        // The frustum is rebuilt on each registration, so a changed ViewProjection or a moved
        // camera shows from the next registration on. This happens for an inactive camera too;
        // only the entry in the camera pass depends on being the active one.
        Frustum.CameraPosition = getAbsolutePosition();
        Frustum.setFrom(ViewProjection);
        auto* manager = getSceneManager();
        if (manager && manager->getActiveCamera() == this)
            manager->registerNodeForRendering(this, nullptr, nullptr, talvek::scene::ESNRP_CAMERA);
        return true;
    }
    void render(void*) override
    {
        if (Log)
            Log->push_back("camera");
    }
    const talvek::core::aabbox3d<float>& getBoundingBox() const override
    {
        return Frustum.BoundingBox;
    }
    talvek::scene::E_SCENE_NODE_TYPE getType() const override { return talvek::scene::ESNT_CAMERA; }
    void setProjectionMatrix(const talvek::core::CMatrix4<float>& m, bool orthogonal) override
    {
        // Stores the matrix in the frustum only. ViewProjection is a separate field and remains
        // what registration builds the frustum from, so a test that wants other planes must set
        // ViewProjection.
        Frustum.Matrices[talvek::scene::SViewFrustum::M_PROJECTION] = m;
        m_isOrthogonal = orthogonal;
    }
    const talvek::core::CMatrix4<float>& getProjectionMatrix() const override
    {
        return Frustum.Matrices[talvek::scene::SViewFrustum::M_PROJECTION];
    }
    const talvek::core::CMatrix4<float>& getViewMatrix() const override
    {
        return Frustum.Matrices[talvek::scene::SViewFrustum::M_VIEW];
    }
    bool onEvent(const talvek::SEvent&) override
    {
        ++Events;
        // Events are counted whether or not they are taken; TakesEvents only sets the answer.
        return TakesEvents;
    }
    void setTarget(const talvek::core::vector3d<float>& t) override { Target = t; }
    const talvek::core::vector3d<float>& getTarget() const override { return Target; }
    void setUpVector(const talvek::core::vector3d<float>& u) override { Up = u; }
    const talvek::core::vector3d<float>& getUpVector() const override { return Up; }
    // Near 1 and far 100 match the depth limits of boxProjection. The setters below ignore their
    // argument, so these answers stay fixed whatever the code under test sets.
    float getNearValue() const override { return 1; }
    float getFarValue() const override { return 100; }
    float getAspectRatio() const override { return 1; }
    float getFOV() const override { return 1; }
    bool getFarToInifinity() override { return false; }
    void setNearValue(float) override {}
    void setFarValue(float) override {}
    void setAspectRatio(float) override {}
    void setFOV(float) override {}
    void setFarToInifinity(bool) override {}
    const talvek::scene::SViewFrustum* getViewFrustum() const override { return &Frustum; }
    void setInputReceiverEnabled(bool) override {}
    bool isInputReceiverEnabled() const override { return true; }

    // An orthographic box: |x| <= 10, |y| <= 10, 1 <= z <= 100 from the camera.
    static talvek::core::CMatrix4<float> boxProjection()
    {
        // Each of the 16 elements is written below, so the result does not depend on what this
        // constructor leaves in them.
        talvek::core::CMatrix4<float> m(talvek::core::EM4CONST_NOTHING);
        for (int i = 0; i < 16; ++i)
            m[i] = 0;
        m[0] = 0.1f;
        m[5] = 0.1f;
        // Depth maps to 0 at the near plane and 1 at the far one: z = 1 gives 1/99 - 1/99 = 0, and
        // z = 100 gives 100/99 - 1/99 = 1. Sideways, x = 10 gives 10 * 0.1 = 1, the edge of clip
        // space.
        m[10] = 1.0f / 99;
        m[14] = -1.0f / 99;
        m[15] = 1;
        return m;
    }

    CallLog* Log;
    talvek::core::CMatrix4<float> ViewProjection = boxProjection();
    talvek::scene::SViewFrustum Frustum;
    talvek::core::vector3d<float> Target{0, 0, 1};
    talvek::core::vector3d<float> Up{0, 1, 0};
    int Registrations = 0;
    int Events = 0;
    bool TakesEvents = false;
};

// Counts what a node asks of it and logs "animate <name> <time>" and "bind"/"unbind".
class CTestAnimator : public talvek::scene::ISceneNodeAnimator {
public:
    explicit CTestAnimator(CallLog* log = nullptr, bool clonable = true)
        : Log(log), Clonable(clonable)
    {
    }

    // The hook runs before the log line, and the node's name is read after it, so with a log set
    // the hook must leave the node alive. Without a log the node is not touched here, only handed
    // to the hook.
    void animateNode(talvek::scene::ISceneNode* node, unsigned timeMs) override
    {
        ++Animated;
        if (OnAnimate)
            OnAnimate(node, timeMs);
        if (Log)
            Log->push_back("animate " + std::string(node->getName()) + " " +
                           std::to_string(timeMs));
    }
    void updateTime(unsigned timeMs) override
    {
        ++TimeUpdates;
        LastTime = timeMs;
    }
    talvek::scene::ISceneNodeAnimator* createClone() override
    {
        // The clone shares the log but begins afresh otherwise: zero counters, Speed 0, the
        // default Type and no OnAnimate hook. A null answer stands for an animator that cannot be
        // cloned.
        return Clonable ? new CTestAnimator(Log, true) : nullptr;
    }
    void onBind(talvek::scene::ISceneNode*) override { ++Binds; }
    void onUnbind(talvek::scene::ISceneNode*) override { ++Unbinds; }
    talvek::scene::E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return Type; }
    void serializeAttributes(talvek::io::IAttributes* out,
                             talvek::io::SAttributeReadWriteOptions*) const override
    {
        // Speed is the one value written and read back, under the same key, so a test can set it,
        // save, load and compare.
        out->addInt("Speed", Speed);
    }
    void deserializeAttributes(talvek::io::IAttributes* in,
                               talvek::io::SAttributeReadWriteOptions*) override
    {
        Speed = in->getInt("Speed");
    }

    CallLog* Log;
    bool Clonable;
    talvek::scene::E_SCENE_NODE_ANIMATOR_TYPE Type = talvek::scene::ESNAT_ROTATION;
    std::function<void(talvek::scene::ISceneNode*, unsigned)> OnAnimate;
    int Animated = 0;
    int TimeUpdates = 0;
    unsigned LastTime = 0;
    int Binds = 0;
    int Unbinds = 0;
    int Speed = 0;
};

// Records the clip and range calls made on it and answers fixed values elsewhere. It knows one
// clip by name, "walk" at index 2, the last of its three; lengths, starts and ends are all 0.
class CTestTimeline : public talvek::scene::ITimelineController {
public:
    void setClip(int index) override { Calls.push_back("setClip " + std::to_string(index)); }
    int setClip(const char* name) override
    {
        // Logs the name and looks the index up without going through setClip(int), so one call
        // leaves one entry. "walk" returns 2 and any other name -1, and the unknown name is logged
        // as well.
        Calls.push_back("setClip " + std::string(name));
        return getClipIndex(name);
    }
    int getClipIndex(const char* name) const override
    {
        return std::string(name) == "walk" ? 2 : -1;
    }
    int getClipCount() const override { return 3; }
    int getClipStart(int) const override { return 0; }
    int getClipEnd(int) const override { return 0; }
    int getClipLength(int) const override { return 0; }
    int getCurrentClipStart() const override { return 0; }
    int getCurrentClipEnd() const override { return 0; }
    int getCurrentClipLength() const override { return 0; }
    int getCurrentClipIndex() const override { return 0; }
    const char* getClipName(int) const override { return nullptr; }
    void setLoop(bool) override {}
    void setRange(int start, int end, bool) override
    {
        // The third argument is left out of the entry, so a test cannot tell its value from the
        // log.
        Calls.push_back("setRange " + std::to_string(start) + " " + std::to_string(end));
    }

    CallLog Calls;
};

// Accepts names with its extension and answers the mesh it is given; logs "<label> <name>".
class CTestLoader : public talvek::scene::IMeshLoader {
public:
    // Unlike the nodes and animators, this double writes to the log unchecked, so the log must not
    // be null.
    CTestLoader(CallLog* log, const char* label, const char* extension,
                boost::intrusive_ptr<talvek::scene::IAnimatedMesh> mesh)
        : Log(log), Label(label), Extension(extension), Mesh(std::move(mesh))
    {
    }

    bool isALoadableFileExtension(const char* fileName) const override
    {
        const std::string name(fileName);
        // Logged before the answer is worked out, so refused names appear too and the log shows
        // the order in which several loaders were asked.
        Log->push_back(Label + " asked " + name);
        // The length test comes first because the subtraction would wrap for a name shorter than
        // the extension. With extension ".tst", "a.tst" compares its 4 characters from position 1
        // and matches. Case counts: "a.TST" does not.
        return name.size() >= Extension.size() &&
               name.compare(name.size() - Extension.size(), Extension.size(), Extension) == 0;
    }
    boost::intrusive_ptr<talvek::scene::IAnimatedMesh>
    createMesh(talvek::io::IReadFile* file) override
    {
        // The position is logged as found, which shows whether the file was at its start when
        // handed over, even if something had read from it before.
        Log->push_back(Label + " load " + file->getFileName() + " at " +
                       std::to_string(file->getPos()));
        // Each load returns the same shared mesh, and a loader built with a null mesh plays one
        // that accepts the file but fails to load it.
        return Mesh;
    }

    CallLog* Log;
    std::string Label;
    std::string Extension;
    boost::intrusive_ptr<talvek::scene::IAnimatedMesh> Mesh;
};

// Makes CTestNode children ("testNode", type code "tst_") and names the animator type 3.
class CTestNodeFactory : public talvek::scene::ISceneNodeFactory {
public:
    static constexpr talvek::scene::E_SCENE_NODE_TYPE TYPE =
        static_cast<talvek::scene::E_SCENE_NODE_TYPE>(
            talvek::scene::makeSceneNodeType('t', 's', 't', '_'));

    explicit CTestNodeFactory(CallLog* log) : Log(log) {}

    talvek::scene::ISceneNode* addSceneNode(talvek::scene::E_SCENE_NODE_TYPE type,
                                            talvek::scene::ISceneNode* parent) override
    {
        // Without a parent nothing is made, because the parent is what keeps the new node alive
        // once this method returns.
        if (type != TYPE || !parent)
            return nullptr;
        auto* node = new CTestNode(Log, "made");
        node->Type = TYPE;
        node->Clonable = true;
        parent->addChild(node);
        // Gives up the creation reference after addChild, so the parent is left as the owner.
        // Dropping first would destroy the node before it was attached. The returned pointer is
        // borrowed: the caller must not drop it.
        node->drop();
        return node;
    }
    talvek::scene::ISceneNode* addSceneNode(const char* name,
                                            talvek::scene::ISceneNode* parent) override
    {
        // Goes through the overload by type, so both ways of asking build the same node and refuse
        // a null parent. A null name is answered with null.
        return name && std::string(name) == "testNode" ? addSceneNode(TYPE, parent) : nullptr;
    }
    unsigned getCreatableSceneNodeTypeCount() const override { return 1; }
    talvek::scene::E_SCENE_NODE_TYPE getCreateableSceneNodeType(unsigned i) const override
    {
        return i == 0 ? TYPE : talvek::scene::ESNT_UNKNOWN;
    }
    const char* getCreateableSceneNodeTypeName(unsigned i) const override
    {
        return i == 0 ? "testNode" : nullptr;
    }
    const char* getCreateableSceneNodeTypeName(talvek::scene::E_SCENE_NODE_TYPE type) const override
    {
        return type == TYPE ? "testNode" : nullptr;
    }

    CallLog* Log;
};

// Makes CTestAnimator for "testAnimator", a type of no built-in number (10, which the default
// factory neither names nor makes), and adds it to the target.
class CTestAnimatorFactory : public talvek::scene::ISceneNodeAnimatorFactory {
public:
    static constexpr talvek::scene::E_SCENE_NODE_ANIMATOR_TYPE TYPE = talvek::scene::ESNAT_UNKNOWN;

    talvek::scene::ISceneNodeAnimator*
    createSceneNodeAnimator(talvek::scene::E_SCENE_NODE_ANIMATOR_TYPE type,
                            talvek::scene::ISceneNode* target) override
    {
        if (type != TYPE)
            return nullptr;
        // Built without a log, so it only counts. Its Type must be set here because the default is
        // ESNAT_ROTATION, not this factory's type.
        auto* animator = new CTestAnimator();
        animator->Type = TYPE;
        if (target)
            target->addAnimator(animator);
        ++Made;
        // Unlike the node factory, nothing is dropped here: the animator's creation reference goes
        // to the caller, with or without a target. Made counts successful creations only, as a
        // refused type returns earlier.
        return animator;
    }
    talvek::scene::ISceneNodeAnimator*
    createSceneNodeAnimator(const char* name, talvek::scene::ISceneNode* target) override
    {
        return name && std::string(name) == "testAnimator" ? createSceneNodeAnimator(TYPE, target)
                                                           : nullptr;
    }
    unsigned getCreatableSceneNodeAnimatorTypeCount() const override { return 1; }
    talvek::scene::E_SCENE_NODE_ANIMATOR_TYPE
    getCreateableSceneNodeAnimatorType(unsigned) const override
    {
        return TYPE;
    }
    const char* getCreateableSceneNodeAnimatorTypeName(unsigned) const override
    {
        return "testAnimator";
    }
    const char* getCreateableSceneNodeAnimatorTypeName(
        talvek::scene::E_SCENE_NODE_ANIMATOR_TYPE type) const override
    {
        return type == TYPE ? "testAnimator" : nullptr;
    }

    int Made = 0;
};

// Writes a "userData" block with "Owner" = the node's name; logs what loading hands back.
class CTestSerializer : public talvek::scene::ISceneUserDataSerializer {
public:
    void onNodeLoaded(talvek::scene::ISceneNode* node) override
    {
        Calls.push_back("loaded " + std::string(node->getName()));
    }
    void onUserDataLoaded(talvek::scene::ISceneNode* node, talvek::io::IAttributes* data) override
    {
        // Logs the node's present name next to the stored owner. A node named box whose own block
        // comes back gives "userData box box"; two different names show that a block reached
        // another node or that the node was renamed.
        Calls.push_back("userData " + std::string(node->getName()) + " " +
                        std::string(data->getString("Owner").c_str()));
    }
    // Makes a new block on each call and keeps no pointer to it, so releasing it is up to the
    // caller. The build itself is not logged; Calls holds only what loading reports.
    talvek::io::IAttributes* buildUserData(talvek::scene::ISceneNode* node) override
    {
        auto* data = new talvek::io::CAttributes(nullptr);
        data->addString("Owner", node->getName());
        return data;
    }

    CallLog Calls;
};

}  // namespace scene
}  // namespace testsupport
