// One way of drawing the frame's 3D picture. The effect manager holds one proxy of each kind,
// makes the proxy of its top state current, updates it with each frame's time and has it render
// between the driver's begin and end of scene. A proxy leaves the screen when its state is popped
// or switched away (reinit runs then) or when it asks to be popped (canAutoPop). Renderer thread
// only.
#pragma once

// The effect manager's states; each is the getType() of one proxy.
enum EFFECTSTATE {
    EFFECTSTATE_DEFAULT = 0,
    EFFECTSTATE_SHOW_ITEM = 2,
    EFFECTSTATE_NIGHT = 4,
    EFFECTSTATE_GAME_NIGHT = 5,
    EFFECTSTATE_FLICKER_IMAGE = 6
};

class IEffectProxy {
public:
    virtual void render() = 0;
    // Back to the proxy's idle state, as it leaves the screen.
    virtual void reinit() = 0;
    virtual ~IEffectProxy() = default;
    virtual EFFECTSTATE getType() const = 0;
    // The frame time in milliseconds.
    virtual void update(int ms) = 0;
    // The proxy is done and wants its state popped.
    virtual bool canAutoPop() const = 0;
};
