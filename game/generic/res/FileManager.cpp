/*
 * Parses the resource index once, in the constructor, and answers every later query from the
 * tables built then. All names are copied into one text block, and the mappings, the sorted prefix
 * table and the folder tree point into it, so that block must not be resized afterwards. Ids index
 * both m_mappings and m_loaded, which therefore have the same length. Prefix and folder queries
 * use binary searches that depend on the sorting done at the end of parse. _Load and _Unload
 * change only the m_loaded entry of an id.
 */
#include "generic/res/FileManager.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "generic/core/SysLog.h"
#include "generic/io/FileStream.h"
#include "generic/res/ResourcePath.h"

FileManager* FileManager::s_mgr = nullptr;

namespace {

constexpr const char* kIndexName = "data/Res.array";
constexpr int kPathSize = 512;

int32_t readInt(const unsigned char* bytes)
{
    // Assembled byte by byte, so neither the host's byte order nor alignment matters; a length
    // field can start at any offset after a name. The bytes 4, 1, 0, 0 give 4 + 256 = 260. The
    // unsigned casts keep a high last byte from overflowing a signed shift.
    return static_cast<int32_t>(
        static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
        static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

bool shortNameLess(const FileManager::SIDEntryMap& a, const FileManager::SIDEntryMap& b)
{
    // The order must be that of strcmp, because prefixRange searches the sorted table with strcmp
    // and strncmp.
    return std::strcmp(a.shortName, b.shortName) < 0;
}

bool fileLess(const FileManager::File& a, const FileManager::File& b)
{
    return std::strcmp(a.shortName, b.shortName) < 0;
}

// Folder names are not terminated: the common length decides, then the shorter comes first.
int compareNames(const char* a, int aLength, const char* b, int bLength)
{
    // Reading past the given length would run into the rest of the dvd name. For "gui" and "gui2"
    // the first 3 bytes are equal, so the lengths 3 and 4 decide and the result is -1.
    const int common = std::strncmp(a, b, static_cast<size_t>(std::min(aLength, bLength)));
    if (common != 0)
        return common;
    return aLength < bLength ? -1 : (aLength > bLength ? 1 : 0);
}

// The entries [first, last) of a sequence sorted by short name that begin with the prefix.
template <typename T, typename Name>
std::pair<size_t, size_t> prefixRange(const std::vector<T>& entries, const char* prefix, Name name)
{
    const size_t length = std::strlen(prefix);
    // Finds the first name not below the prefix; names that begin with it follow without a gap.
    // For "gun" in "axe", "gun", "gun_1", "gut" this is index 1.
    const auto begin = std::partition_point(entries.begin(), entries.end(), [&](const T& entry) {
        return std::strcmp(name(entry), prefix) < 0;
    });
    // From begin on no name sorts below the prefix, so the comparison is 0 for a match and
    // positive after the last one. In the same example the end is 3, giving the range [1, 3). An
    // empty prefix matches all entries.
    const auto end = std::partition_point(begin, entries.end(), [&](const T& entry) {
        return std::strncmp(name(entry), prefix, length) <= 0;
    });
    return {static_cast<size_t>(begin - entries.begin()),
            static_cast<size_t>(end - entries.begin())};
}

}  // namespace

void FileManager::Init()
{
    if (s_mgr)
        return;
    // The argument's value is ignored; its type picks the constructor that reads the index from
    // the data root.
    s_mgr = new FileManager(true);
}

void FileManager::Destroy()
{
    delete s_mgr;
    // Cleared so that a later Init makes a new manager.
    s_mgr = nullptr;
}

FileManager::FileManager(bool)
{
    char path[kPathSize];
    if (!ResourcePath(kIndexName, path, sizeof path))
        return;
    int size = 0;
    void* image = FileStream::Load(path, &size);
    if (!image)
        return;
    parse(static_cast<const unsigned char*>(image), size);
    // The image can go at once, because parse has copied every name out of it.
    FileStream::Unload(image);
}

FileManager::FileManager(const unsigned char* image, int size)
{
    parse(image, size);
}

FileManager::~FileManager() = default;

bool FileManager::parse(const unsigned char* image, int size)
{
    // Checked whole before anything is kept, so that a bad file leaves an empty index.
    if (!image || size < 4) {
        sys::println("FileManager: %s is too short (%d bytes)", kIndexName, image ? size : 0);
        return false;
    }
    const int32_t count = readInt(image);
    // A record takes at least 8 bytes, its two length fields, so 20 bytes can hold at most (20 -
    // 4) / 8 = 2 records. Dividing the size avoids an overflow from multiplying an unchecked
    // count.
    if (count < 0 || count > (size - 4) / 8) {
        sys::println("FileManager: %s holds %d bytes, too few for %d records", kIndexName, size,
                     count);
        return false;
    }
    size_t texts = 0;
    int offset = 4;
    for (int32_t record = 0; record < count; ++record) {
        for (int field = 0; field < 2; ++field) {
            // Fewer than 4 bytes left gives -1, which the next test rejects like a negative
            // length. That test subtracts from the size instead of adding to the offset, so a huge
            // length cannot overflow.
            const int32_t length = size - offset >= 4 ? readInt(image + offset) : -1;
            if (length < 0 || length > size - offset - 4) {
                sys::println("FileManager: %s record %d runs past the end of the file", kIndexName,
                             record);
                return false;
            }
            offset += 4 + length;
            // One byte more than the file stores, for the terminator added in the second pass.
            texts += static_cast<size_t>(length) + 1;
        }
    }

    // Sized once, before any pointer into it is taken; growing it later would leave the names in
    // all tables dangling.
    m_texts.resize(texts);
    m_mappings.resize(static_cast<size_t>(count));
    char* text = m_texts.data();
    offset = 4;
    for (Mapping& mapping : m_mappings) {
        const char** fields[2] = {&mapping.dvdName, &mapping.shortName};
        for (const char** field : fields) {
            const int32_t length = readInt(image + offset);
            std::memcpy(text, image + offset + 4, static_cast<size_t>(length));
            text[length] = '\0';
            *field = text;
            text += length + 1;
            offset += 4 + length;
        }
    }

    // The root must exist before the first addFile, which starts its walk at folder 0.
    m_folders.push_back(Folder{"", 0, {}, {}});
    m_map.reserve(m_mappings.size());
    for (int id = 0; id < count; ++id) {
        m_map.push_back(SIDEntryMap{m_mappings[id].shortName, id});
        addFile(m_mappings[id].dvdName, m_mappings[id].shortName, id);
    }
    // Stable sorts: among equal short names the lowest id comes first.
    std::stable_sort(m_map.begin(), m_map.end(), shortNameLess);
    // Only after the last addFile, since adding appends without regard to order.
    sortTree();
    m_byShortName.build(static_cast<int>(m_mappings.size()),
                        [this](int id) { return m_mappings[static_cast<size_t>(id)].shortName; });
    // One unloaded entry per id, so validId also guards access to this table.
    m_loaded.assign(m_mappings.size(), Loaded{0, nullptr, 0, false});
    return true;
}

void FileManager::addFile(const char* dvdName, const char* shortName, int id)
{
    int folder = 0;
    const char* rest = dvdName;
    // For "a/b/c.bin" this opens "a" under the root, then "b" under "a", and leaves rest at
    // "c.bin". A name without a slash goes into the root.
    for (const char* slash; (slash = std::strchr(rest, '/')) != nullptr; rest = slash + 1)
        folder = openFolder(folder, rest, static_cast<int>(slash - rest));
    m_folders[folder].files.push_back(File{rest, shortName, id});
}

int FileManager::openFolder(int folder, const char* name, int length)
{
    // A linear search, because the subfolders are still in order of creation while the tree is
    // being built.
    for (int sub : m_folders[folder].subfolders) {
        if (m_folders[sub].nameLength == length &&
            std::strncmp(m_folders[sub].name, name, static_cast<size_t>(length)) == 0)
            return sub;
    }
    const int created = static_cast<int>(m_folders.size());
    m_folders.push_back(Folder{name, length, {}, {}});
    // The parent is indexed anew after the push, which may have moved the folder table. A
    // reference taken earlier would dangle; indices stay valid.
    m_folders[folder].subfolders.push_back(created);
    return created;
}

void FileManager::sortTree()
{
    for (Folder& folder : m_folders) {
        std::stable_sort(folder.files.begin(), folder.files.end(), fileLess);
        // Only the index lists are sorted. The folders keep their places, so stored indices still
        // hold. Sibling names are unique thanks to openFolder, so there are no ties to keep in
        // order.
        std::sort(folder.subfolders.begin(), folder.subfolders.end(), [this](int a, int b) {
            return compareNames(m_folders[a].name, m_folders[a].nameLength, m_folders[b].name,
                                m_folders[b].nameLength) < 0;
        });
    }
}

int FileManager::findSubfolder(const Folder& folder, const char* name, int length) const
{
    const auto found =
        std::partition_point(folder.subfolders.begin(), folder.subfolders.end(), [&](int sub) {
            return compareNames(m_folders[sub].name, m_folders[sub].nameLength, name, length) < 0;
        });
    // The search gives the first name not below the wanted one, which may be a different name, so
    // equality is tested separately.
    if (found == folder.subfolders.end() ||
        compareNames(m_folders[*found].name, m_folders[*found].nameLength, name, length) != 0)
        return -1;
    return *found;
}

const FileManager::Mapping* FileManager::_GetMapping(int id) const
{
    return validId(id) ? &m_mappings[static_cast<size_t>(id)] : nullptr;
}

const char* FileManager::_GetDvdName(int id) const
{
    return validId(id) ? m_mappings[static_cast<size_t>(id)].dvdName : nullptr;
}

const char* FileManager::_GetName(int id) const
{
    return validId(id) ? m_mappings[static_cast<size_t>(id)].shortName : nullptr;
}

int FileManager::_GetId(const char* shortName) const
{
    return m_byShortName.find(shortName);
}

int FileManager::_GetIdFromDvdName(const char* dvdName) const
{
    if (!dvdName)
        return -1;
    // Walks the whole list, comparing exactly and with case; the lowest id wins among equal names.
    for (size_t id = 0; id < m_mappings.size(); ++id) {
        if (std::strcmp(m_mappings[id].dvdName, dvdName) == 0)
            return static_cast<int>(id);
    }
    return -1;
}

int FileManager::_GetShortestIdFromPrefix(const char* prefix) const
{
    if (!prefix)
        return -1;
    const auto range = prefixRange(m_map, prefix, [](const SIDEntryMap& e) { return e.shortName; });
    int best = -1;
    size_t bestLength = 0;
    for (size_t i = range.first; i < range.second; ++i) {
        const size_t length = std::strlen(m_map[i].shortName);
        // A strict comparison, so among equally short names the first in short-name order wins,
        // and the lowest id if the names are the same.
        if (best < 0 || length < bestLength) {
            best = m_map[i].id;
            bestLength = length;
        }
    }
    return best;
}

void* FileManager::_Load(int id, int* size)
{
    // Set first, so every failing path below reports size 0.
    if (size)
        *size = 0;
    if (!validId(id)) {
        sys::println("FileManager::_Load: no resource %d", id);
        return nullptr;
    }
    Loaded& loaded = m_loaded[static_cast<size_t>(id)];
    // Callers share one block, and each successful _Load must be matched by one _Unload.
    if (loaded.count > 0) {
        ++loaded.count;
        if (size)
            *size = loaded.size;
        return loaded.block;
    }
    char path[kPathSize];
    if (!ResourcePath(m_mappings[static_cast<size_t>(id)].dvdName, path, sizeof path)) {
        sys::println("FileManager::_Load: resource %d has no usable file name", id);
        return nullptr;
    }
    int length = 0;
    void* block = FileStream::Load(path, &length);
    if (!block)
        return nullptr;  // unloaded: a later call tries again
    // Filled in only after a successful read. The flag records the load for the debug list and is
    // not cleared by _Unload.
    loaded = Loaded{1, block, length, true};
    if (size)
        *size = length;
    return block;
}

void FileManager::_Unload(int id)
{
    if (!validId(id))
        return;
    Loaded& loaded = m_loaded[static_cast<size_t>(id)];
    // Only the step from 1 to 0 frees the block. Further calls take the count below 0, which _Load
    // treats as unloaded, starting again at 1.
    if (loaded.count-- == 1) {
        FileStream::Unload(loaded.block);
        loaded.block = nullptr;
    }
}

void FileManager::_Unload(void* block)
{
    if (!block)
        return;
    // Searches by address through all entries, so unloading by id is cheaper. One reference is
    // given up, not the whole block.
    for (size_t id = 0; id < m_loaded.size(); ++id) {
        if (m_loaded[id].count > 0 && m_loaded[id].block == block) {
            _Unload(static_cast<int>(id));
            return;
        }
    }
}

int FileManager::_GetFileSize(int id) const
{
    // The size from the last successful load, kept after an unload; 0 if there was none.
    return validId(id) ? m_loaded[static_cast<size_t>(id)].size : 0;
}

int FileManager::_GetRefCount(int id) const
{
    return validId(id) ? m_loaded[static_cast<size_t>(id)].count : 0;
}

char* FileManager::_GetDvdFolder(int id, char* buffer, int size) const
{
    if (!buffer || size < 1)
        return buffer;
    buffer[0] = '\0';
    const char* name = _GetDvdName(id);
    if (!name)
        return buffer;
    const char* slash = std::strrchr(name, '/');
    size_t length = slash ? static_cast<size_t>(slash - name) : 0;
    // Equality is already too long because of the terminator: "data/gui" has 8 characters, so a
    // buffer of 8 receives "data/gu".
    if (length >= static_cast<size_t>(size)) {
        sys::println("FileManager::_GetDvdFolder: the folder of resource %d does not fit %d bytes",
                     id, size);
        length = static_cast<size_t>(size) - 1;
    }
    std::memcpy(buffer, name, length);
    buffer[length] = '\0';
    return buffer;
}

const FileManager::Folder* FileManager::_GetFolder(const char* path) const
{
    // After a failed parse there is not even a root folder to start from.
    if (!path || m_folders.empty())
        return nullptr;
    int folder = 0;
    // An empty path yields the root, and a trailing slash changes nothing: "gui/" finds the same
    // folder as "gui".
    while (*path) {
        const char* slash = std::strchr(path, '/');
        const int length = slash ? static_cast<int>(slash - path)
                                 : static_cast<int>(std::min<size_t>(std::strlen(path), INT_MAX));
        folder = findSubfolder(m_folders[static_cast<size_t>(folder)], path, length);
        if (folder < 0)
            return nullptr;
        if (!slash)
            break;
        path = slash + 1;
    }
    return &m_folders[static_cast<size_t>(folder)];
}

int FileManager::writeIds(const std::vector<File>& files, size_t first, size_t last, int* ids,
                          int capacity, const char* where) const
{
    const int total = static_cast<int>(last - first);
    // The full number whatever the capacity, so a caller can ask first and then provide an array
    // of that size.
    if (!ids)
        return total;
    const int room = std::max(capacity, 0);
    if (total > room)
        sys::println("FileManager::%s: %d ids do not fit %d", where, total, room);
    // The return value is what was written, not what exists: 5 files with room for 3 give 3. A
    // negative capacity counts as 0.
    const int written = std::min(total, room);
    for (int i = 0; i < written; ++i)
        ids[i] = files[first + static_cast<size_t>(i)].id;
    return written;
}

int FileManager::_GetResIdsFromDvdFolder(const char* folder, int* ids, int capacity) const
{
    const Folder* found = _GetFolder(folder);
    if (!found)
        return 0;
    return writeIds(found->files, 0, found->files.size(), ids, capacity, "_GetResIdsFromDvdFolder");
}

int FileManager::_GetResIdsFromDvdFolderAndPrefix(const char* folder, const char* prefix, int* ids,
                                                  int capacity) const
{
    const Folder* found = _GetFolder(folder);
    if (!found || !prefix)
        return 0;
    // The prefix is compared with short names, so it must be in that form. Files in subfolders are
    // not included.
    const auto range = prefixRange(found->files, prefix, [](const File& f) { return f.shortName; });
    return writeIds(found->files, range.first, range.second, ids, capacity,
                    "_GetResIdsFromDvdFolderAndPrefix");
}

void FileManager::StringToShortName(char* name)
{
    if (!name)
        return;
    // Works in place, as the length does not change: "Gun.BIN" becomes "gun_bin". Only the letters
    // A to Z are lowered; other bytes stay as they are.
    for (; *name; ++name) {
        if (*name == '.')
            *name = '_';
        else if (*name >= 'A' && *name <= 'Z')
            *name = static_cast<char>(*name - 'A' + 'a');
    }
}

void FileManager::_Debug_ClearLoadedRessources()
{
    for (Loaded& loaded : m_loaded)
        loaded.flag = false;
}

int FileManager::_Debug_GetLoadedRessourcesCount() const
{
    return _Debug_GetLoadedRessources(nullptr);
}

int FileManager::_Debug_GetLoadedRessources(int* ids) const
{
    int count = 0;
    for (size_t id = 0; id < m_loaded.size(); ++id) {
        if (!m_loaded[id].flag)
            continue;
        // There is no capacity to check against, so the array needs room for as many ids as
        // _Debug_GetLoadedRessourcesCount reports. They are written in ascending order.
        if (ids)
            ids[count] = static_cast<int>(id);
        ++count;
    }
    return count;
}
