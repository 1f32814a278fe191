// One animation of a sprite played at a position: the object loads the sprite resource into the
// sprite it embeds, keeps the animation's clock, advances it with the frame time (looping or
// once) and draws the animation frame the clock points at. The HUD widgets and the splash screen
// use it for animated 2D elements. The object owns its references on the sprite's data block and
// on the two further blocks (released through the resource manager); renderer thread only.
//
// The clock runs in the sprite's animation time units, 30 a second. An animation whose frames
// take no time at all (or none there is) keeps the clock at 0 and draws nothing.
#pragma once

#include "generic/anim/ASprite.h"
#include "talvek/core/position2d.h"
#include "talvek/core/rect.h"

// The clock's play policies over [start, end): a one-shot clock keeps the time as it is; a
// looping one wraps it into the length end - start.
float PlayPolicy_Onetime(float start, float end, float time);
float PlayPolicy_Loop(float start, float end, float time);
// `a` when `test` is 0 or more, else `b`.
float FSelect(float test, float a, float b);

class AnimObject {
public:
    // The loop value SetAnim starts a new animation with: on.
    static constexpr int LOOP_ON = 0xFFFFFF;
    // Time units per millisecond: 30 a second.
    static constexpr float MS_PER_UNIT = 33.333332f;

    AnimObject();
    // Loads the sprite resource.
    explicit AnimObject(int resourceId);
    virtual ~AnimObject();
    AnimObject(const AnimObject&) = delete;
    AnimObject& operator=(const AnimObject&) = delete;

    // Position and rotation 0, no animation, clock at 0 stepping 1 a frame, one-shot.
    void Reset();
    void Load(int resourceId);
    // Gives the sprite's data block and the further blocks back to the resource manager.
    void Unload();
    int GetResourceId() const { return m_resourceId; }

    // x and y in logical units.
    void SetPosition(float x, float y, float z)
    {
        m_x = x;
        m_y = y;
        m_z = z;
    }
    // Degrees.
    void SetRotation(float degrees) { m_rotation = degrees; }

    // A different animation becomes current from time 0, looping; the current one changes
    // nothing.
    void SetAnim(int anim);
    void SetAnim(int anim, int loop);
    // Makes the animation current without touching the clock.
    void ChangeAnim(int anim) { m_anim = anim; }
    void ChangeAnim(const char*) {}
    void Restart() { m_time = 0; }
    void SetAnimFrame(int time) { m_time = float(time); }
    int GetAnim() const { return m_anim; }
    float GetTime() const { return m_time; }
    float GetStep() const { return m_step; }
    int GetLoop() const { return m_loop; }

    // One frame of dt milliseconds.
    virtual void Update(int dt);
    // Advances the clock by one step.
    void UpdateFrame();
    void Draw() const;

    bool IsAnimOver() const;
    bool IsPlayingAnim() const;
    // The total time of the current animation (the argument is not used).
    int GetNumFramesInAnim(int) const;
    int GetNumAnims() const { return m_sprite.GetNumberOfAnims(); }

    // Only with sprite data and a current animation.
    void SetClip(int type, float fraction);
    void SetAlpha(int alpha) { m_sprite.SetAlpha(alpha); }
    int GetAlpha() const { return m_sprite.GetAlpha(); }
    bool HasScale() const { return m_sprite.HasScale(); }
    float GetScaleX() const { return m_sprite.GetScaleX(); }
    float GetScaleY() const { return m_sprite.GetScaleY(); }
    void SetScale(float x, float y) { m_sprite.SetScale(x, y); }
    void ResetScale() { m_sprite.ResetScale(); }
    bool HasClipRegion() const { return m_sprite.HasClipRegion(); }
    const talvek::core::rect<int>& GetClipRegion() const { return m_sprite.GetClipRegion(); }
    void SetClipRegion(const talvek::core::rect<int>& region) { m_sprite.SetClipRegion(region); }
    void ResetClipRegion() { m_sprite.ResetClipRegion(); }
    void SetRotateAnchor(const talvek::core::position2d<float>& anchor)
    {
        m_sprite.SetRotateAnchor(anchor);
    }
    void ResetRotateAnchor() { m_sprite.ResetRotateAnchor(); }
    talvek::core::position2d<float> GetRotateAnchor() const { return m_sprite.GetRotateAnchor(); }
    void SetRotateClip(bool on) { m_sprite.SetRotateClip(on); }
    bool IsRotateClip() const { return m_sprite.IsRotateClip(); }

    const ASprite& GetSprite() const { return m_sprite; }

protected:
    // Resource blocks a derived widget hands to the sprite's painting (which does not read
    // them); Unload releases them.
    void* m_passedBlocks[2] = {nullptr, nullptr};

private:
    // The embedded sprite; its data block is the object's to give back.
    class Sprite : public ASprite {
    public:
        // The data block, which the sprite no longer uses.
        void* TakeData();
    };

    // The current animation's total time; 0 without data or animation.
    float total() const;

    float m_x = 0;
    float m_y = 0;
    float m_z = 0;
    float m_rotation = 0;
    int m_anim = -1;
    float m_time = 0;
    int m_loop = 0;
    float m_step = 1;
    int m_resourceId = -1;
    Sprite m_sprite;
};
