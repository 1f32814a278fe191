/*
 * Opens data sources by file path through the engine that SonvelEngine::GetSonvelEngine returns.
 * The auto-detect functions turn the path's extension into a decoder type and pass it on, and
 * LoadDataSourceFromFileEx picks the way of loading from the flags. The streamed, decoded and
 * asynchronous loads hand the path to the engine, while the load to RAM reads the file itself and
 * gives the engine a memory block. No state is kept here, and a failed check ends in a
 * default-made DataHandle.
 */
#include "engine/SonvelUtils.h"

#include <cstring>

#include "core/SonvelAlloc.h"
#include "core/SonvelLog.h"
#include "decoders/DecoderInterface.h"
#include "engine/SonvelEngine.h"
#include "streams/FileInterface.h"
#include "streams/FileSystemInterface.h"
#include "streams/StreamMemoryBuffer.h"

namespace sonvel {
namespace {

constexpr int kReadPiece = 65536;

struct Extension {
    const char* text;
    int decoder;
};

// Entries must be lower case and at most 7 characters long, or DecoderFromExtension could never
// match them. The vhw row is also found by its text there, so that a caller can have it refused.
const Extension kExtensions[] = {{"wav", SONVEL_DECODER_MSWAV},
                                 {"vhw", SONVEL_DECODER_MSWAV},
                                 {"ogg", SONVEL_DECODER_STB_VORBIS},
                                 {"mpc", SONVEL_DECODER_MPC8},
                                 {"mzq", SONVEL_DECODER_NATIVE}};

// The decoder for the text after the path's last dot (ASCII capitals read as small), or -1.
int DecoderFromExtension(const char* path, bool acceptVhw)
{
    const char* dot = path ? std::strrchr(path, '.') : nullptr;
    if (!dot)
        return -1;
    // Room for 7 characters and the terminator; a longer extension is refused before anything is
    // copied. "Song.OGG" has length 3 and becomes "ogg".
    char extension[8];
    const size_t length = std::strlen(dot + 1);
    if (length >= sizeof(extension))
        return -1;
    // Runs up to i == length so that the terminator is copied too; strcmp below needs it.
    for (size_t i = 0; i <= length; ++i) {
        const char c = dot[1 + i];
        extension[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    for (const Extension& known : kExtensions) {
        if (std::strcmp(extension, known.text) == 0) {
            if (!acceptVhw && std::strcmp(known.text, "vhw") == 0)
                return -1;
            return known.decoder;
        }
    }
    return -1;
}

SonvelEngine* Engine()
{
    return SonvelEngine::GetSonvelEngine();
}

}  // namespace

DataHandle SonvelUtils::LoadDataSourceFromFile(const char* path, int decoderType, int group)
{
    SonvelEngine* engine = Engine();
    if (!engine || !path)
        return DataHandle();
    return engine->LoadDataSource(SONVEL_STREAM_CFILE, const_cast<char*>(path), decoderType,
                                  nullptr, group);
}

DataHandle SonvelUtils::LoadDataSourceFromFileAutoDetectDecoder(const char* path, int group)
{
    const int decoder = DecoderFromExtension(path, true);
    if (decoder < 0)
        return DataHandle();
    return LoadDataSourceFromFile(path, decoder, group);
}

DataHandle SonvelUtils::LoadDataSourceFromFileAsRAW(const char* path, int decoderType, int group)
{
    SonvelEngine* engine = Engine();
    if (!engine)
        return DataHandle();
    DataHandle file = LoadDataSourceFromFile(path, decoderType, group);
    if (file.IsInvalid())
        return DataHandle();
    return engine->ConvertToRawSource(file);
}

DataHandle SonvelUtils::LoadDataSourceFromFileToRAM(const char* path, int decoderType, int group)
{
    SonvelEngine* engine = Engine();
    FileSystemInterface* fileSystem = FileSystemInterface::GetInstance();
    if (!engine || !fileSystem || !path)
        return DataHandle();
    FileInterface* file = fileSystem->OpenFile(const_cast<char*>(path), SONVEL_FILE_READ_BINARY);
    if (!file)
        return DataHandle();
    // Stays -1 when the seek fails, and an empty file gives 0. Neither passes the size > 0 test,
    // so no block is allocated and the load fails once the file is closed.
    int size = -1;
    if (file->Seek(0, SONVEL_SEEK_END) == 0)
        size = file->Tell();
    unsigned char* bytes = nullptr;
    if (size > 0 && file->Seek(0, SONVEL_SEEK_SET) == 0)
        bytes = static_cast<unsigned char*>(SonvelAlloc(static_cast<unsigned int>(size)));
    if (!bytes) {
        fileSystem->CloseFile(file);
        return DataHandle();
    }
    int read = 0;
    // Asks for at most 65536 bytes at a time: 150000 bytes take pieces of 65536, 65536 and 18928.
    // A call may deliver less, so the next one goes on from what has arrived; 0 or a negative
    // count ends the loop.
    while (read < size) {
        const int piece = size - read < kReadPiece ? size - read : kReadPiece;
        const int got = file->Read(bytes + read, 1, piece);
        if (got <= 0)
            break;
        read += got;
    }
    fileSystem->CloseFile(file);
    if (read > size)
        SONVEL_ASSERT_FAILED("Read more data from file then size\n");
    // A file that shrank between measuring and reading would leave the block part unwritten.
    if (read != size) {
        LogFailure("SonvelUtils::LoadDataSourceFromFileToRAM", "%s: read %d of %d bytes", path,
                   read, size);
        SonvelFree(bytes);
        return DataHandle();
    }
    StreamMemoryBufferParams params = {bytes, size, false, true};
    return engine->LoadDataSource(SONVEL_STREAM_MEMORY_BUFFER, &params, decoderType, nullptr,
                                  group);
}

DataHandle SonvelUtils::LoadDataSourceFromFileEx(const char* path, int decoderType,
                                                 SonvelSourceLoadingFlags flags, int group)
{
    // Tested first, so an asynchronous load wins over the other bits, and the engine gets the
    // flags whole.
    if (flags & SONVEL_LOAD_ASYNC) {
        SonvelEngine* engine = Engine();
        if (!engine || !path)
            return DataHandle();
        return engine->LoadDataSourceAsync(SONVEL_STREAM_CFILE, const_cast<char*>(path),
                                           decoderType, nullptr, group, flags);
    }
    if (flags & SONVEL_LOAD_TO_RAM)
        return LoadDataSourceFromFileToRAM(path, decoderType, group);
    // An exact comparison, unlike the bit tests above: SONVEL_LOAD_DECODE with a further bit set
    // does not take this branch.
    if (flags == SONVEL_LOAD_DECODE)
        return LoadDataSourceFromFileAsRAW(path, decoderType, group);
    return LoadDataSourceFromFile(path, decoderType, group);
}

DataHandle SonvelUtils::LoadDataSourceFromFileAutoDetectDecoderEx(const char* path, int group,
                                                                  SonvelSourceLoadingFlags flags,
                                                                  DataHandleUserData*)
{
    const int decoder = DecoderFromExtension(path, false);
    if (decoder < 0)
        return DataHandle();
    return LoadDataSourceFromFileEx(path, decoder, flags, group);
}

}  // namespace sonvel
