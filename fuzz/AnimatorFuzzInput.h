// The input of the animator fuzz target: a block of 20 updates, then the ".bdae" document. An
// update is 11 bytes, little-endian: u32 device time (ms), f32 timeline scale (any bits), s16 clip
// index, u8 flags (kSetClip: select the clip first; kSetLoop: set looping to kLoop first). The
// seed generator writes the block, the target reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzzsupport {
namespace animator {

struct SUpdate {
    static constexpr std::size_t kCount = 20;
    static constexpr std::size_t kBytes = 11;
    static constexpr std::uint8_t kSetClip = 1, kSetLoop = 2, kLoop = 4;

    std::uint32_t TimeMs = 0;
    float Scale = 1;
    std::int16_t Clip = 0;
    std::uint8_t Flags = 0;
};

constexpr std::size_t kHeaderBytes = SUpdate::kCount * SUpdate::kBytes;

inline void readUpdates(const std::uint8_t* data, SUpdate (&updates)[SUpdate::kCount])
{
    for (SUpdate& update : updates) {
        update.TimeMs = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 |
                        std::uint32_t(data[2]) << 16 | std::uint32_t(data[3]) << 24;
        const std::uint32_t scale = std::uint32_t(data[4]) | std::uint32_t(data[5]) << 8 |
                                    std::uint32_t(data[6]) << 16 | std::uint32_t(data[7]) << 24;
        std::memcpy(&update.Scale, &scale, sizeof scale);
        update.Clip = std::int16_t(std::uint16_t(data[8] | data[9] << 8));
        update.Flags = data[10];
        data += SUpdate::kBytes;
    }
}

inline std::vector<std::uint8_t> writeUpdates(const std::vector<SUpdate>& updates)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < SUpdate::kCount; ++i) {
        // Missing updates repeat the last one.
        const SUpdate update = i < updates.size() ? updates[i] : updates.back();
        std::uint32_t scale;
        std::memcpy(&scale, &update.Scale, sizeof scale);
        for (const std::uint32_t word : {update.TimeMs, scale})
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back(std::uint8_t(word >> shift));
        const auto clip = std::uint16_t(update.Clip);
        bytes.push_back(std::uint8_t(clip));
        bytes.push_back(std::uint8_t(clip >> 8));
        bytes.push_back(update.Flags);
    }
    return bytes;
}

}  // namespace animator
}  // namespace fuzzsupport
