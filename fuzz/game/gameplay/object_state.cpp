// Object-state bodies from any bytes: the walk stays inside what it read, every indexed record is
// a whole 16- or 28-byte record inside the bytes in use, the saved body is the indexed prefix of
// the input, and that body loads back whole to the same index. Objects of the first saved ids
// then take their records back (any flags, any position) and write to them without making new
// ones.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/ObjectDataSavingManager.h"
#include "gameplay/Structs.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/GameObject.h"
#include "generic/io/BufferStream.h"
#include "generic/io/DataStream.h"

namespace {

using fuzzsupport::check;

bool load(ObjectDataSavingManager& state, const uint8_t* data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    BufferStream bytes(1, static_cast<int>(copy.size()), copy.empty() ? nullptr : copy.data());
    DataStream in(bytes, DataStream::ENDIAN_LITTLE);
    return state.LoadFromFile(in);
}

std::vector<uint8_t> save(const ObjectDataSavingManager& state)
{
    BufferStream bytes(BufferStream::kModeWritable, 0, nullptr);
    DataStream out(bytes, DataStream::ENDIAN_LITTLE);
    state.SavingToFile(out);
    bytes.Seek(0, 0);
    const uint8_t* start = bytes.GetPtr();
    return std::vector<uint8_t>(start, start + bytes.Size());
}

int32_t intAt(const uint8_t* p)
{
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                uint32_t{p[3]} << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Bodies a little past the buffer show the cut as well as any longer one.
    if (size > ObjectDataSavingManager::kBufferSize + 64)
        return 0;
    static ObjectDataSavingManager state;
    const bool whole = load(state, data, size);
    const int used = state.GetUsed();
    check(used >= 0 && used <= ObjectDataSavingManager::kBufferSize);
    check(static_cast<size_t>(used) <= size);
    check(whole == (static_cast<size_t>(used) == size));

    const std::vector<uint8_t> body = save(state);
    check(body.size() == static_cast<size_t>(used));
    check(body.empty() || std::memcmp(body.data(), data, body.size()) == 0);

    // Walk the saved body as a reader of the layout would and match every record to the index.
    int records = 0;
    for (int offset = 0; offset < used;) {
        const int id = intAt(body.data() + offset);
        const int recordSize = intAt(body.data() + offset + 4);
        check(recordSize == ObjectDataSavingManager::kRecordSize ||
              recordSize == ObjectDataSavingManager::kRecordSizeWithPosition);
        check(offset + recordSize <= used);
        const int indexed = state.GetRecordOffset(id);
        check(indexed >= offset);
        if (indexed == offset) {
            ++records;
            check(state.GetObjectStatus(id) == intAt(body.data() + offset + 8));
        }
        offset += recordSize;
    }
    check(records == state.GetRecordCount());

    ObjectDataSavingManager again;
    check(load(again, body.data(), body.size()));
    check(again.GetUsed() == used && again.GetRecordCount() == records);

    static WorldManager world;
    GameObjectManager& objects = *world.GetGameObjectManager();
    ObjectDataSavingManager& restored = objects.GetSavingManager();
    check(load(restored, body.data(), body.size()));
    int made = 0;
    for (int offset = 0; offset < used && made < 8; offset += intAt(body.data() + offset + 4)) {
        const int id = intAt(body.data() + offset);
        if (id < 0 || id >= 10000 || objects.GetObjectRespawnedById(id, nullptr))
            continue;
        Structs::GameObjectBasic record;
        record.id = id;
        record.questIndex = -1;
        record.questFrom = -1;
        auto* object = new GameObject(0, nullptr, world, 0);
        object->Load(record);
        objects.Add(object);
        restored.InitObjectInnerDataFromSaveFile(object);
        check(object->GetSaveSlot() != nullptr);
        check(object->GetStatus() == restored.GetObjectStatus(id));
        object->SetStatus((object->GetStatus() + 1) & 0xFF);
        object->SetPosition(object->GetPosition());
        check(restored.GetObjectStatus(id) == object->GetStatus());
        ++made;
    }
    check(restored.GetUsed() == used);
    objects.Clear();
    return 0;
}
