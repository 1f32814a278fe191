/*
 * Translates a camera record into the engine camera's projection and up vector at construction,
 * then aims the camera anew at each registration. attach() belongs between the two: it looks up
 * the node to follow, and without one the camera looks ahead of itself. The record is still read
 * after construction, for the id and the target URL.
 */
#include "talvek/collada/CCameraSceneNode.h"

#include <cmath>

#include "talvek/collada/SCollada.h"
#include "talvek/core/numberText.h"
#include "talvek/os/Printer.h"

namespace talvek {
namespace collada {

namespace {

constexpr float DEGREES_TO_RADIANS = 0.017453292f;

void warn(const CCameraSceneNode& camera, const char* what, float value, const char* outcome)
{
    const core::stringc line = core::stringc("collada::CCameraSceneNode: camera \"") +
                               camera.getUID() + "\": " + what + " " + core::float2stringc(value) +
                               outcome;
    os::Printer::log(line.c_str(), ELL_WARNING);
}

}  // namespace

CCameraSceneNode::CCameraSceneNode(const CColladaDatabase& database, const SCamera& camera)
    : scene::CCameraSceneNode(-1, core::vector3d<float>(0, 0, 0), core::vector3d<float>(0, 0, 100),
                              false),
      m_database(database), m_record(camera)
{
    // An UpAxis of 0, 1 or 2 picks X, Y or Z; without a document the up vector stays as the base
    // constructor left it.
    static const core::vector3d<float> UP_AXES[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const SCollada* document = database.getRoot();
    if (document && document->UpAxis < 3)
        setUpVector(UP_AXES[document->UpAxis]);

    float aspect = camera.Aspect;
    // Not (aspect > 0) also catches NaN.
    if (!(aspect > 0) || !std::isfinite(aspect)) {
        // The warning reads the id through m_record, which the initializer list has already bound.
        warn(*this, "aspect ratio", aspect, " is taken as 1");
        aspect = 1;
    }
    if (camera.Orthographic) {
        m_isOrthogonal = true;
        setAspectRatio(aspect);
        setMAG(camera.FovOrMag / aspect);
    } else {
        // For 90 degrees and aspect 2: tan(45 degrees) is 1, divided by the aspect 0.5, and 2 *
        // atan(0.5) is about 0.927 radians, or 53 degrees.
        const float fov = camera.FovOrMag;
        if (!(fov > 0 && fov < 180))
            warn(*this, "field of view", fov, " is outside (0, 180) degrees");
        // The horizontal angle in degrees becomes the vertical one in radians.
        setFOV(2 * std::atan(std::tan(fov * DEGREES_TO_RADIANS * 0.5f) / aspect));
    }
    setNearValue(camera.Near);
    setFarValue(camera.Far);
}

CCameraSceneNode::~CCameraSceneNode() = default;

bool CCameraSceneNode::onRegisterSceneNode()
{
    if (m_target) {
        const core::vector3d<float> target = m_target->getAbsolutePosition();
        setTarget(target);
        // Brings the camera's own position up to date before it is subtracted from the target's.
        updateAbsolutePosition(false);
        const core::vector3d<float> d = target - getAbsolutePosition();
        core::quaternion rotation;
        rotation.set(d.X, d.Y, d.Z);
        setRotation(rotation);
    } else {
        // With an absolute transformation that only moves by (5, 0, 0), the point becomes (5, 0,
        // -100).
        core::vector3d<float> ahead(0, 0, -100);
        getAbsoluteTransformation().transformVect(ahead);
        setTarget(ahead);
    }
    return scene::CCameraSceneNode::onRegisterSceneNode();
}

const char* CCameraSceneNode::getUID() const
{
    const char* id = m_record.Id.c_str();
    return id ? id : "";
}

// The check for holders walks the parents the camera has at this moment, so the camera must
// already be in its place in the tree.
void CCameraSceneNode::attach(scene::ISceneNode* root)
{
    const char* url = m_record.Target.c_str();
    if (!url || !*url)
        return;
    // The URL's first character is "#".
    scene::ISceneNode* found = root ? root->getSceneNodeFromUID(url + 1) : nullptr;
    // The camera's holders hold it: a reference back on one of them would keep the whole tree
    // alive.
    for (const scene::ISceneNode* holder = this; found && holder; holder = holder->getParent()) {
        if (holder == found) {
            os::logFailure("collada::CCameraSceneNode::attach",
                           "camera \"%s\" targets \"%s\", which holds it; it keeps no target",
                           getUID(), url + 1);
            found = nullptr;
        }
    }
    // A null result replaces the old target too and drops the reference on it.
    m_target = found;
}

}  // namespace collada
}  // namespace talvek
