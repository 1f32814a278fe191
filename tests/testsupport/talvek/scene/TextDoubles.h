// Test doubles of what the text nodes draw with: a font that records every draw (with the render
// pass the scene manager is in) and offers textures as its sprite bank, and a collision manager
// that projects points to the screen with the camera's view and projection matrices. Renderer
// thread only.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/gui/IGUIFont.h"
#include "talvek/scene/CSceneCollisionManager.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/ICameraSceneNode.h"
#include "talvek/video/ITexture.h"

namespace testsupport {
namespace scene {

class CRecordingFont : public talvek::gui::IGUIFont, public talvek::gui::IGUISpriteBank {
public:
    struct SDraw {
        std::u16string Text;
        talvek::core::rect<int> Position;
        talvek::video::SColor Color;
        bool HCenter;
        bool VCenter;
        bool Clipped;
        // The manager's pass at the draw; -1 without a manager.
        int Pass;
    };

    explicit CRecordingFont(talvek::gui::EGUI_FONT_TYPE type = talvek::gui::EGFT_BITMAP)
        : m_type(type)
    {
    }

    void draw(const char16_t* text, const talvek::core::rect<int>& position,
              talvek::video::SColor color, bool hcenter, bool vcenter,
              const talvek::core::rect<int>* clip) override
    {
        draws.push_back({text ? text : u"", position, color, hcenter, vcenter, clip != nullptr,
                         manager ? int(manager->getSceneNodeRenderPass()) : -1});
        if (onDraw)
            onDraw(draws.back());
    }
    talvek::gui::EGUI_FONT_TYPE getType() const override { return m_type; }
    talvek::gui::IGUISpriteBank* getSpriteBank() const override
    {
        return const_cast<CRecordingFont*>(this);
    }
    unsigned getTextureCount() const override { return unsigned(textures.size()); }
    talvek::video::ITexture* getTexture(unsigned index) const override
    {
        return index < textures.size() ? textures[index].get() : nullptr;
    }

    std::vector<boost::intrusive_ptr<talvek::video::ITexture>> textures;
    std::vector<SDraw> draws;
    talvek::scene::CSceneManager* manager = nullptr;
    // Called after each draw is recorded (a GL test draws the rectangle for real).
    std::function<void(const SDraw&)> onDraw;

private:
    talvek::gui::EGUI_FONT_TYPE m_type;
};

// Points go through the view and then the projection matrix (row vectors) onto a screen of the
// given size, y down; points behind the camera, or without camera, are off screen.
class CProjectingCollisionManager : public talvek::scene::ISceneCollisionManager {
public:
    static constexpr int OFF_SCREEN = -10000;

    CProjectingCollisionManager(int width, int height) : m_width(width), m_height(height) {}

    talvek::core::position2d<int>
    getScreenCoordinatesFrom3DPosition(const talvek::core::vector3d<float>& position,
                                       talvek::scene::ICameraSceneNode* camera) override
    {
        positions.push_back(position);
        cameras.push_back(camera);
        if (!camera)
            return {OFF_SCREEN, OFF_SCREEN};
        float v[4] = {position.X, position.Y, position.Z, 1};
        camera->getViewMatrix().multiplyWith1x4Matrix(v);
        camera->getProjectionMatrix().multiplyWith1x4Matrix(v);
        if (v[3] <= 0)
            return {OFF_SCREEN, OFF_SCREEN};
        const float x = v[0] / v[3], y = v[1] / v[3];
        return {int(std::floor((x * 0.5f + 0.5f) * float(m_width))),
                int(std::floor((0.5f - y * 0.5f) * float(m_height)))};
    }
    talvek::core::vector3d<float> getCollisionResultPosition(
        talvek::scene::ITriangleSelector*, const talvek::core::vector3d<float>& ellipsoidPosition,
        const talvek::core::vector3d<float>&, const talvek::core::vector3d<float>&,
        talvek::core::triangle3d<float>&, bool& outFalling, float,
        const talvek::core::vector3d<float>&) override
    {
        outFalling = false;
        return ellipsoidPosition;
    }
    bool getCollisionPoint(const talvek::core::line3d<float>&, talvek::scene::ITriangleSelector*,
                           talvek::core::vector3d<float>&,
                           talvek::core::triangle3d<float>&) override
    {
        return false;
    }
    talvek::core::line3d<float>
    getRayFromScreenCoordinates(const talvek::core::position2d<int>&,
                                talvek::scene::ICameraSceneNode*) override
    {
        return {};
    }
    talvek::scene::ISceneNode*
    getSceneNodeFromScreenCoordinatesBB(const talvek::core::position2d<int>&, int, bool) override
    {
        return nullptr;
    }
    talvek::scene::ISceneNode* getSceneNodeFromRayBB(const talvek::core::line3d<float>&, int, bool,
                                                     talvek::scene::ISceneNode*) override
    {
        return nullptr;
    }
    talvek::scene::ISceneNode* getSceneNodeFromCameraBB(talvek::scene::ICameraSceneNode*, int,
                                                        bool) override
    {
        return nullptr;
    }

    std::vector<talvek::core::vector3d<float>> positions;
    std::vector<talvek::scene::ICameraSceneNode*> cameras;

private:
    int m_width;
    int m_height;
};

// Records every registration before the manager takes it.
struct SRegistration {
    talvek::scene::ISceneNode* Node;
    bool HasMaterial;
    void* RenderData;
    talvek::scene::E_SCENE_NODE_RENDER_PASS Pass;
    bool HasPosition;
    int Layer;
};

class CRegistrationRecordingManager : public talvek::scene::CSceneManager {
public:
    using CSceneManager::CSceneManager;

    bool registerNodeForRendering(talvek::scene::ISceneNode* node,
                                  const boost::intrusive_ptr<talvek::video::CMaterial>& material,
                                  void* renderData, talvek::scene::E_SCENE_NODE_RENDER_PASS pass,
                                  const talvek::core::vector3d<float>* position, int layer) override
    {
        registrations.push_back(
            {node, material != nullptr, renderData, pass, position != nullptr, layer});
        return CSceneManager::registerNodeForRendering(node, material, renderData, pass, position,
                                                       layer);
    }

    std::vector<SRegistration> registrations;
};

}  // namespace scene
}  // namespace testsupport
