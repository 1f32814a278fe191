/*
 * Numbers a manifest of resources, serialises the numbering as an index and writes the files it
 * describes, plain or packed. buildResArray works purely in memory and reports clashing pins as an
 * error in its result. writeDataRoot calls it first and touches the disk only when the index is
 * good, then writes each file and the index last. A write that fails midway leaves the files
 * already written in place, without a new index.
 */
#include "databuild/ResArray.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <map>

#include "databuild/Bytes.h"
#include "obfs/ObfsPack.h"

namespace databuild {
namespace {

// ok keeps its default of false, so callers can return this result as it is.
ResArray failure(const std::string& error)
{
    ResArray result;
    result.error = error;
    return result;
}

// Makes the folder before each slash, so the last component, the file name, is never made a
// folder. "out/data/a.bin" makes "out" and "out/data". The search starts at 1 to skip the slash of
// an absolute path, and a folder that already exists is no error.
bool makeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool writeFile(const std::string& path, const void* data, size_t size)
{
    if (!makeFolders(path))
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    // fclose comes first so that the file is closed even after a short write; it also reports
    // buffered data that could not be flushed.
    return std::fclose(file) == 0 && written;
}

// Writes a resource plain, or packed under the name the game derives from its path.
bool writeResource(const std::string& root, const std::string& dvdName, const void* data,
                   size_t size, bool packed, std::string& error)
{
    const std::string plain = root + "/" + dvdName;
    // The added slashes let one search find ".." at the start, in the middle or at the end of the
    // name; a name such as "a..b" still passes.
    if (dvdName.empty() || dvdName[0] == '/' ||
        ("/" + dvdName + "/").find("/../") != std::string::npos) {
        error = "cannot write " + dvdName + ": the game reads no file by that name";
        return false;
    }
    if (!packed) {
        if (!writeFile(plain, data, size))
            error = "cannot write " + plain;
        // The result rests on the error text, so `error` must be empty on entry.
        return error.empty();
    }
    const std::string target = obfs::packedPath(root, dvdName);
    if (target.empty()) {
        error = "cannot pack " + dvdName + ": the game finds packed files by their path from data/";
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> packedBytes;
    if (!obfs::pack(std::vector<uint8_t>(bytes, bytes + size), packedBytes) ||
        !writeFile(target, packedBytes.data(), packedBytes.size())) {
        error = "cannot pack " + dvdName + " into " + target;
        return false;
    }
    // Removes a plain copy left by an earlier build, so that only the packed file remains. Usually
    // there is none, so the result is ignored.
    std::remove(plain.c_str());
    return true;
}

}  // namespace

std::string placeholderName(int id)
{
    return "data/_unused/unused_" + std::to_string(id) + ".bin";
}

// "data/hud/HUD_Main.bin" becomes "hud_main_bin". A name without a slash is used whole.
std::string shortNameOf(const std::string& dvdName)
{
    const size_t slash = dvdName.rfind('/');
    std::string name = slash == std::string::npos ? dvdName : dvdName.substr(slash + 1);
    for (char& c : name) {
        if (c == '.')
            c = '_';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

// Pinned entries are placed first and the others fill the gaps, so a pin late in the manifest
// still gets its id. With A unpinned and B pinned to 2, A gets 0, B gets 2 and id 1 becomes a
// placeholder.
ResArray buildResArray(const std::vector<ResEntry>& entries)
{
    std::map<int, size_t> pinned;  // id -> entry
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].id)
            continue;
        const int id = *entries[i].id;
        if (id < 0)
            return failure("negative id " + std::to_string(id) + " for " + entries[i].dvdName);
        // emplace leaves the first entry in the map, so the message can name both sides of the
        // clash.
        if (!pinned.emplace(id, i).second) {
            return failure("id " + std::to_string(id) + " pinned by both " +
                           entries[pinned[id]].dvdName + " and " + entries[i].dvdName);
        }
    }
    ResArray result;
    result.ids.assign(entries.size(), -1);
    std::vector<long> byId;  // entry of each id, -1 for a placeholder
    for (const auto& pin : pinned) {
        if (static_cast<size_t>(pin.first) >= byId.size())
            byId.resize(static_cast<size_t>(pin.first) + 1, -1);
        byId[static_cast<size_t>(pin.first)] = static_cast<long>(pin.second);
        result.ids[pin.second] = pin.first;
    }
    // Only moves forward: the slots behind it are taken, so the search never has to start again.
    size_t next = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].id)
            continue;
        while (next < byId.size() && byId[next] >= 0)
            ++next;
        // No gap is left, so the table grows by one slot.
        if (next == byId.size())
            byId.push_back(-1);
        byId[next] = static_cast<long>(i);
        result.ids[i] = static_cast<int>(next);
    }
    if (byId.size() > 0x7FFFFFFF)
        return failure("too many resources");

    Bytes out;
    out.i32(static_cast<int32_t>(byId.size()));
    std::map<std::string, int> uses;
    for (size_t id = 0; id < byId.size(); ++id) {
        const ResEntry* entry = byId[id] >= 0 ? &entries[static_cast<size_t>(byId[id])] : nullptr;
        const std::string dvdName = entry ? entry->dvdName : placeholderName(static_cast<int>(id));
        const std::string shortName =
            entry && entry->shortName ? *entry->shortName : shortNameOf(dvdName);
        out.string32(dvdName);
        out.string32(shortName);
        result.dvdNames.push_back(dvdName);
        result.shortNames.push_back(shortName);
        // Testing for exactly 2 lists a shared name once, however many ids use it.
        if (++uses[shortName] == 2)
            result.duplicates.push_back(shortName);
    }
    result.bytes = std::move(out.data());
    result.ok = true;
    return result;
}

ResArray writeDataRoot(const std::string& root, const std::vector<RootFile>& files, bool packIndex)
{
    std::vector<ResEntry> entries;
    for (const RootFile& file : files)
        entries.push_back(file.entry);
    // Built before any write, so that a bad manifest leaves the root as it was.
    ResArray index = buildResArray(entries);
    if (!index.ok)
        return index;
    std::string error;
    for (const RootFile& file : files) {
        if (!writeResource(root, file.entry.dvdName, file.content.data(), file.content.size(),
                           file.packed, error))
            return failure(error);
    }
    if (!writeResource(root, "data/Res.array", index.bytes.data(), index.bytes.size(), packIndex,
                       error))
        return failure(error);
    return index;
}

}  // namespace databuild
