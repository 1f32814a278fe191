// A resource index from any bytes, then every query with the names it holds: answers stay
// inside the index and agree with the names asked.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "generic/res/FileManager.h"

using fuzzsupport::check;

// Builds an index from the input bytes, then puts the names of its first 64 entries back through
// the lookups by name, prefix and folder. Ids that come back must lie in the index, and the folder
// text must fit its buffer. Inputs above 1 MiB are skipped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    FileManager manager(data, static_cast<int>(size));
    const int count = manager._GetNumMappings();
    int ids[8];
    char folder[16];
    for (int id = -1; id <= count && id < 64; ++id) {
        const char* shortName = manager._GetName(id);
        const char* dvdName = manager._GetDvdName(id);
        check((shortName == nullptr) == (id < 0 || id >= count));
        if (!shortName)
            continue;
        // Names may repeat, so an earlier entry is accepted: if ids 2 and 5 share a name, asking
        // for 5 may give 2, but never a later id.
        const int found = manager._GetId(shortName);
        check(found >= 0 && found <= id && std::strcmp(manager._GetName(found), shortName) == 0);
        const int byDvd = manager._GetIdFromDvdName(dvdName);
        check(byDvd >= 0 && byDvd <= id);
        const std::string prefix(shortName, std::strlen(shortName) / 2);
        // Another entry may match the half name, so the bound is count, not id.
        const int shortest = manager._GetShortestIdFromPrefix(prefix.c_str());
        check(shortest >= 0 && shortest < count);
        manager._GetDvdFolder(id, folder, sizeof folder);
        check(std::strlen(folder) < sizeof folder);
        const int inFolder = manager._GetResIdsFromDvdFolder(folder, ids, 8);
        check(inFolder >= 0 && inFolder <= 8);
        const int withPrefix =
            manager._GetResIdsFromDvdFolderAndPrefix(dvdName, prefix.c_str(), ids, 8);
        for (int i = 0; i < withPrefix; ++i)
            check(ids[i] >= 0 && ids[i] < count);
        manager._GetFolder(dvdName);
    }
    return 0;
}
