// What the sprite tests share: data roots holding the kit's quadrant sprite (or another sprite)
// under a "_sprite" short name with its "_2x_sprite" and "_3x_sprite" variants, the quadrant
// picture as their texture and resource 4074 pairing them; the sprite described for the Python
// placement model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "databuild/ResArray.h"
#include "databuild/Sprite.h"
#include "game/testsupport/GameLog.h"
#include "generic/anim/ASprite.h"
#include "generic/res/FileManager.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"

namespace spritetest {

using gamelog::lines;

// Pinned ids of the files of a sprite root.
constexpr int kSpriteId = 1;
constexpr int kSprite2xId = 2;
constexpr int kSprite3xId = 3;
constexpr int kTextureId = 4;
constexpr int kTableId = 4074;

inline std::string bytes(const std::vector<std::uint8_t>& data)
{
    return std::string(data.begin(), data.end());
}

// A sprite whose owner gives its data block back to the resource manager when it goes, as the
// game's owners do.
class LoadedSprite : public ASprite {
public:
    ~LoadedSprite() override
    {
        if (FileManager::s_mgr && GetData())
            FileManager::s_mgr->_Unload(const_cast<void*>(GetData()));
    }
};

// The quadrant picture's file content (PNG), made once per process.
inline const std::string& quadrantPicture()
{
    static const std::string picture = [] {
        testsupport::TempDir folder;
        const std::string path = folder.file("quad.png");
        return databuild::writeQuadrantTexture(path) ? testsupport::readFile(path) : std::string();
    }();
    return picture;
}

struct RootSprites {
    std::vector<std::uint8_t> plain;  // "quad_sprite"
    std::vector<std::uint8_t> x2;     // "quad_2x_sprite"
    std::vector<std::uint8_t> x3;     // "quad_3x_sprite"; empty: no such file
};

inline RootSprites sameSprite(const std::vector<std::uint8_t>& data)
{
    return RootSprites{data, data, data};
}

// The three sprite files, the picture and the table pairing each sprite with the picture.
inline std::vector<databuild::RootFile> spriteRoot(const RootSprites& sprites)
{
    std::vector<databuild::RootFile> files;
    const auto add = [&files](const std::string& name, int id, const std::string& content) {
        databuild::RootFile file;
        file.entry.dvdName = name;
        file.entry.id = id;
        file.content = content;
        files.push_back(file);
    };
    add("data/quad.sprite", kSpriteId, bytes(sprites.plain));
    add("data/quad_2x.sprite", kSprite2xId, bytes(sprites.x2));
    if (!sprites.x3.empty())
        add("data/quad_3x.sprite", kSprite3xId, bytes(sprites.x3));
    add("data/quad.png", kTextureId, quadrantPicture());
    add("data/sprites.tex", kTableId,
        bytes(databuild::buildSpriteTextureTable({kSpriteId, kSprite2xId, kSprite3xId},
                                                 {kTextureId, kTextureId, kTextureId})));
    return files;
}

// The kit's quadrant sprite with a frame of the four quadrants placed apart, each with its own
// frame-module flags, and an animation over it with offsets and flags.
struct QuadrantSprite {
    databuild::Sprite sprite = databuild::quadrantSprite();
    int quadrant[4] = {-1, -1, -1, -1};  // red, green, blue, white modules
    int whole = -1;
    int composite = -1;  // frame
    int walk = -1;       // animation

    QuadrantSprite()
    {
        for (size_t k = 0; k < sprite.modules.size(); ++k) {
            const databuild::SpriteModule& m = sprite.modules[k];
            if (m.width == 64 && m.height == 64)
                whole = int(k);
            else if (m.width == 32 && m.height == 32)
                quadrant[(m.y / 32) * 2 + ((m.x / 32) ^ (m.y / 32))] = int(k);
        }
        databuild::SpriteFrame frame;
        frame.name = "Composite";
        frame.bound = {0, 80, 0, 80};
        const uint8_t flags[4] = {0, 1, 2, 4};
        const int16_t at[4][2] = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
        for (int q = 0; q < 4; ++q)
            frame.fmodules.push_back(
                databuild::SpriteFModule{uint16_t(quadrant[q]), at[q][0], at[q][1], 0, flags[q]});
        composite = int(sprite.frames.size());
        sprite.frames.push_back(frame);
        databuild::SpriteAnim anim;
        anim.name = "Walk";
        anim.frames = {{uint16_t(composite), 100, 10, -6, 1},
                       {uint16_t(composite), 100, 0, 0, 0x0F},
                       {uint16_t(composite), 100, -20, 12, 0}};
        walk = int(sprite.anims.size());
        sprite.anims.push_back(anim);
    }
    bool found() const
    {
        return whole >= 0 && quadrant[0] >= 0 && quadrant[1] >= 0 && quadrant[2] >= 0 &&
               quadrant[3] >= 0;
    }
};

// The sprite's modules, frames and animations as the placement model reads them.
inline std::string modelSprite(const databuild::Sprite& sprite)
{
    std::string text = "modules=";
    for (size_t k = 0; k < sprite.modules.size(); ++k) {
        const databuild::SpriteModule& m = sprite.modules[k];
        text += (k ? ";" : "") + std::to_string(m.x) + "," + std::to_string(m.y) + "," +
                std::to_string(m.width) + "," + std::to_string(m.height);
    }
    text += " frames=";
    for (size_t f = 0; f < sprite.frames.size(); ++f) {
        text += f ? ";" : "";
        for (size_t k = 0; k < sprite.frames[f].fmodules.size(); ++k) {
            const databuild::SpriteFModule& p = sprite.frames[f].fmodules[k];
            text += (k ? ":" : "") + std::to_string(p.module) + "," + std::to_string(p.ox) + "," +
                    std::to_string(p.oy) + "," + std::to_string(p.flags);
        }
    }
    text += " anims=";
    for (size_t a = 0; a < sprite.anims.size(); ++a) {
        text += a ? ";" : "";
        for (size_t k = 0; k < sprite.anims[a].frames.size(); ++k) {
            const databuild::SpriteAFrame& p = sprite.anims[a].frames[k];
            text += (k ? ":" : "") + std::to_string(p.frame) + "," + std::to_string(p.ox) + "," +
                    std::to_string(p.oy) + "," + std::to_string(p.flags);
        }
    }
    return text;
}

}  // namespace spritetest
