/*
 * Queues a text for the transparent pass and, when that pass calls back into render, turns the
 * node's position into a pixel and lets the font draw there. Text and colour are read at draw
 * time, so a change made through a setter shows at the next draw.
 */
#include "talvek/scene/CTextSceneNode.h"

#include "talvek/scene/CSceneCollisionManager.h"
#include "talvek/scene/CSceneManager.h"

namespace talvek {
namespace scene {

CTextSceneNode::CTextSceneNode(int id, gui::IGUIFont* font,
                               ISceneCollisionManager* collisionManager,
                               const core::vector3d<float>& position, const char16_t* text,
                               video::SColor color)
    : ITextSceneNode(id, position), m_color(color), m_font(font),
      m_collisionManager(collisionManager)
{
    // A null font is allowed; the destructor makes the same test, which keeps grab and drop
    // paired.
    if (m_font)
        m_font->grab();
    setText(text);
    setAutomaticCulling(EAC_OFF);
}

CTextSceneNode::~CTextSceneNode()
{
    if (m_font)
        m_font->drop();
}

void CTextSceneNode::setText(const char16_t* text)
{
    // Null stands for an empty text and is kept away from the string's assignment.
    if (text)
        m_text = text;
    else
        m_text.clear();
}

bool CTextSceneNode::onRegisterSceneNode()
{
    if (CSceneManager* manager = getSceneManager())
        manager->registerNodeForRendering(this, nullptr, nullptr, ESNRP_TRANSPARENT);
    return true;
}

void CTextSceneNode::render(void*)
{
    if (!m_font || !m_collisionManager)
        return;
    const CSceneManager* manager = getSceneManager();
    const core::position2d<int> at = m_collisionManager->getScreenCoordinatesFrom3DPosition(
        getAbsolutePosition(), manager ? manager->getActiveCamera() : nullptr);
    // A one-pixel rectangle at the point: the font centres the text on it.
    m_font->draw(m_text.c_str(), core::rect<int>(at.X, at.Y, at.X + 1, at.Y + 1), m_color, true,
                 true, nullptr);
}

}  // namespace scene
}  // namespace talvek
