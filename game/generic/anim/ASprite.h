// A 2D sprite: modules (rectangles of one texture) composed into frames and animated by timed
// lists of frames, loaded from a sprite resource (ASpriteData) with its texture found through
// the sprite texture table (resource 4074). Draws modules, frames and animation frames with the
// video driver's 2D rectangles, with mirroring, a quarter turn, free rotation about an anchor,
// scaling, partial (clipped) drawing and an alpha. Positions are on the logical 480 x 320 screen
// unless a call ends in _NoTrans (screen pixels); the pixel ratios come from the application's
// viewport. The data block belongs to the resource manager: the sprite's owner releases it
// (FileManager::_Unload). Renderer thread only.
//
// A sprite without data, texture or material draws nothing; queries out of range answer null,
// -1, 0 or false.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "generic/anim/ASpriteData.h"
#include "talvek/core/position2d.h"
#include "talvek/core/rect.h"
#include "talvek/video/SColor.h"

namespace talvek {
namespace video {
class CMaterial;
class CVertexStreams;
class IBuffer;
class ITexture;
class IVideoDriver;
}  // namespace video
}  // namespace talvek

class ASprite {
public:
    // Drawing flags.
    static constexpr unsigned FLAG_MIRROR_X = 0x10;
    static constexpr unsigned FLAG_MIRROR_Y = 0x20;
    static constexpr unsigned FLAG_ROTATE_90 = 0x40;
    // The built-in material the sprite draws with, "Unlit Textured Blend No Depth".
    static constexpr unsigned MATERIAL_TYPE = 7;
    static constexpr int TEXTURE_TABLE_RESOURCE = 4074;

    // A non-null block is used when it checks (converted from big-endian first); size is its
    // byte size.
    explicit ASprite(void* data = nullptr, int size = 0);
    // Shares the other's data block.
    ASprite(const ASprite& other);
    ASprite& operator=(const ASprite&) = delete;
    virtual ~ASprite();
    // The sprite of a resource id, in its variant for the viewport's width (800: the name as it
    // is; 960: "<name>_3x_sprite" where it exists; any other width "<name>_2x_sprite", the name
    // first losing its "_sprite"), with its texture from resource 4074's entry for the id
    // loaded, read through the engine's file system from the texture resource's file and kept
    // under its short name, without mip-maps, with nearest filters. A name, data block, entry
    // or texture that cannot be had is logged (one line each) and leaves the sprite without it;
    // a block that does not check is given back. Without an application the plain name loads.
    virtual void Load(int resourceId);
    // White with the sprite's alpha.
    virtual talvek::video::SColor GetVertexColor() const;
    virtual void SetVertexColor(talvek::video::SColor) {}

    void SetAlpha(int alpha) { m_alpha = alpha; }
    int GetAlpha() const { return m_alpha; }
    // Type 0 keeps the left fraction of each module, type 1 the right; 0 or less draws nothing.
    void SetClip(int type, float fraction);
    void ResetClip() { m_clipActive = false; }
    // Factors within 1 +- 0.01 switch the scale off (both 1).
    void SetScale(float x, float y);
    void ResetScale();
    bool HasScale() const { return m_hasScale; }
    float GetScaleX() const { return m_scaleX; }
    float GetScaleY() const { return m_scaleY; }
    // Logical units in, screen pixels kept.
    void SetClipRegion(const talvek::core::rect<int>& region);
    void ResetClipRegion() { m_hasClipRegion = false; }
    bool HasClipRegion() const { return m_hasClipRegion; }
    const talvek::core::rect<int>& GetClipRegion() const { return m_clipRegion; }
    // An offset from the drawn rectangle's centre, logical units in, screen pixels kept.
    void SetRotateAnchor(const talvek::core::position2d<float>& anchor);
    void ResetRotateAnchor();
    // In logical units.
    talvek::core::position2d<float> GetRotateAnchor() const;
    void SetRotateClip(bool on) { m_rotateClip = on; }
    bool IsRotateClip() const { return m_rotateClip; }

    // The sprite texture table is read once per process; tests that make several data roots in
    // one process forget it between them.
    static void ForgetTextureTable();

    bool HasData() const { return m_data != nullptr; }
    const void* GetData() const { return m_data; }
    int GetResourceId() const { return m_resourceId; }

    int GetNumberOfModules() const;
    int GetNumberOfFrames() const;
    int GetNumberOfAnims() const;
    int GetNumberOfFModules(int frame) const;
    int GetNumberOfAFrames(int anim) const;
    const ASpriteData::Module* GetModule(int module) const;
    const ASpriteData::Frame* GetFrame(int frame) const;
    // By global frame-module index.
    const ASpriteData::FModule* GetFModule(int fmodule) const;
    const ASpriteData::Anim* GetAnim(int anim) const;
    // By global animation-frame index.
    const ASpriteData::AFrame* GetAFrame(int aframe) const;
    const rect* GetFrameRect(int frame, int rectIndex) const;
    const rect* GetFrameBoundingRect(int frame) const;
    int GetFrameFromAFrame(int anim, int aframe) const;
    const rect* GetAnimFrameBoundingRect(int anim, int aframe) const;
    int GetAFrameTime(int anim, int aframe) const;
    int GetAnimDuration(int anim) const;
    // The animation frame shown at a time: the first whose running sum of times exceeds it.
    int GetAFrame(int anim, int time) const;
    // Ignoring case; -1 (logged) when none.
    int GetFrameIdx(const char* name) const;
    int GetAnimIdx(const char* name) const;
    int GetModuleIdx(const char*) const { return -1; }
    // The image modules of the frame hit by the point (frame coordinates).
    bool GetPixelInfoInFrame(int frame, int x, int y, int& fmodule, int& color) const;
    unsigned GetTransformFromFlags(unsigned) const { return 0; }

    // The two trailing pointers are not used.
    void PaintAFrame(int anim, int aframe, int x, int y, int angle, int flags, void* = nullptr,
                     void* = nullptr) const;
    void PaintFrame(int frame, int x, int y, int angle, int flags, void* = nullptr,
                    void* = nullptr) const;
    void PaintFModule(int frame, int fmodule, int x, int y, int angle, int flags, void* = nullptr,
                      void* = nullptr) const;
    void PaintFModule_NoTrans(int frame, int fmodule, int x, int y, int angle, int flags,
                              void* = nullptr, void* = nullptr) const;
    void PaintModule(int module, int x, int y, int angle, int flags, void* = nullptr,
                     void* = nullptr) const;
    void PaintModule_NoTrans(int module, int x, int y, int angle, int flags, void* = nullptr,
                             void* = nullptr) const;

protected:
    // Fonts draw a highlighted glyph with their partner's texture and data for one call.
    void* m_data = nullptr;
    int m_dataSize = 0;
    boost::intrusive_ptr<talvek::video::ITexture> m_texture;
    boost::intrusive_ptr<talvek::video::CMaterial> m_material;

private:
    static constexpr std::uint16_t NO_TEXTURE_PARAMETER = 0xFFFF;

    // Keeps a block that checks (converted from big-endian first); false, without data, else.
    bool setData(void* data, int size);
    const ASpriteData::Header* header() const
    {
        return static_cast<const ASpriteData::Header*>(m_data);
    }
    // Record `index` of a table of `count` records at `offset`; null out of range or without data.
    template <class T> const T* recordAt(std::int32_t offset, int count, int index) const;
    // Animation frame `aframe` of an animation; null out of range.
    const ASpriteData::AFrame* animFrame(int anim, int aframe) const;
    // The picture turned inside the clip region, with the sprite's own four vertices.
    void DrawRotateClipped(talvek::video::IVideoDriver* driver, int angle,
                           const talvek::core::rect<int>& source) const;

    int m_resourceId = -1;
    int m_alpha = 255;
    bool m_clipActive = false;
    int m_clipType = 0;
    float m_clipFraction = 1;
    bool m_hasScale = false;
    float m_scaleX = 1;
    float m_scaleY = 1;
    std::uint16_t m_textureParameter = NO_TEXTURE_PARAMETER;
    talvek::core::position2d<float> m_anchor{0, 0};  // as set, logical units
    float m_anchorX = 0;                             // screen pixels
    float m_anchorY = 0;
    bool m_rotateClip = true;
    bool m_hasClipRegion = false;
    talvek::core::rect<int> m_clipRegion;
    mutable boost::intrusive_ptr<talvek::video::IBuffer> m_rotateVertices;
    mutable boost::intrusive_ptr<talvek::video::CVertexStreams> m_rotateStreams;
};
