/*
 * Plays one animation of a loaded sprite. Load fetches the sprite, SetAnim picks the animation,
 * Update turns elapsed time into m_step and UpdateFrame moves m_time by it, and Draw paints the
 * frame found at m_time. An m_anim of -1 means none is chosen, and UpdateFrame and Draw then do
 * nothing. Unload gives the blocks back to FileManager, and both Load and the destructor go
 * through it.
 */
#include "generic/anim/AnimObject.h"

#include <cmath>

#include "generic/res/FileManager.h"

float PlayPolicy_Onetime(float, float, float time)
{
    return time;
}

float PlayPolicy_Loop(float start, float end, float time)
{
    const float length = end - start;
    if (time >= 0)
        return std::fmod(time, length);
    // fmod keeps the sign of its first argument, hence the second correction: with length 100, -30
    // gives 70 at once, while -130 gives -30 and then 70.
    const float r = std::fmod(time + length, length);
    return r < 0 ? r + length : r;
}

float FSelect(float test, float a, float b)
{
    return test >= 0 ? a : b;
}

// Hands the block over and forgets it, so the caller has to release it.
void* AnimObject::Sprite::TakeData()
{
    void* data = m_data;
    m_data = nullptr;
    m_dataSize = 0;
    return data;
}

AnimObject::AnimObject()
{
    Reset();
}

AnimObject::AnimObject(int resourceId) : AnimObject()
{
    Load(resourceId);
}

AnimObject::~AnimObject()
{
    Unload();
}

void AnimObject::Reset()
{
    m_x = m_y = m_z = 0;
    m_rotation = 0;
    m_time = 0;
    m_anim = -1;
    m_loop = 0;
    m_step = 1;
}

void AnimObject::Load(int resourceId)
{
    Unload();
    m_resourceId = resourceId;
    m_sprite.Load(resourceId);
}

void AnimObject::Unload()
{
    void* data = m_sprite.TakeData();
    if (FileManager::s_mgr) {
        FileManager::s_mgr->_Unload(data);
        for (void*& block : m_passedBlocks) {
            FileManager::s_mgr->_Unload(block);
            block = nullptr;
        }
    }
    m_resourceId = -1;
}

void AnimObject::SetAnim(int anim)
{
    // Choosing the current animation again neither restarts it nor changes its looping.
    if (anim == m_anim)
        return;
    m_anim = anim;
    m_time = 0;
    m_loop = LOOP_ON;
}

void AnimObject::SetAnim(int anim, int loop)
{
    SetAnim(anim);
    // Set last, because the call above may switch looping on.
    m_loop = loop;
}

float AnimObject::total() const
{
    return float(m_sprite.GetAnimDuration(m_anim));
}

void AnimObject::Update(int dt)
{
    m_step = float(dt) / MS_PER_UNIT;
    UpdateFrame();
}

void AnimObject::UpdateFrame()
{
    if (!m_sprite.HasData() || m_anim == -1)
        return;
    const float length = total();
    // Frames that take no time leave nothing to play (and nothing to wrap by).
    if (length <= 0) {
        m_time = 0;
        return;
    }
    const float t = m_time + m_step;
    const float next = m_loop ? PlayPolicy_Loop(0, length, t) : PlayPolicy_Onetime(0, length, t);
    m_time = next;
    // Holds a finished one-time animation inside its range: with length 10, 9 + 1 goes back to 9.
    if (next >= length)
        m_time = length - 1;
    if (next < 0)
        m_time = 0;
}

void AnimObject::Draw() const
{
    if (!m_sprite.HasData() || m_anim == -1 || total() <= 0)
        return;
    const int aframe = m_sprite.GetAFrame(m_anim, int(m_time));
    if (aframe < 0 || aframe >= m_sprite.GetNumberOfAFrames(m_anim))
        return;
    m_sprite.PaintAFrame(m_anim, aframe, int(m_x + 0.5), int(m_y + 0.5), int(m_rotation + 0.5), 0,
                         m_passedBlocks[0], m_passedBlocks[1]);
}

bool AnimObject::IsAnimOver() const
{
    // Looks one step ahead, as m_time is held below the length. A length of 1 or less counts as
    // neither over nor playing.
    const float length = total();
    if (length <= 1)
        return false;
    return m_step < 0 ? m_time + m_step <= 0 : m_time + m_step >= length;
}

bool AnimObject::IsPlayingAnim() const
{
    return !IsAnimOver() && total() > 1;
}

int AnimObject::GetNumFramesInAnim(int) const
{
    return m_sprite.GetAnimDuration(m_anim);
}

void AnimObject::SetClip(int type, float fraction)
{
    if (m_sprite.HasData() && m_anim != -1)
        m_sprite.SetClip(type, fraction);
}
