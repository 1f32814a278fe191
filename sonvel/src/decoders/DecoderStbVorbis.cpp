#include "decoders/DecoderStbVorbis.h"

// stb_vorbis is compiled here, inside namespace sonvel, so that its calls of fgetc, fread,
// ftell, fseek, fclose, fopen, malloc, realloc and free find the engine's versions below before
// the C library's: it reads through stream cursors and allocates through the engine's hooks, and
// the library itself stays as shipped. Its system headers are included first, at global scope,
// so that their guards keep them out of the namespace.
#include <alloca.h>
#include <assert.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <climits>
#include <cstring>

#include "core/SonvelAlloc.h"
#include "core/SonvelLog.h"
#include "decoders/VorbisCommentCheck.h"
#include "streams/StreamCursorInterface.h"

namespace sonvel {

int fgetc(StreamCursorInterface* cursor)
{
    unsigned char byte;
    if (!cursor || cursor->Read(&byte, 1) != 1)
        return -1;
    return byte;
}

unsigned int fread(void* dst, unsigned int size, unsigned int count, StreamCursorInterface* cursor)
{
    if (!cursor || size == 0)
        return 0;
    const unsigned long long bytes = static_cast<unsigned long long>(size) * count;
    if (bytes > INT_MAX)
        return 0;
    const int read = cursor->Read(static_cast<unsigned char*>(dst), static_cast<int>(bytes));
    return read > 0 ? static_cast<unsigned int>(read) / size : 0;
}

long ftell(StreamCursorInterface* cursor)
{
    return cursor ? cursor->Tell() : -1;
}

int fseek(StreamCursorInterface* cursor, long offset, int origin)
{
    if (!cursor)
        return -1;
    if (offset >= INT_MIN && offset <= INT_MAX)
        cursor->Seek(static_cast<int>(offset), origin);
    return 0;
}

int fclose(StreamCursorInterface*)
{
    LogAssertion("fclose", __LINE__, "Must not use this method\n");
    return 0;
}

namespace {

// The library never opens a file by name here.
StreamCursorInterface* fopen(const char*, const char*)
{
    return nullptr;
}

// Blocks for the library carry their size in front, so that realloc can copy.
constexpr size_t kBlockHeader = alignof(std::max_align_t);

void* malloc(size_t size)
{
    if (size > UINT_MAX - kBlockHeader)
        return nullptr;
    unsigned char* block = static_cast<unsigned char*>(SonvelAlloc_c(
        static_cast<unsigned int>(size + kBlockHeader), __FILE__, "stb_vorbis", __LINE__));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof(size));
    return block + kBlockHeader;
}

void free(void* block)
{
    if (block)
        SonvelFree_c(static_cast<unsigned char*>(block) - kBlockHeader);
}

void* realloc(void* block, size_t size)
{
    void* grown = malloc(size);
    if (!grown || !block)
        return grown;
    size_t old;
    std::memcpy(&old, static_cast<unsigned char*>(block) - kBlockHeader, sizeof(old));
    std::memcpy(grown, block, old < size ? old : size);
    free(block);
    return grown;
}

}  // namespace

#define FILE StreamCursorInterface
#pragma GCC diagnostic push
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wunknown-warning-option"
#endif
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-value"
#pragma GCC diagnostic ignored "-Wunused-variable"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmisleading-indentation"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wtype-limits"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <stb/stb_vorbis.h>
#pragma GCC diagnostic pop
#undef FILE

DecoderCursorInterface* DecoderStbVorbis::CreateNewCursor(StreamCursorInterface* stream)
{
    return New<DecoderStbVorbisCursor>(this, stream);
}

namespace {

// stb_vorbis decodes inside one block of the engine's hooks (its arena mode): Debian's version
// leaks its temporary setup blocks on some error paths of its own allocation mode, and the arena
// also bounds what a file's headers can make it allocate. Most files need 120 to 460 KB; a
// larger block is tried only when a smaller one ran out, and the first one tried holds at least
// the comment header (see VorbisCommentCheck.h).
constexpr int kArenaSizes[] = {256 << 10, 1 << 20, 4 << 20};

}  // namespace

DecoderStbVorbisCursor::DecoderStbVorbisCursor(DecoderStbVorbis* decoder,
                                               StreamCursorInterface* stream)
    : DecoderCursorInterface(decoder, stream)
{
    int error = VORBIS_file_open_failure;
    const int start = stream ? stream->Tell() : -1;
    const long long comments = start < 0 ? 0 : VorbisCommentHeaderBytes(stream);
    if (comments < 0)
        error = VORBIS_invalid_setup;
    for (int size : kArenaSizes) {
        if (start < 0 || comments < 0)
            break;
        if (comments + static_cast<long long>(sizeof(stb_vorbis)) > size) {
            error = VORBIS_outofmem;
            continue;
        }
        m_arena = SonvelAlloc(static_cast<unsigned int>(size));
        if (!m_arena) {
            error = VORBIS_outofmem;
            break;
        }
        const stb_vorbis_alloc arena = {static_cast<char*>(m_arena), size};
        stream->Seek(start, 0);
        error = VORBIS__no_error;
        m_vorbis = stb_vorbis_open_file(stream, 0, &error, &arena);
        // No error without a decoder: the arena was too small for the decoder itself.
        if (m_vorbis || (error != VORBIS_outofmem && error != VORBIS__no_error))
            break;
        error = VORBIS_outofmem;
        SonvelFree(m_arena);
        m_arena = nullptr;
    }
    if (!m_vorbis) {
        SonvelFree(m_arena);
        m_arena = nullptr;
        Log(SONVEL_LOG_INFO, "Could not open vorbis stream, error %d\n", error);
        return;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(m_vorbis);
    m_trackParams.channels = info.channels;
    m_trackParams.sampleRate = static_cast<int>(info.sample_rate);
    m_trackParams.bitsPerSample = 16;
    const unsigned int length = stb_vorbis_stream_length_in_samples(m_vorbis);
    m_trackParams.numSamples = length > INT_MAX ? INT_MAX : static_cast<int>(length);
}

DecoderStbVorbisCursor::~DecoderStbVorbisCursor()
{
    if (m_vorbis)
        stb_vorbis_close(m_vorbis);
    SonvelFree(m_arena);
}

int DecoderStbVorbisCursor::Decode(void* dst, int bytes)
{
    if (!m_vorbis || !dst || bytes < 1)
        return 0;
    const int channels = m_trackParams.channels;
    int frames;
    if (m_trackParams.bitsPerSample == 32)
        frames = stb_vorbis_get_samples_float_interleaved(m_vorbis, channels,
                                                          static_cast<float*>(dst), bytes / 4);
    else
        frames = stb_vorbis_get_samples_short_interleaved(m_vorbis, channels,
                                                          static_cast<short*>(dst), bytes / 2);
    // A damaged file can decode past the length its last page gives: nothing plays past it.
    if (frames > m_trackParams.numSamples - m_decoded)
        frames =
            m_trackParams.numSamples - m_decoded > 0 ? m_trackParams.numSamples - m_decoded : 0;
    m_decoded += frames;
    if (m_loop && (frames == 0 || m_decoded == m_trackParams.numSamples))
        Seek(0);
    else if (frames == 0)
        // The stream ended before its length: it has played out.
        m_decoded = m_trackParams.numSamples;
    return frames * channels * (m_trackParams.bitsPerSample / 8);
}

bool DecoderStbVorbisCursor::HasData()
{
    if (!m_stream)
        return false;
    if (m_decoded < m_trackParams.numSamples)
        return true;
    if (m_loop)
        Seek(0);
    return m_decoded < m_trackParams.numSamples;
}

int DecoderStbVorbisCursor::Seek(unsigned int sample)
{
    if (sample != 0) {
        SONVEL_ASSERT_FAILED("Vorbis decoder can only seek to 0\n");
        return -1;
    }
    if (!m_vorbis)
        return -1;
    stb_vorbis_seek_start(m_vorbis);
    m_decoded = 0;
    return 0;
}

DecoderInterface* DecoderStbVorbisFactory(void*)
{
    return New<DecoderStbVorbis>();
}

}  // namespace sonvel
