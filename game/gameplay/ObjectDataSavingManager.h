// The saved state of a chapter's objects: a fixed 16,384-byte buffer of small records keyed by
// object id, which is also the whole body of the chapter's SaveObjectState.bin (after the
// settings' version int). Each game-object manager embeds one; an object that keeps state
// writes its record whenever its status or flags change, and an object created from a level
// record takes its saved record back at once. Records of unloaded worlds stay in the buffer.
//
// Record layout, little-endian int32 unless said:
//   0  object id
//   4  record size: 16, or 28 when the position is kept
//   8  status word of the object
//   12 flag word of the object
//   16 position x, y, z (3 floats), only in a 28-byte record
// The position is kept when the object has flag 0x4000 when its record is first made. A record
// never moves or changes size once made; the object keeps its record's address in its save slot.
//
// Renderer thread only. A full buffer makes no new records (logged), existing ones still update.
// A file body is untrusted: its walk stays in the bytes read and stops, logged, at a record of
// another size or one that does not fit.
#pragma once

#include <map>

#include "generic/io/BufferStream.h"

class DataStream;
class GameObject;

class ObjectDataSavingManager {
public:
    static constexpr int kBufferSize = 16384;
    static constexpr int kRecordSize = 16;
    static constexpr int kRecordSizeWithPosition = 28;
    // Flag of an object whose position is saved with it.
    static constexpr int kSavePositionFlag = 0x4000;

    ObjectDataSavingManager();
    ObjectDataSavingManager(const ObjectDataSavingManager&) = delete;
    ObjectDataSavingManager& operator=(const ObjectDataSavingManager&) = delete;

    // Writes the object's status, flags and (in a 28-byte record) position into its record,
    // making the record when `*slot` is null; `*slot` is then the record's address, or stays
    // null when the buffer is full.
    void OnObjectInnerDataChange(GameObject* obj, char** slot);
    // Applies the saved record of a freshly loaded object, if it has one: slot, flags, position
    // (flag 0x4000 and a 28-byte record) and last the status.
    void InitObjectInnerDataFromSaveFile(GameObject* obj);
    // The saved status word of an object id; 0 without a record.
    int GetObjectStatus(int id) const;
    // Replaces the contents with the body of a save file, from the stream's position to its end
    // (at most kBufferSize bytes). False, logged, when the body was cut or a record was bad; the
    // records before the fault are kept.
    bool LoadFromFile(DataStream& file);
    // Writes the records in use.
    void SavingToFile(DataStream& file) const;

    // Bytes of the buffer in use.
    int GetUsed() const { return m_used; }
    // The byte offset of an id's record; -1 without one.
    int GetRecordOffset(int id) const;
    int GetRecordCount() const { return static_cast<int>(m_index.size()); }
    const unsigned char* GetBuffer() const { return m_buffer; }

private:
    // The record that a slot points at, -1 when it is not a record start of this buffer.
    int slotOffset(const char* slot) const;
    int readInt(int offset) const;
    float readFloat(int offset) const;
    void writeInt(int offset, int value);
    void writeFloat(int offset, float value);

    std::map<int, int> m_index;
    BufferStream m_stream;
    unsigned char m_buffer[kBufferSize];
    int m_used = 0;
};
