/*
 * Chooses a texture from a list by the time since the start and sets it on the node's first
 * material. getFrameIndex holds the timing rules and animateNode applies its answer, so the frame
 * does not depend on earlier calls. The constructor works out the end time, which ends a run that
 * does not loop.
 */
#include "talvek/scene/CSceneNodeAnimatorTexture.h"

#include "talvek/TalvekAlloc.h"
#include "talvek/io/IAttributes.h"
#include "talvek/io/SAttributeReadWriteOptions.h"
#include "talvek/scene/ISceneNode.h"
#include "talvek/scene/detail/numberedAttributeName.h"
#include "talvek/video/CMaterial.h"

namespace talvek {
namespace scene {

// Four textures at 100 ms each, started at 1000, give an end time of 1400.
CSceneNodeAnimatorTexture::CSceneNodeAnimatorTexture(const Textures& textures, int timePerFrame,
                                                     bool loop, unsigned now)
    : m_textures(textures), m_timePerFrame(timePerFrame), m_startTime(now), m_loop(loop)
{
    // In unsigned arithmetic, as the times are: a long list wraps like the clock does.
    m_endTime =
        now + static_cast<unsigned>(timePerFrame) * static_cast<unsigned>(m_textures.size());
}

CSceneNodeAnimatorTexture::~CSceneNodeAnimatorTexture()
{
    clearTextures();
}

// Gives up the list's references; while the list is empty, animateNode leaves the node alone.
void CSceneNodeAnimatorTexture::clearTextures()
{
    m_textures.clear();
}

unsigned CSceneNodeAnimatorTexture::getFrameIndex(unsigned timeMs) const
{
    const unsigned count = static_cast<unsigned>(m_textures.size());
    if (count == 0)
        return 0;
    // Without a frame time there is no sequence to run through: the last frame stands.
    if (m_timePerFrame <= 0)
        return count - 1;
    // Measured from the start, so that a run across the clock's wrap plays as any other; until
    // the end time, a run once ends on its last frame.
    const unsigned elapsed = timeMs - m_startTime;
    // With four textures at 100 ms, 250 ms give frame 2. At 400 ms a loop is back at 4 % 4 = 0,
    // while a single run falls through to frame 3. The remainder keeps the index inside the list
    // in both cases.
    if (m_loop || elapsed < m_endTime - m_startTime)
        return (elapsed / static_cast<unsigned>(m_timePerFrame)) % count;
    return count - 1;
}

void CSceneNodeAnimatorTexture::animateNode(ISceneNode* node, unsigned timeMs)
{
    if (!node || m_textures.empty())
        return;
    const boost::intrusive_ptr<video::CMaterial> material = node->getMaterial(0);
    if (!material)
        return;
    const boost::intrusive_ptr<video::CMaterialRenderer>& renderer =
        material->getMaterialRenderer();
    if (!renderer)
        return;
    // Looked up on every call, so a material that has changed its renderer gets the right
    // parameter.
    const std::uint16_t parameter = renderer->getParameterID(video::ESPT_TEXTURE, 0);
    if (parameter == video::CMaterialRenderer::NO_PARAMETER)
        return;
    // The list was found not empty above, so the index names a texture in it.
    material->setParameter(parameter, 0, m_textures[getFrameIndex(timeMs)]);
}

ISceneNodeAnimator* CSceneNodeAnimatorTexture::createClone()
{
    // The constructor works out the end time again from the same start time, so the clone shows
    // the same frames as this one.
    return new (memory::EMH_DEFAULT)
        CSceneNodeAnimatorTexture(m_textures, m_timePerFrame, m_loop, m_startTime);
}

void CSceneNodeAnimatorTexture::serializeAttributes(io::IAttributes* out,
                                                    io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    out->addInt("TimePerFrame", m_timePerFrame);
    out->addBool("Loop", m_loop);
    unsigned number = 1;
    for (const boost::intrusive_ptr<video::ITexture>& texture : m_textures)
        out->addTexture(detail::numberedAttributeName("Texture", number++).c_str(), texture);
    // The number already stands one past the last texture, so the extra entry continues the
    // numbering without a gap.
    if (options && (options->flags & io::SAttributeReadWriteOptions::EXTENDED) != 0)
        out->addTexture(detail::numberedAttributeName("Texture", number).c_str(), nullptr);
}

void CSceneNodeAnimatorTexture::deserializeAttributes(io::IAttributes* in,
                                                      io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    m_timePerFrame = in->getInt("TimePerFrame");
    m_loop = in->getBool("Loop");
    clearTextures();
    detail::forEachNumberedAttribute(*in, "Texture", [&](int index) {
        boost::intrusive_ptr<video::ITexture> texture = in->getTexture(index);
        // An empty entry, such as the one offered to an editor, would otherwise count as a frame
        // of its own.
        if (texture)
            m_textures.push_back(texture);
    });
}

}  // namespace scene
}  // namespace talvek
