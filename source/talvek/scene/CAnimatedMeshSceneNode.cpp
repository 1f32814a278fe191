/*
 * Turns engine time into a frame number and draws that frame's buffers in the passes their
 * materials need. Playback state is a start time rather than a counter: setMesh sets the frame
 * loop, setFrameLoop rewinds through setCurrentFrame, and that places m_beginFrameTime so that
 * frameAt can compute the frame from elapsed time. In each step onAnimate stores the frame in
 * m_currentFrame, onRegisterSceneNode clears the pass count and picks the passes, and render draws
 * once for each pass. The shadow is linked twice, through m_shadow and as a child, and both links
 * must be dropped together.
 */
#include "talvek/scene/CAnimatedMeshSceneNode.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "talvek/TalvekAlloc.h"
#include "talvek/io/IAttributes.h"
#include "talvek/os/Printer.h"
#include "talvek/os/Timer.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/CShadowVolumeSceneNode.h"
#include "talvek/scene/IMeshCache.h"
#include "talvek/scene/detail/materialBlending.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace scene {

namespace {

// Lives at namespace scope because getBoundingBox returns a reference, which must outlast the
// call.
const core::aabbox3d<float> EMPTY_BOX{0, 0, 0, 0, 0, 0};

// The driver feature bit of a stencil buffer.
constexpr std::uint32_t FEATURE_STENCIL = 0x8;

// Milliseconds as a signed 64-bit count, truncated toward zero and saturating at the ends.
std::int64_t saturatingMs(float ms)
{
    constexpr float LIMIT = 9.2e18f;
    if (!(ms > -LIMIT))
        return std::numeric_limits<std::int64_t>::min();
    if (!(ms < LIMIT))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(ms);
}

}  // namespace

// The begin time is set here as well because setMesh returns early on a null mesh and would leave
// it unset. During construction the virtual setMesh call runs this class's version, not an
// override further down.
CAnimatedMeshSceneNode::CAnimatedMeshSceneNode(const boost::intrusive_ptr<IAnimatedMesh>& mesh,
                                               int id, const core::vector3d<float>& position,
                                               const core::quaternion& rotation,
                                               const core::vector3d<float>& scale)
    : IAnimatedMeshSceneNode(id, position, rotation, scale), m_beginFrameTime(os::Timer::getTime())
{
    setMesh(mesh);
}

CAnimatedMeshSceneNode::~CAnimatedMeshSceneNode() = default;

// Keeps NaN out of the timing: an infinite speed times 0 ms would give a NaN frame, which render
// could not validly convert to int.
float CAnimatedMeshSceneNode::effectiveSpeed() const
{
    return std::isfinite(m_speed) ? m_speed : 0.0f;
}

unsigned CAnimatedMeshSceneNode::frameCount() const
{
    return m_mesh ? m_mesh->getFrameCount() : 0;
}

// A null mesh is ignored, so the node keeps the one it has. A new mesh resets the loop to its full
// range and rewinds to the first frame; an existing shadow is not touched.
void CAnimatedMeshSceneNode::setMesh(const boost::intrusive_ptr<IAnimatedMesh>& mesh)
{
    if (!mesh)
        return;
    m_mesh = mesh;
    const unsigned count = mesh->getFrameCount();
    // The count itself is passed as the end and setFrameLoop clamps it to the last frame: 10
    // frames give the loop 0..9.
    setFrameLoop(0, count > static_cast<unsigned>(std::numeric_limits<int>::max())
                        ? std::numeric_limits<int>::max()
                        : static_cast<int>(count));
}

// Accepts the bounds in either order and clamps them to the mesh's frames: with 10 frames, (8, 3)
// gives 3..8 and (5, 40) gives 5..9. The current frame goes back to the loop's start, and the
// result is true in every case.
bool CAnimatedMeshSceneNode::setFrameLoop(int begin, int end)
{
    // The zero case needs its own branch because count - 1 is unsigned and would wrap to
    // 4294967295.
    const unsigned count = frameCount();
    // Without frames the loop is 0..0.
    const int maxFrame = count == 0
                             ? 0
                             : (count > static_cast<unsigned>(std::numeric_limits<int>::max())
                                    ? std::numeric_limits<int>::max()
                                    : static_cast<int>(count - 1));
    const auto clamp = [](int v, int low, int high) {
        return v < low ? low : (v > high ? high : v);
    };
    if (end < begin) {
        m_startFrame = clamp(end, 0, maxFrame);
        m_endFrame = clamp(begin, m_startFrame, maxFrame);
    } else {
        m_startFrame = clamp(begin, 0, maxFrame);
        m_endFrame = clamp(end, m_startFrame, maxFrame);
    }
    setCurrentFrame(static_cast<float>(m_startFrame));
    return true;
}

// Jumps to a frame by moving the start time back by as long as playback would have needed to reach
// it. With the loop 10..30 at 0.025 frames per ms, frame 20 gives (20 - 10) / 0.025 = 400 ms, so
// frameAt finds 400 ms elapsed and returns 10 + 0.025 × 400 = 20.
void CAnimatedMeshSceneNode::setCurrentFrame(float frame)
{
    const float start = static_cast<float>(m_startFrame);
    const float end = static_cast<float>(m_endFrame);
    // NaN fails both comparisons and ends up at the loop's start.
    m_currentFrame = frame > end ? end : (frame >= start ? frame : start);
    const float speed = effectiveSpeed();
    // At speed 0 the frame stands: its time begins now.
    const std::int64_t offset =
        speed == 0.0f ? 0
                      : saturatingMs((m_currentFrame - static_cast<float>(m_startFrame)) / speed);
    // The subtraction may wrap below 0, which is harmless because frameAt subtracts modulo 2^32
    // too: at time 100 an offset of 400 still reads as 400 ms elapsed. The times given to
    // onAnimate must come from this same clock.
    m_beginFrameTime = os::Timer::getTime() - static_cast<std::uint32_t>(offset);
}

float CAnimatedMeshSceneNode::frameAt(std::uint32_t timeMs)
{
    const float speed = effectiveSpeed();
    // Returns before any division by the speed. The end callback is not told in this case, even
    // when looping is off.
    if (m_startFrame == m_endFrame || speed == 0.0f)
        return static_cast<float>(m_startFrame);
    const std::uint32_t elapsed = timeMs - m_beginFrameTime;
    if (m_looping) {
        // Length of one round in milliseconds: the loop 0..9 at 0.025 takes 9 / 0.025 = 360 ms, so
        // 400 ms elapsed leave 40 and show frame 1. At -0.025 the round starts from frame 9 and
        // the same 40 ms show frame 8.
        const std::int64_t span =
            saturatingMs(static_cast<float>(m_endFrame - m_startFrame) / speed);
        // Negating as unsigned keeps the most negative span defined; its positive value does not
        // fit in a signed 64-bit integer.
        const std::uint64_t loopMs =
            span < 0 ? 0 - static_cast<std::uint64_t>(span) : static_cast<std::uint64_t>(span);
        const int first = speed > 0 ? m_startFrame : m_endFrame;
        // A loop shorter than a millisecond shows its first frame.
        if (loopMs == 0)
            return static_cast<float>(first);
        return static_cast<float>(first) + speed * static_cast<float>(elapsed % loopMs);
    }
    const bool forward = speed > 0;
    const float frame = static_cast<float>(forward ? m_startFrame : m_endFrame) +
                        speed * static_cast<float>(elapsed);
    // The test is strict, so landing exactly on the last frame does not yet count as the end.
    const bool atEnd =
        forward ? frame > static_cast<float>(m_endFrame) : frame < static_cast<float>(m_startFrame);
    if (!atEnd)
        return frame;
    // The callback may call back into this node. The bounds are read again after it, so a loop it
    // sets already decides the returned frame, while the direction stays the one found before the
    // call.
    if (m_endCallback)
        m_endCallback->onAnimationEnd(this);
    return static_cast<float>(forward ? m_endFrame : m_startFrame);
}

void CAnimatedMeshSceneNode::onAnimate(unsigned timeMs)
{
    // Overwrites whatever frame an end callback has just set; such a change lasts through
    // m_beginFrameTime, from which the next step computes its frame.
    m_currentFrame = frameAt(timeMs);
    ISceneNode::onAnimate(timeMs);
}

bool CAnimatedMeshSceneNode::onRegisterSceneNode()
{
    // Reset before the early return, so the first render after each registration counts as pass 1.
    m_passCount = 0;
    CSceneManager* manager = getSceneManager();
    const unsigned count = getMaterialCount();
    if (count == 0 || !manager)
        return true;
    bool solid = false, transparent = false;
    // The scan stops once both kinds are found. A mesh with solid and blending materials is
    // registered twice, and render then picks the matching buffers in each pass. A nonzero count
    // implies that m_mesh is set.
    for (unsigned i = 0; i < count && !(solid && transparent); ++i)
        (detail::isBlending(m_mesh->getMaterial(i).get()) ? transparent : solid) = true;
    if (solid)
        manager->registerNodeForRendering(this, nullptr, nullptr, ESNRP_SOLID);
    if (transparent)
        manager->registerNodeForRendering(this, nullptr, nullptr, ESNRP_TRANSPARENT);
    return true;
}

void CAnimatedMeshSceneNode::render(void* renderData)
{
    (void)renderData;
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getRenderDriver() : nullptr;
    // Held for the draw: a material callback may replace the node's mesh.
    const boost::intrusive_ptr<IAnimatedMesh> mesh = m_mesh;
    if (!mesh || !driver)
        return;
    const bool transparentPass = manager->getSceneNodeRenderPass() == ESNRP_TRANSPARENT;
    ++m_passCount;
    // The fraction is cut off, so a current frame of 4.7 asks for frame 4.
    const boost::intrusive_ptr<IMesh> frame =
        mesh->getMesh(static_cast<int>(m_currentFrame), 255, m_startFrame, m_endFrame);
    if (!frame)
        return;
    driver->setTransform(video::ETS_WORLD, getAbsoluteTransformation());
    // Only the first pass after a registration updates the shadow; a mesh drawn in both passes
    // would otherwise do that work twice.
    if (m_passCount == 1 && m_shadow)
        m_shadow->updateShadowVolumes();
    for (unsigned j = 0; j < frame->getMeshBufferCount(); ++j) {
        const boost::intrusive_ptr<CMeshBuffer> buffer = frame->getMeshBuffer(j);
        // Materials and attribute maps come from the animated mesh, not from the frame mesh, so
        // the buffer order of every frame has to match the animated mesh's material order.
        const boost::intrusive_ptr<video::CMaterial> material = mesh->getMaterial(j);
        if (!buffer || detail::isBlending(material.get()) != transparentPass)
            continue;
        // Replaces the node's transformation for the draw, so the vertices are taken as already
        // being in world space.
        if (m_renderFromIdentity)
            driver->setTransform(video::ETS_WORLD, core::CMatrix4<float>());
        driver->setMaterial(material, mesh->getMaterialVertexAttributeMap(j));
        driver->drawMeshBuffer(buffer.get());
    }
}

const core::aabbox3d<float>& CAnimatedMeshSceneNode::getBoundingBox() const
{
    // Asking for a frame mesh here could make a loader's mesh animate on every culling test.
    return frameCount() > 0 ? m_mesh->getBoundingBox() : EMPTY_BOX;
}

boost::intrusive_ptr<video::CMaterial> CAnimatedMeshSceneNode::getMaterial(unsigned i) const
{
    return m_mesh ? m_mesh->getMaterial(i) : nullptr;
}

unsigned CAnimatedMeshSceneNode::getMaterialCount() const
{
    // The count is that of the mesh buffers, so materials are indexed like buffers, as render
    // relies on.
    return m_mesh ? m_mesh->getMeshBufferCount() : 0;
}

void CAnimatedMeshSceneNode::setAnimationEndCallback(IAnimationEndCallBack* callback)
{
    m_endCallback = callback;
}

// Gives null without a driver or stencil buffer, or when a shadow already exists; remove the old
// one first to replace it. A null mesh argument selects the node's own mesh. The returned pointer
// carries no reference for the caller.
IShadowVolumeSceneNode*
CAnimatedMeshSceneNode::addShadowVolumeSceneNode(const boost::intrusive_ptr<const IMesh>& mesh,
                                                 int id, bool zfailMethod, float infinity)
{
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getVideoDriver() : nullptr;
    if (!driver || !(driver->getFeatureBits() & FEATURE_STENCIL))
        return nullptr;
    if (m_shadow) {
        os::Printer::log("This node already has a shadow.", ELL_WARNING);
        return nullptr;
    }
    const boost::intrusive_ptr<const IMesh> shadowMesh =
        mesh ? mesh : boost::intrusive_ptr<const IMesh>(m_mesh);
    // The link keeps the creation reference; the children list takes one of its own.
    m_shadow = boost::intrusive_ptr<IShadowVolumeSceneNode>(
        new (memory::EMH_DEFAULT)
            CShadowVolumeSceneNode(driver, shadowMesh, id,
                                   zfailMethod ? ESVT_DYNAMIC_ZFAIL : ESVT_DYNAMIC_ZPASS, infinity),
        false);
    addChild(m_shadow.get());
    return m_shadow.get();
}

bool CAnimatedMeshSceneNode::removeChild(ISceneNode* child)
{
    // Moving the link out empties m_shadow, so a new shadow can be added afterwards. The result is
    // true even if the base class finds no such child.
    if (child && child == m_shadow.get()) {
        // Held until it is out of the children too.
        const boost::intrusive_ptr<IShadowVolumeSceneNode> shadow = std::move(m_shadow);
        ISceneNode::removeChild(child);
        return true;
    }
    return ISceneNode::removeChild(child);
}

ISceneNode* CAnimatedMeshSceneNode::clone()
{
    // The constructor runs setMesh, which resets the loop, frame and begin time, so these must be
    // copied after it for the copy to continue at the same point of the animation.
    CAnimatedMeshSceneNode* copy = new (memory::EMH_DEFAULT)
        CAnimatedMeshSceneNode(m_mesh, getID(), getPosition(), getRotation(), getScale());
    copy->cloneMembers(this);
    copy->m_beginFrameTime = m_beginFrameTime;
    copy->m_speed = m_speed;
    copy->m_currentFrame = m_currentFrame;
    copy->m_startFrame = m_startFrame;
    copy->m_endFrame = m_endFrame;
    copy->m_looping = m_looping;
    copy->m_renderFromIdentity = m_renderFromIdentity;
    copy->m_passCount = m_passCount;
    copy->m_endCallback = m_endCallback;
    copy->m_shadow = m_shadow;
    return copy;
}

// Never returns null, so the result can go straight into strcmp and addString. An absent manager,
// cache, mesh or name gives the empty string.
const char* CAnimatedMeshSceneNode::getMeshName() const
{
    const CSceneManager* manager = getSceneManager();
    const IMeshCache* cache = manager ? manager->getMeshCache() : nullptr;
    const char* name =
        cache && m_mesh ? cache->getMeshFilename(boost::intrusive_ptr<const IAnimatedMesh>(m_mesh))
                        : nullptr;
    return name ? name : "";
}

void CAnimatedMeshSceneNode::serializeAttributes(io::IAttributes* out,
                                                 io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    out->addString("Mesh", getMeshName());
    out->addBool("Looping", m_looping);
    out->addFloat("FramesPerSecond", m_speed);
}

void CAnimatedMeshSceneNode::deserializeAttributes(io::IAttributes* in,
                                                   io::SAttributeReadWriteOptions* options)
{
    ISceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    // An absent attribute keeps the present value, so a partial set changes only what it names.
    if (in->existsAttribute("Looping"))
        m_looping = in->getBool("Looping");
    if (in->existsAttribute("FramesPerSecond"))
        m_speed = in->getFloat("FramesPerSecond");
    CSceneManager* manager = getSceneManager();
    const core::stringc name = in->getString("Mesh");
    // Skipping the current mesh's own name matters beyond saving a load: setMesh would reset a
    // custom frame loop and rewind the animation.
    if (manager && !name.empty() && std::strcmp(name.c_str(), getMeshName()) != 0) {
        if (const boost::intrusive_ptr<IAnimatedMesh> loaded = manager->getMesh(name.c_str()))
            setMesh(loaded);
    }
}

}  // namespace scene
}  // namespace talvek
