/*
 * Keeps one stored sound as a stream and decoder pair and brings it into the form its loading mode
 * asks for. Update runs once in the loading state and either probes the pair, copies the stream
 * into memory or decodes the sound to PCM, ending in ready or failed. The two whole-sound readers
 * return a block that the caller owns, and a memory stream then takes it over. The old stream and
 * decoder are deleted only once their replacements exist, so a failed read or decode leaves the
 * pair intact for the destructor.
 */
#include "engine/DataObj.h"

#include "core/SonvelAlloc.h"
#include "core/SonvelLog.h"
#include "decoders/DecoderCursorInterface.h"
#include "decoders/DecoderInterface.h"
#include "decoders/DecoderRaw.h"
#include "streams/StreamCursorInterface.h"
#include "streams/StreamInterface.h"
#include "streams/StreamMemoryBuffer.h"

namespace sonvel {

DataObj::DataObj(int64_t id, unsigned int slot, int group, const TrackParams& params,
                 StreamInterface* stream, DecoderInterface* decoder, int state, int loadingFlags)
    : Handlable(id, slot), m_group(group), m_params(params), m_stream(stream), m_decoder(decoder),
      m_state(state), m_loadingFlags(loadingFlags)
{
}

DataObj::~DataObj()
{
    Delete(m_decoder);
    Delete(m_stream);
}

bool DataObj::ShouldDie() const
{
    // An unused source dies even while it is still loading; a released or failed one dies even
    // with emitters or references left.
    if (m_emitters.Empty() && GetReferenceCount() == 0)
        return true;
    return m_dying || m_state == SONVEL_DATA_FAILED;
}

void DataObj::UnregisterEmitter(int64_t id)
{
    for (size_t i = 0; i < m_emitters.Size(); ++i) {
        if (m_emitters[i] == id) {
            m_emitters.Erase(i);
            return;
        }
    }
}

bool DataObj::Probe()
{
    if (!m_stream || !m_decoder)
        return false;
    // These cursors live only for this query. If none can be made, m_params keeps its earlier
    // values.
    StreamCursorInterface* streamCursor = m_stream->CreateNewCursor();
    DecoderCursorInterface* cursor =
        streamCursor ? m_decoder->CreateNewCursor(streamCursor) : nullptr;
    if (cursor)
        m_params = cursor->GetTrackParams();
    // The decoder cursor was made on the stream cursor, so it goes first.
    m_decoder->DestroyCursor(cursor);
    m_stream->DestroyCursor(streamCursor);
    return cursor != nullptr;
}

int ReadWholeStream(StreamInterface* stream, unsigned char*& bytes, bool failOnShortRead)
{
    bytes = nullptr;
    const int size = stream ? stream->Size() : 0;
    if (size < 1)
        return -1;
    StreamCursorInterface* cursor = stream->CreateNewCursor();
    if (!cursor)
        return -1;
    bytes = static_cast<unsigned char*>(SonvelAlloc(static_cast<unsigned int>(size)));
    int read = -1;
    if (bytes) {
        cursor->Seek(0, 0);
        read = cursor->Read(bytes, size);
        // Without failOnShortRead the block is kept after a short read, and the caller must go by
        // the returned count, not the stream's size.
        if (read != size) {
            if (failOnShortRead) {
                SonvelFree(bytes);
                bytes = nullptr;
                read = -1;
            } else {
                SONVEL_ASSERT_FAILED("Stream conversion error\n");
            }
        }
    }
    stream->DestroyCursor(cursor);
    return read;
}

int DecodeWholeSound(StreamInterface* stream, DecoderInterface* decoder, const TrackParams& params,
                     unsigned char*& bytes)
{
    bytes = nullptr;
    // The first factor is widened so that the product is formed in 64 bits; 44100 stereo frames of
    // 16 bits give 176400 bytes. It must still fit an int, the type of the returned count.
    const int64_t size =
        static_cast<int64_t>(params.numSamples) * (params.bitsPerSample / 8) * params.channels;
    if (!stream || !decoder || size < 1 || size > 0x7FFFFFFF)
        return -1;
    StreamCursorInterface* streamCursor = stream->CreateNewCursor();
    DecoderCursorInterface* cursor =
        streamCursor ? decoder->CreateNewCursor(streamCursor) : nullptr;
    int decoded = -1;
    if (cursor) {
        bytes = static_cast<unsigned char*>(SonvelAlloc(static_cast<unsigned int>(size)));
        if (bytes) {
            cursor->Seek(0);
            decoded = 0;
            // Decoders may hand out less than asked per call; read until they stop.
            while (decoded < size) {
                const int got = cursor->Decode(bytes + decoded, static_cast<int>(size - decoded));
                if (got <= 0)
                    break;
                decoded += got;
            }
            // A sound that ends early is accepted with the bytes it gave; only one that gives
            // nothing at all is a failure.
            if (decoded < 1) {
                SonvelFree(bytes);
                bytes = nullptr;
                decoded = -1;
            }
        }
    }
    decoder->DestroyCursor(cursor);
    if (streamCursor)
        stream->DestroyCursor(streamCursor);
    return decoded;
}

namespace {

StreamInterface* OwningMemoryStream(unsigned char* bytes, int size)
{
    // The block is either taken over by the stream or freed below, so callers must not free it
    // after this call.
    StreamMemoryBufferParams params = {bytes, size, false, true};
    StreamInterface* stream = StreamMemoryBufferFactory(&params);
    if (!stream)
        SonvelFree(bytes);
    return stream;
}

}  // namespace

bool DataObj::LoadIntoMemory()
{
    unsigned char* bytes = nullptr;
    const int size = ReadWholeStream(m_stream, bytes, true);
    if (size < 1)
        return false;
    StreamInterface* memory = OwningMemoryStream(bytes, size);
    if (!memory)
        return false;
    Delete(m_stream);
    m_stream = memory;
    // The decoder now reads from the memory copy, so the parameters are taken again through it; if
    // that fails, the load fails too.
    return Probe();
}

bool DataObj::DecodeIntoMemory()
{
    // DecodeWholeSound sizes its block from m_params, so they must be current first.
    if (!Probe())
        return false;
    unsigned char* bytes = nullptr;
    const int size = DecodeWholeSound(m_stream, m_decoder, m_params, bytes);
    if (size < 1)
        return false;
    StreamInterface* memory = OwningMemoryStream(bytes, size);
    // The decoded PCM has the layout m_params describes, so the raw decoder is made from the same
    // parameters.
    DecoderInterface* raw = memory ? DecoderRawFactory(&m_params) : nullptr;
    if (!raw) {
        Delete(memory);
        return false;
    }
    Delete(m_decoder);
    Delete(m_stream);
    m_decoder = raw;
    m_stream = memory;
    return true;
}

void DataObj::Update()
{
    if (m_state != SONVEL_DATA_LOADING)
        return;
    // Only the low 16 bits select the mode; higher flags have no effect here.
    switch (m_loadingFlags & 0xFFFF) {
    case 0:
        if (Probe() && m_params.channels > 0) {
            m_state = SONVEL_DATA_READY;
        } else {
            Log(SONVEL_LOG_WARNING, "Unable to load data source");
            m_state = SONVEL_DATA_FAILED;
        }
        break;
    case 1:
        m_state = LoadIntoMemory() ? SONVEL_DATA_READY : SONVEL_DATA_FAILED;
        break;
    case 2:
        m_state = DecodeIntoMemory() ? SONVEL_DATA_READY : SONVEL_DATA_FAILED;
        break;
    default:
        // Other modes become ready without a probe and keep the parameters given to the
        // constructor.
        m_state = SONVEL_DATA_READY;
        break;
    }
}

}  // namespace sonvel
