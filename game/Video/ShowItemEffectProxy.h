// The item showcase: the scene darkened by a black overlay (alpha 200) with a 3D item spinning in
// front of it. The item is a node subtree; its Collada mesh nodes ("daem") are drawn with the
// proxy's own transforms, fitted to the screen from the node's bounding box and turned for the
// screen's 3D orientation, and every other node only passes the walk on to its children.
//
// Fitting: size = 1.5 x the larger of the box's x and y extents (0 counts as 1); the fitting
// matrix scales by (1 / size, 1 / size x screen height / screen width, -0.01 / size) (a screen
// side of 0 makes that ratio 1) and moves the item up by a third of the screen. The item spins
// about y by elapsed / 2000 x 3.14 radians and is drawn stretched 2.5 times along y.
//
// The proxy holds one reference on the item node from setItemSceneNode until reinit. The device
// is not owned and must outlive the proxy. Renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "Video/IEffectProxy.h"
#include "Video/ScreenOverlay.h"
#include "talvek/core/CMatrix4.h"
#include "talvek/core/quaternion.h"

namespace talvek {
class IDevice;
namespace scene {
class ISceneNode;
}
}  // namespace talvek

class ShowItemEffectProxy : public IEffectProxy {
public:
    // The overlay's colour.
    static constexpr unsigned kOverlayAlpha = 200;

    explicit ShowItemEffectProxy(talvek::IDevice* device);
    ~ShowItemEffectProxy() override;

    void render() override;
    // Lets the item node go.
    void reinit() override;
    EFFECTSTATE getType() const override { return EFFECTSTATE_SHOW_ITEM; }
    // Spins the item and takes the screen's orientation for the next frame.
    void update(int ms) override;
    bool canAutoPop() const override { return false; }

    // Null, or the node already shown, changes nothing.
    void setItemSceneNode(talvek::scene::ISceneNode* node);
    // Draws the subtree as the item, with the transforms of the last update.
    void drawItem(talvek::scene::ISceneNode* node);

    talvek::scene::ISceneNode* getItemSceneNode() const { return m_item.get(); }
    const talvek::core::CMatrix4<float>& getFittingMatrix() const { return m_fitting; }
    const talvek::core::CMatrix4<float>& getItemMatrix() const { return m_itemMatrix; }
    const talvek::core::quaternion& getViewRotation() const { return m_view; }
    const ScreenOverlay& getOverlay() const { return m_overlay; }

private:
    talvek::IDevice* m_device;
    ScreenOverlay m_overlay;
    boost::intrusive_ptr<talvek::scene::ISceneNode> m_item;
    talvek::core::quaternion m_spin;
    talvek::core::CMatrix4<float> m_fitting;
    talvek::core::CMatrix4<float> m_itemMatrix;
    talvek::core::quaternion m_view;
    int m_elapsed = 0;
};
