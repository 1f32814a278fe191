// The game's resource index: the files listed by "data/Res.array", a resource id being a file's
// position in that list. It resolves ids, short names (the file name in lower case with "." as
// "_") and folders to paths below the data root, and loads whole resources into memory, shared
// and reference counted. One instance, made by Init before the first resource is read and kept
// for the process; renderer thread only.
//
// Index file, little-endian:
//   int32 count, then count records of
//     int32 length, bytes   dvd name: the path below the data root, folders separated by "/"
//     int32 length, bytes   short name
// The file is checked whole before use: a bad one (or none) gives an empty index, on which every
// query fails (-1, null, 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "generic/core/NameIndex.h"

class FileManager {
public:
    struct Mapping {
        const char* dvdName;
        const char* shortName;
    };
    struct SIDEntryMap {
        const char* shortName;
        int id;
    };
    struct File {
        const char* name;  // the last component of the dvd name
        const char* shortName;
        int id;
    };
    // A folder of the tree. Its name points into the dvd name that first named it (not
    // terminated); subfolders are indices into the manager's folder table, so that no walk
    // over the tree needs to recurse.
    struct Folder {
        const char* name;
        int nameLength;
        std::vector<File> files;      // sorted by short name, ties by id
        std::vector<int> subfolders;  // sorted by name
    };

    static FileManager* s_mgr;
    // Makes the manager from the data root's index; a second call keeps the first manager.
    static void Init();
    static void Destroy();

    explicit FileManager(bool unused);
    // An index from an image of the index file in memory (not kept).
    FileManager(const unsigned char* image, int size);
    ~FileManager();
    FileManager(const FileManager&) = delete;
    FileManager& operator=(const FileManager&) = delete;

    int _GetNumMappings() const { return static_cast<int>(m_mappings.size()); }
    int _Debug_GetMaxFileCount() const { return _GetNumMappings(); }
    // Null for an id out of range.
    const Mapping* _GetMapping(int id) const;
    const char* _GetDvdName(int id) const;
    const char* _GetName(int id) const;
    // -1 when unknown or null. Equal short names answer with the lowest id.
    int _GetId(const char* shortName) const;
    int _GetIdFromDvdName(const char* dvdName) const;
    int _GetShortestIdFromPrefix(const char* prefix) const;

    // The content, loaded on first use and shared after; null (size 0) for an id out of range,
    // an empty dvd name or a file that cannot be read, which stays unloaded.
    void* _Load(int id, int* size);
    void _Unload(int id);
    // Ignores null and blocks the table does not hold.
    void _Unload(void* block);
    int _GetFileSize(int id) const;
    // The dvd name up to its last "/" ("" without one), cut to the buffer (logged). Writes
    // nothing for a null buffer or a size below 1.
    char* _GetDvdFolder(int id, char* buffer, int size) const;
    // Null when a component names no folder (or the path is null).
    const Folder* _GetFolder(const char* path) const;
    // The number of files directly in the folder; at most `capacity` of their ids (in short-name
    // order) are written, and a cut is logged. With a null array nothing is written.
    int _GetResIdsFromDvdFolder(const char* folder, int* ids, int capacity) const;
    int _GetResIdsFromDvdFolderAndPrefix(const char* folder, const char* prefix, int* ids,
                                         int capacity) const;
    static void StringToShortName(char* name);

    void _Debug_ClearLoadedRessources();
    int _Debug_GetLoadedRessourcesCount() const;
    // With a null array only the number.
    int _Debug_GetLoadedRessources(int* ids) const;

    // For diagnostics and tests: the reference count of an id (0 out of range).
    int _GetRefCount(int id) const;

private:
    struct Loaded {
        int count;
        void* block;
        int size;
        bool flag;
    };

    bool parse(const unsigned char* image, int size);
    void addFile(const char* dvdName, const char* shortName, int id);
    int openFolder(int folder, const char* name, int length);
    int findSubfolder(const Folder& folder, const char* name, int length) const;
    void sortTree();
    bool validId(int id) const { return id >= 0 && id < _GetNumMappings(); }
    int writeIds(const std::vector<File>& files, size_t first, size_t last, int* ids, int capacity,
                 const char* where) const;

    std::vector<char> m_texts;  // every name, zero-terminated
    std::vector<Mapping> m_mappings;
    std::vector<SIDEntryMap> m_map;       // sorted by short name, ties by id: prefix searches
    NameIndex<ExactNames> m_byShortName;  // whole short names, the lowest id of each
    std::vector<Folder> m_folders;        // [0] is the root
    std::vector<Loaded> m_loaded;
};
