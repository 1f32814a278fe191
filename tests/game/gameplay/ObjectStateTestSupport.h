// Object-state bodies for the tests: records written byte by byte from the record layout (id,
// size, status word, flag word, then a position in a 28-byte record), and a manager loaded from
// such a body through the game's own stream classes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "gameplay/ObjectDataSavingManager.h"
#include "generic/io/BufferStream.h"
#include "generic/io/DataStream.h"

namespace objectstate {

inline void appendInt(std::string& bytes, std::int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>(static_cast<std::uint32_t>(value) >> (8 * i));
}

inline void appendFloat(std::string& bytes, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    appendInt(bytes, static_cast<std::int32_t>(bits));
}

// A record whose size field says `size`; the bytes after the flag word are the position when
// the size is 28, else as many zero bytes as the size asks beyond 16 (none for a smaller size).
inline std::string record(int id, int size, int status, int flags, float x = 0, float y = 0,
                          float z = 0)
{
    std::string bytes;
    appendInt(bytes, id);
    appendInt(bytes, size);
    appendInt(bytes, status);
    appendInt(bytes, flags);
    if (size == ObjectDataSavingManager::kRecordSizeWithPosition) {
        appendFloat(bytes, x);
        appendFloat(bytes, y);
        appendFloat(bytes, z);
    } else if (size > 16) {
        bytes.append(static_cast<size_t>(size) - 16, '\0');
    }
    return bytes;
}

// Loads `body` as the rest of a save file; returns what LoadFromFile answered.
inline bool load(ObjectDataSavingManager& state, const std::string& body)
{
    std::string copy = body;
    BufferStream bytes(1, static_cast<int>(copy.size()), copy.empty() ? nullptr : &copy[0]);
    DataStream in(bytes, DataStream::ENDIAN_LITTLE);
    return state.LoadFromFile(in);
}

// What SavingToFile writes.
inline std::string saved(const ObjectDataSavingManager& state)
{
    BufferStream bytes(BufferStream::kModeWritable, 0, nullptr);
    DataStream out(bytes, DataStream::ENDIAN_LITTLE);
    state.SavingToFile(out);
    const int size = bytes.Size();
    if (size == 0)
        return std::string();
    bytes.Seek(0, 0);
    return std::string(reinterpret_cast<const char*>(bytes.GetPtr()), static_cast<size_t>(size));
}

}  // namespace objectstate
