// Builds game data files from manifests of one entry a line (empty lines and lines starting with
// "#" are skipped; fields are separated by tabs):
//
//   databuild resarray <manifest> <Res.array>
//       <dvd name>[\tid=<pinned id>][\tshort=<short name>]
//   databuild strtable <manifest> <output>
//       [<table name>]             starts a table
//       <string name>\t<text>      adds a string; \n \t \\ and \xHH in the text are escapes
//   databuild root [--pack-index] <manifest> <data root>
//       <dvd name>\t<content file>[\tid=<pinned id>][\tshort=<short name>][\tpacked]
//   databuild import <model> <out.bdae>
//       converts a model that assimp reads (see Import.h); native builds only
//   databuild scene <folder>
//       writes the kit's scene (see KitScene.h) into an existing folder
//   databuild defaulteffects <folder>
//       writes the effects of the built-in material types and their GLSL files (see
//       DefaultEffects.h) into an existing folder
//   databuild customeffects <folder>
//       writes the game's special effects, "CustomEffect.bdae", and their GLSL files (see
//       DefaultEffects.h) into an existing folder
//   databuild shadowvolume <folder>
//       writes the shadow volumes' effects, "ShadowVolume.bdae", and their GLSL files (see
//       DefaultEffects.h) into an existing folder
//   databuild tracks <out.bdae>
//       writes the kit's animations of every track kind (samples::trackAnimations, see
//       BdaeSamples.h)
//   databuild fontroot <folder> <language>
//       writes the 2D data root of a language (writeFontRoot, see Sprite.h: fonts, icons, the
//       quadrant sprites, resource 4074, the default effects and data/Res.array, which it owns)
//       into an existing folder, leaving its other files; the language is its code (en, fr, de,
//       it, sp, jp, kr, cn, br, sc, tc, ru) or the game's index
//   databuild sprite <quad|font|icons> <out> [big-endian]
//       writes one of the kit's sprites (Sprite.h), little-endian or as its big-endian copy
//   databuild gameroot <folder>
//       writes the game's top-level state graph (GameRoot.h) and a data/Res.array holding it
//       alone into an existing folder, leaving its other files
//   databuild level <folder>
//       writes the gameplay tests' level (Level.h: world list, room map, two object lists, the
//       metatype table, the quest list) and a data/Res.array holding them into an existing
//       folder, leaving its other files; prints "<id>\t<dvd name>" for each of its files
//
// resarray and root print "<id>\t<dvd name>" for every id, and name duplicate short names
// on standard error; fontroot prints the line of every file it wrote.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "databuild/BdaeSamples.h"
#include "databuild/DefaultEffects.h"
#include "databuild/GameRoot.h"
#ifdef DATABUILD_IMPORT
#include "databuild/Import.h"
#endif
#include "databuild/KitScene.h"
#include "databuild/Level.h"
#include "databuild/ResArray.h"
#include "databuild/Sprite.h"
#include "databuild/StrTable.h"

namespace {

std::vector<std::string> split(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

// The manifest's entries; false (told on standard error) when it cannot be read.
bool readLines(const char* path, std::vector<std::string>& lines)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "databuild: cannot read " << path << "\n";
        return false;
    }
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    }
    return true;
}

bool readFile(const std::string& path, std::string& content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    content = bytes.str();
    return true;
}

bool writeFile(const char* path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Reads the optional fields of an entry; false for one it does not know.
bool entryFields(const std::vector<std::string>& fields, size_t first, databuild::ResEntry& entry,
                 bool* packed)
{
    for (size_t i = first; i < fields.size(); ++i) {
        const std::string& field = fields[i];
        if (field.compare(0, 3, "id=") == 0) {
            char* end = nullptr;
            const long id = std::strtol(field.c_str() + 3, &end, 10);
            if (*end || end == field.c_str() + 3)
                return false;
            entry.id = static_cast<int>(id);
        } else if (field.compare(0, 6, "short=") == 0) {
            entry.shortName = field.substr(6);
        } else if (packed && field == "packed") {
            *packed = true;
        } else {
            return false;
        }
    }
    return true;
}

std::string unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        if (next == 'n')
            out += '\n';
        else if (next == 't')
            out += '\t';
        else if (next == 'x' && i + 2 < text.size()) {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else
            out += next;
    }
    return out;
}

int report(const databuild::ResArray& index)
{
    if (!index.ok) {
        std::cerr << "databuild: " << index.error << "\n";
        return 1;
    }
    for (size_t id = 0; id < index.dvdNames.size(); ++id)
        std::cout << id << "\t" << index.dvdNames[id] << "\n";
    for (const std::string& name : index.duplicates)
        std::cerr << "databuild: duplicate short name " << name << "\n";
    return 0;
}

int resarray(const char* manifest, const char* output)
{
    std::vector<std::string> lines;
    if (!readLines(manifest, lines))
        return 1;
    std::vector<databuild::ResEntry> entries;
    for (const std::string& line : lines) {
        const std::vector<std::string> fields = split(line);
        databuild::ResEntry entry{fields[0], {}, {}};
        if (!entryFields(fields, 1, entry, nullptr)) {
            std::cerr << "databuild: bad entry: " << line << "\n";
            return 1;
        }
        entries.push_back(entry);
    }
    const databuild::ResArray index = databuild::buildResArray(entries);
    if (index.ok && !writeFile(output, index.bytes)) {
        std::cerr << "databuild: cannot write " << output << "\n";
        return 1;
    }
    return report(index);
}

int strtable(const char* manifest, const char* output)
{
    std::vector<std::string> lines;
    if (!readLines(manifest, lines))
        return 1;
    std::vector<databuild::Table> tables;
    for (const std::string& line : lines) {
        if (line.front() == '[' && line.back() == ']') {
            tables.push_back(databuild::Table{line.substr(1, line.size() - 2), {}});
            continue;
        }
        const size_t tab = line.find('\t');
        if (tables.empty() || tab == std::string::npos) {
            std::cerr << "databuild: bad string: " << line << "\n";
            return 1;
        }
        tables.back().strings.push_back({line.substr(0, tab), unescape(line.substr(tab + 1))});
    }
    const std::string problem = databuild::stringTableFormatProblem(tables);
    if (!problem.empty()) {
        std::cerr << "databuild: " << problem << "\n";
        return 1;
    }
    if (!writeFile(output, databuild::buildStringTables(tables))) {
        std::cerr << "databuild: cannot write " << output << "\n";
        return 1;
    }
    return 0;
}

int root(const char* manifest, const char* folder, bool packIndex)
{
    std::vector<std::string> lines;
    if (!readLines(manifest, lines))
        return 1;
    std::vector<databuild::RootFile> files;
    for (const std::string& line : lines) {
        const std::vector<std::string> fields = split(line);
        databuild::RootFile file;
        file.entry.dvdName = fields[0];
        if (fields.size() < 2 || !entryFields(fields, 2, file.entry, &file.packed)) {
            std::cerr << "databuild: bad entry: " << line << "\n";
            return 1;
        }
        if (!readFile(fields[1], file.content)) {
            std::cerr << "databuild: cannot read " << fields[1] << "\n";
            return 1;
        }
        files.push_back(file);
    }
    return report(databuild::writeDataRoot(folder, files, packIndex));
}

int defaultEffects(const char* folder)
{
    std::string error;
    if (databuild::writeDefaultEffects(folder, error))
        return 0;
    std::cerr << "databuild: " << error << "\n";
    return 1;
}

int shadowVolumeEffects(const char* folder)
{
    std::string error;
    if (databuild::writeShadowVolumeEffects(folder, error))
        return 0;
    std::cerr << "databuild: " << error << "\n";
    return 1;
}

int customEffects(const char* folder)
{
    std::string error;
    if (databuild::writeCustomEffects(folder, error))
        return 0;
    std::cerr << "databuild: " << error << "\n";
    return 1;
}

#ifdef DATABUILD_IMPORT
int importModel(const char* model, const char* output)
{
    databuild::bdae::Document document;
    std::string error;
    if (!databuild::importModel(model, document, error)) {
        std::cerr << "databuild: " << error << "\n";
        return 1;
    }
    if (!writeFile(output, databuild::bdae::write(document))) {
        std::cerr << "databuild: cannot write " << output << "\n";
        return 1;
    }
    return 0;
}
#endif

int tracks(const char* output)
{
    if (!writeFile(output, databuild::bdae::write(databuild::bdae::samples::trackAnimations()))) {
        std::cerr << "databuild: cannot write " << output << "\n";
        return 1;
    }
    return 0;
}

int scene(const char* folder)
{
    std::string error;
    if (databuild::writeKitScene(folder, error))
        return 0;
    std::cerr << "databuild: " << error << "\n";
    return 1;
}

int fontRoot(const char* folder, const std::string& language)
{
    const char* const codes[databuild::kFontLanguageCount] = {"en", "fr", "de", "it", "sp", "jp",
                                                              "kr", "cn", "br", "sc", "tc", "ru"};
    int index = -1;
    for (int i = 0; i < databuild::kFontLanguageCount; ++i)
        if (language == codes[i] || language == std::to_string(i))
            index = i;
    if (index < 0) {
        std::cerr << "databuild: unknown language " << language << "\n";
        return 2;
    }
    const databuild::FontRoot written = databuild::writeFontRoot(folder, index);
    if (!written.ok) {
        std::cerr << "databuild: " << written.error << "\n";
        return 1;
    }
    std::map<int, std::string> byId;
    for (const auto& file : written.ids)
        byId[file.second] = file.first;
    for (const auto& file : byId)
        std::cout << file.first << "\t" << file.second << "\n";
    return 0;
}

int gameRoot(const char* folder)
{
    const databuild::ResArray index = databuild::writeGameRoot(folder);
    if (index.ok)
        return 0;
    std::cerr << "databuild: " << index.error << "\n";
    return 1;
}

int level(const char* folder)
{
    const databuild::ResArray index = databuild::writeLevelRoot(folder);
    if (!index.ok) {
        std::cerr << "databuild: " << index.error << "\n";
        return 1;
    }
    for (const databuild::RootFile& file : databuild::levelFiles(databuild::testLevel()))
        std::cout << *file.entry.id << "\t" << file.entry.dvdName << "\n";
    return 0;
}

int sprite(const std::string& kind, const char* output, bool bigEndian)
{
    databuild::Sprite chosen;
    if (kind == "quad")
        chosen = databuild::quadrantSprite();
    else if (kind == "font")
        chosen = databuild::blockFontSprite(databuild::sampleBlockFont());
    else if (kind == "icons")
        chosen = databuild::iconSprite();
    else {
        std::cerr << "databuild: unknown sprite " << kind << "\n";
        return 2;
    }
    databuild::SpriteHooks hooks;
    hooks.bigEndian = bigEndian;
    if (!writeFile(output, databuild::buildSprite(chosen, hooks))) {
        std::cerr << "databuild: cannot write " << output << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "resarray") == 0)
        return resarray(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "strtable") == 0)
        return strtable(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "root") == 0)
        return root(argv[2], argv[3], false);
    if (argc == 5 && std::strcmp(argv[1], "root") == 0 && std::strcmp(argv[2], "--pack-index") == 0)
        return root(argv[3], argv[4], true);
    if (argc == 3 && std::strcmp(argv[1], "defaulteffects") == 0)
        return defaultEffects(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "shadowvolume") == 0)
        return shadowVolumeEffects(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "customeffects") == 0)
        return customEffects(argv[2]);
#ifdef DATABUILD_IMPORT
    if (argc == 4 && std::strcmp(argv[1], "import") == 0)
        return importModel(argv[2], argv[3]);
#endif
    if (argc == 3 && std::strcmp(argv[1], "scene") == 0)
        return scene(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "tracks") == 0)
        return tracks(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "fontroot") == 0)
        return fontRoot(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "gameroot") == 0)
        return gameRoot(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "level") == 0)
        return level(argv[2]);
    if ((argc == 4 || (argc == 5 && std::strcmp(argv[4], "big-endian") == 0)) &&
        std::strcmp(argv[1], "sprite") == 0)
        return sprite(argv[2], argv[3], argc == 5);
    std::cerr << "usage: databuild resarray <manifest> <Res.array>\n"
                 "       databuild strtable <manifest> <output>\n"
                 "       databuild root [--pack-index] <manifest> <data root>\n"
                 "       databuild defaulteffects <folder>\n"
                 "       databuild customeffects <folder>\n"
                 "       databuild shadowvolume <folder>\n"
                 "       databuild scene <folder>\n"
                 "       databuild tracks <out.bdae>\n"
                 "       databuild fontroot <folder> <language>\n"
                 "       databuild sprite <quad|font|icons> <out> [big-endian]\n"
                 "       databuild gameroot <folder>\n"
                 "       databuild level <folder>\n"
#ifdef DATABUILD_IMPORT
                 "       databuild import <model> <out.bdae>\n"
#endif
        ;
    return 2;
}
