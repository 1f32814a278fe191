// Builds the game's resource index (data/Res.array) from a manifest, and data roots around it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace databuild {

struct ResEntry {
    std::string dvdName;                   // the path below the data root
    std::optional<int> id;                 // a pinned id
    std::optional<std::string> shortName;  // instead of the one made from the file name
};

struct ResArray {
    bool ok = false;
    std::string error;                    // when not ok
    std::vector<uint8_t> bytes;           // the index file
    std::vector<std::string> dvdNames;    // by id
    std::vector<std::string> shortNames;  // by id
    std::vector<int> ids;                 // of the manifest's entries, in manifest order
    std::vector<std::string> duplicates;  // short names given to more than one id
};

// Placeholders fill the ids below a pin that no entry takes; they name no file.
std::string placeholderName(int id);

// The game's short name of a path: its last component, "." as "_", A to Z in small letters.
std::string shortNameOf(const std::string& dvdName);

// Entries without a pin take the lowest free ids in manifest order. Negative or clashing pins
// are errors.
ResArray buildResArray(const std::vector<ResEntry>& entries);

struct RootFile {
    ResEntry entry;
    std::string content;
    bool packed = false;  // written as its packed file only
};

// Writes every file below the root (packed ones as "data/<checksum>.obfs"), then
// "data/Res.array" (packed as well when asked). The index built is returned.
ResArray writeDataRoot(const std::string& root, const std::vector<RootFile>& files, bool packIndex);

}  // namespace databuild
