/*
 * Keeps the saved state of objects as little-endian records packed end to end in one fixed buffer,
 * whose used part is also the body of the save file. The first change of an object appends a
 * record, indexes it by id and gives the object its address as a slot; later changes overwrite
 * that record through the slot. Restoring goes the other way, finding the record by id and putting
 * its values back into the object. Loading replaces the buffer and rebuilds the index, so it has
 * to come before objects are restored.
 */
#include "gameplay/ObjectDataSavingManager.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include "gameplay/objects/GameObject.h"
#include "generic/core/SysLog.h"
#include "generic/io/DataStream.h"

namespace {

// Read and write mode of the stream over the buffer.
constexpr int kReadWrite = 3;

// Byte offsets inside a record. They are the file layout too, so moving one makes existing saves
// unreadable. Three floats start at kPositionOffset, in the longer record only.
constexpr int kIdOffset = 0;
constexpr int kSizeOffset = 4;
constexpr int kStatusOffset = 8;
constexpr int kFlagsOffset = 12;
constexpr int kPositionOffset = 16;

bool isRecordSize(int size)
{
    return size == ObjectDataSavingManager::kRecordSize ||
           size == ObjectDataSavingManager::kRecordSizeWithPosition;
}

}  // namespace

ObjectDataSavingManager::ObjectDataSavingManager() : m_buffer{}
{
    m_stream.Open(kReadWrite, kBufferSize, m_buffer);
}

int ObjectDataSavingManager::readInt(int offset) const
{
    const unsigned char* p = m_buffer + offset;
    // Assembled byte by byte, so neither the alignment of the offset nor the byte order of the
    // machine matters: E8 03 00 00 gives 1000.
    const std::uint32_t value = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
    return static_cast<std::int32_t>(value);
}

float ObjectDataSavingManager::readFloat(int offset) const
{
    const std::uint32_t bits = static_cast<std::uint32_t>(readInt(offset));
    float value;
    // Copies the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void ObjectDataSavingManager::writeInt(int offset, int value)
{
    m_stream.Seek(offset, 0);
    DataStream(m_stream, DataStream::ENDIAN_LITTLE).WriteInt(value);
}

void ObjectDataSavingManager::writeFloat(int offset, float value)
{
    m_stream.Seek(offset, 0);
    DataStream(m_stream, DataStream::ENDIAN_LITTLE).WriteFloat(value);
}

int ObjectDataSavingManager::GetRecordOffset(int id) const
{
    const auto it = m_index.find(id);
    return it == m_index.end() ? -1 : it->second;
}

int ObjectDataSavingManager::GetObjectStatus(int id) const
{
    const int offset = GetRecordOffset(id);
    // The result 0 stands both for no record and for a saved status of 0; GetRecordOffset tells
    // them apart.
    return offset < 0 ? 0 : readInt(offset + kStatusOffset);
}

int ObjectDataSavingManager::slotOffset(const char* slot) const
{
    // Compared as addresses: a slot handed in from elsewhere must not be trusted as ours.
    const std::less<const void*> before;
    const void* start = m_buffer;
    const void* end = m_buffer + m_used;
    if (before(slot, start) || !before(slot, end))
        return -1;
    const int offset = static_cast<int>(reinterpret_cast<const unsigned char*>(slot) - m_buffer);
    // An address inside the used bytes can still fall in the middle of a record. The first test
    // keeps the size field within the used part, the second demands a known size there; the caller
    // then compares the id as well.
    if (offset + kRecordSize > m_used || !isRecordSize(readInt(offset + kSizeOffset)))
        return -1;
    return offset;
}

void ObjectDataSavingManager::OnObjectInnerDataChange(GameObject* obj, char** slot)
{
    // Objects with generated ids differ from run to run: their state is never kept.
    if (!obj || !slot || !obj->IsNeedSave())
        return;
    const int id = obj->GetId();
    const bool keepPosition = (obj->GetFlags() & kSavePositionFlag) != 0;
    int offset = -1;
    if (*slot) {
        offset = slotOffset(*slot);
        // The order matters: with offset -1 the id must not be read. After a mismatch the slot is
        // dropped and the code below appends a new record.
        if (offset < 0 || readInt(offset + kIdOffset) != id) {
            sys::println("ObjectDataSavingManager::OnObjectInnerDataChange: save slot of object "
                         "%d is not its record",
                         id);
            *slot = nullptr;
            offset = -1;
        }
    }
    if (offset < 0) {
        const int size = keepPosition ? kRecordSizeWithPosition : kRecordSize;
        // Tested before the slot, index or buffer is touched, so a refused object leaves no
        // half-made record.
        if (size > kBufferSize - m_used) {
            sys::println("ObjectDataSavingManager::OnObjectInnerDataChange: buffer full, object "
                         "%d is not saved",
                         id);
            return;
        }
        offset = m_used;
        // If the id already had a record, the index now names the newer one. LoadFromFile also
        // lets the later record win, so a reload finds the same state.
        m_index[id] = offset;
        *slot = reinterpret_cast<char*>(m_buffer + offset);
        writeInt(offset + kIdOffset, id);
        // Has to be written before the position test below, which reads the size back from the
        // record.
        writeInt(offset + kSizeOffset, size);
        m_used += size;
        // The offset, not the address: an address does not fit the number printed.
        sys::println("require object save memory, pointer is %d ", offset);
    }
    writeInt(offset + kStatusOffset, obj->GetStatus());
    writeInt(offset + kFlagsOffset, obj->GetFlags());
    // A record made before the object gained the flag has no room for the position.
    if (keepPosition && readInt(offset + kSizeOffset) == kRecordSizeWithPosition) {
        const talvek::core::vector3d<float>& position = obj->GetPosition();
        writeFloat(offset + kPositionOffset, position.X);
        writeFloat(offset + kPositionOffset + 4, position.Y);
        writeFloat(offset + kPositionOffset + 8, position.Z);
    }
}

void ObjectDataSavingManager::InitObjectInnerDataFromSaveFile(GameObject* obj)
{
    if (!obj || !obj->IsNeedSave())
        return;
    const int offset = GetRecordOffset(obj->GetId());
    if (offset < 0)
        return;
    // With the slot set, the object's next change overwrites this record instead of appending
    // another.
    obj->GetSaveSlot() = reinterpret_cast<char*>(m_buffer + offset);
    // Both values are read before the object is touched, so nothing its setters trigger can alter
    // what is restored.
    const int status = readInt(offset + kStatusOffset);
    const int flags = readInt(offset + kFlagsOffset);
    obj->SetFlags(flags);
    // The saved flags decide, not those the object was built with, and the size confirms that the
    // position bytes belong to this record.
    if ((flags & kSavePositionFlag) && readInt(offset + kSizeOffset) == kRecordSizeWithPosition) {
        const talvek::core::vector3d<float> position(readFloat(offset + kPositionOffset),
                                                     readFloat(offset + kPositionOffset + 4),
                                                     readFloat(offset + kPositionOffset + 8));
        // A damaged position is skipped, but the flags and status are still restored.
        if (std::isfinite(position.X) && std::isfinite(position.Y) && std::isfinite(position.Z)) {
            obj->SetInteriorPosition(position, false);
            obj->SetLastPosition(position);
            obj->Sync3dObject();
        } else {
            sys::println("ObjectDataSavingManager::InitObjectInnerDataFromSaveFile: saved "
                         "position of object %d is not a number",
                         obj->GetId());
        }
    }
    // Comes last so that the object reacts to its status with flags and position already in place.
    obj->OnRestoreFromSaveStatus(status);
}

bool ObjectDataSavingManager::LoadFromFile(DataStream& file)
{
    // The previous state is gone even if the new body proves bad. On a fault the records before it
    // stay usable and the result is false.
    m_index.clear();
    std::memset(m_buffer, 0, sizeof m_buffer);
    m_used = 0;

    const int read = file.Read(m_buffer, kBufferSize);
    bool whole = true;
    unsigned char extra;
    // A full buffer alone does not show whether the body ended there, so one more byte is tried.
    if (read == kBufferSize && file.Read(&extra, 1) == 1) {
        sys::println("ObjectDataSavingManager::LoadFromFile: body longer than %d bytes, the rest "
                     "is not read",
                     kBufferSize);
        whole = false;
    }

    // m_used doubles as the parse position: it moves only past accepted records, and so ends where
    // the next new record will go.
    while (m_used < read) {
        // Guarantees that the id and size fields lie within the bytes read; the later check
        // catches a longer record cut short.
        if (read - m_used < kRecordSize) {
            sys::println("ObjectDataSavingManager::LoadFromFile: truncated record at byte %d",
                         m_used);
            whole = false;
            break;
        }
        const int id = readInt(m_used + kIdOffset);
        const int size = readInt(m_used + kSizeOffset);
        if (!isRecordSize(size)) {
            sys::println("ObjectDataSavingManager::LoadFromFile: record of size %d at byte %d",
                         size, m_used);
            whole = false;
            break;
        }
        if (size > read - m_used) {
            sys::println("ObjectDataSavingManager::LoadFromFile: truncated record at byte %d",
                         m_used);
            whole = false;
            break;
        }
        m_index[id] = m_used;
        m_used += size;
    }
    // Bytes past the last good record are not ours to keep: new records go there.
    std::memset(m_buffer + m_used, 0, sizeof m_buffer - m_used);
    return whole;
}

void ObjectDataSavingManager::SavingToFile(DataStream& file) const
{
    // The buffer already has the file's layout, so the used bytes go out unchanged.
    file.Write(m_buffer, m_used);
}
