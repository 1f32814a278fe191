/*
 * Reads the chunk structure of a WAVE file and plays it through a sub-decoder picked by format
 * tag. A new cursor asks the decoder for the header, and GetHeader runs ParseFile if no parse has
 * succeeded yet. ParseFile gathers fields and the list of data chunks and rejects damaged ones;
 * whether the format can be played is decided afterwards in the cursor's constructor. From then on
 * the cursor forwards its calls to the sub-decoder, which stays null if the constructor gave up.
 */
#include "decoders/DecoderMSWav.h"

#include <cstring>

#include "core/LittleEndian.h"
#include "core/SonvelAlloc.h"
#include "core/SonvelLog.h"
#include "decoders/SonvelMSWavSubDecoder.h"
#include "streams/StreamCursorInterface.h"
#include "streams/StreamCursorSize.h"

// RIFF WAVE layout as read here: chunks of a 4-character id, a 32-bit little-endian size and a
// body, each starting on an even offset (an odd body is followed by a pad byte). The file begins
// with "RIFF" (size, then the form type "WAVE"), whose body is the other chunks: "fmt " (format
// tag, channels, sample rate, byte rate, block align, bits per sample; longer bodies carry
// extensions that are skipped), "fact" (the frame count, needed by IMA ADPCM), one or more
// "data" chunks, and others that are skipped.

namespace sonvel {
namespace {

constexpr uint16_t kFormatPCM = 0x0001;
constexpr uint16_t kFormatIMAADPCM = 0x0011;

bool isId(const char* id, const char* expected)
{
    return std::memcmp(id, expected, 4) == 0;
}

// Skips `size` bytes of a chunk body; false when the stream cannot go that far.
bool skip(StreamCursorInterface* stream, uint32_t size)
{
    if (size == 0)
        return true;
    // Seek takes a signed offset from the current position, so a size above 0x7FFFFFFF would turn
    // negative and move backwards.
    return size <= 0x7FFFFFFF && stream->Seek(static_cast<int>(size), 1) == 0;
}

// True when the format can be decoded; otherwise logs why.
bool formatDecodable(const WaveChunk& header)
{
    constexpr const char* kWhere = "DecoderMSWavCursor";
    if (header.channels == 0)
        return LogFailure(kWhere, "0 channels");
    if (!header.dataChunks)
        return LogFailure(kWhere, "no data chunk");
    if (header.formatTag == kFormatPCM) {
        if (header.bitsPerSample == 0)
            return LogFailure(kWhere, "0 bits per sample");
        // Bits are rounded up to whole bytes: 16-bit stereo needs a block align of at least 2 x 2
        // = 4, and 12-bit stereo needs 4 as well.
        if (header.blockAlign < header.channels * ((header.bitsPerSample + 7) / 8))
            return LogFailure(kWhere, "block align too small for the channels");
        return true;
    }
    if (header.channels > AdpcmDecoder::kMaxChannels)
        return LogFailure(kWhere, "more than 8 IMA ADPCM channels");
    // A block must hold a 4-byte header per channel; from that size on, SamplesPerBlock yields at
    // least 1.
    if (header.blockAlign < 4 * header.channels)
        return LogFailure(kWhere, "block align too small for the channels");
    if (!isId(header.factId, "fact"))
        return LogFailure(kWhere, "IMA ADPCM without a fact chunk");
    return true;
}

}  // namespace

DecoderMSWav::~DecoderMSWav()
{
    FreeDataChunks();
}

void DecoderMSWav::FreeDataChunks()
{
    WaveDataChunkNode* node = m_header.dataChunks;
    while (node) {
        WaveDataChunkNode* next = node->next;
        SonvelFree(node);
        node = next;
    }
    m_header.dataChunks = nullptr;
}

DecoderCursorInterface* DecoderMSWav::CreateNewCursor(StreamCursorInterface* stream)
{
    return New<DecoderMSWavCursor>(this, stream);
}

const WaveChunk* DecoderMSWav::GetHeader(StreamCursorInterface* stream)
{
    // The flag is cleared on success alone, so after a failed parse the next cursor tries again
    // with its own stream.
    if (m_needsParsing) {
        if (!ParseFile(stream))
            return nullptr;
        m_needsParsing = false;
    }
    return &m_header;
}

bool DecoderMSWav::ParseFile(StreamCursorInterface* stream)
{
    // A retry starts from an empty header, and the old nodes must be freed before the assignment
    // drops the pointer to them.
    FreeDataChunks();
    m_header = WaveChunk();
    if (!stream)
        return false;
    // The caller's read position is remembered, since the walk moves the stream, and is put back
    // on success and on damage alike.
    const int remembered = stream->Tell();
    const int fileSize = StreamCursorSize(stream);
    stream->Seek(0, 0);

    const char* damage = nullptr;
    int damageAt = 0;
    // Points at the link to fill next, so nodes are appended in file order without a special case
    // for the first.
    WaveDataChunkNode** tail = &m_header.dataChunks;
    bool seenRiff = false;
    while (!damage && !stream->EndOfStream()) {
        int position = stream->Tell();
        if (position < 0)
            break;
        // A chunk at 36 with a 3-byte body ends at 47, so the next one starts at 48. position is
        // advanced along with the stream because nodes and damage reports use it.
        if (position & 1) {
            if (stream->Seek(1, 1) != 0)
                break;
            ++position;
        }
        unsigned char chunk[8];
        if (stream->Read(chunk, 8) < 8)
            break;
        const char* id = reinterpret_cast<const char*>(chunk);
        const uint32_t size = ReadU32LE(chunk + 4);
        unsigned char body[16];
        bool walkOn = true;
        if (isId(id, "RIFF")) {
            std::memcpy(m_header.riffId, id, 4);
            m_header.riffSize = size;
            // Only the form type is read, not the whole body skipped, so the walk continues with
            // the chunks inside RIFF.
            if (stream->Read(body, 4) < 4)
                break;
            std::memcpy(m_header.formType, body, 4);
            seenRiff = true;
        } else if (isId(id, "fmt ")) {
            std::memcpy(m_header.fmtId, id, 4);
            m_header.fmtSize = size;
            if (size < 16 || stream->Read(body, 16) < 16) {
                damage = "fmt chunk shorter than 16 bytes";
                damageAt = position;
                break;
            }
            m_header.formatTag = ReadU16LE(body);
            m_header.channels = ReadU16LE(body + 2);
            m_header.sampleRate = ReadU32LE(body + 4);
            m_header.byteRate = ReadU32LE(body + 8);
            m_header.blockAlign = ReadU16LE(body + 12);
            m_header.bitsPerSample = ReadU16LE(body + 14);
            // The 16 bytes just read are taken off: an 18-byte body leaves 2 to skip.
            walkOn = skip(stream, size - 16);
        } else if (isId(id, "fact")) {
            std::memcpy(m_header.factId, id, 4);
            m_header.factSize = size;
            if (size < 4 || stream->Read(body, 4) < 4) {
                damage = "fact chunk shorter than 4 bytes";
                damageAt = position;
                break;
            }
            m_header.factSampleCount = ReadU32LE(body);
            // A longer fact body is skipped too, so that the next chunk is found.
            walkOn = skip(stream, size - 4);
        } else if (isId(id, "data")) {
            std::memcpy(m_header.dataId, id, 4);
            m_header.dataSize = size;
            // The sum is done in 64 bits so that a huge size cannot wrap around and pass. A chunk
            // at 36 with size 1000 needs a file of at least 1044 bytes.
            if (static_cast<long long>(position) + 8 + size > fileSize) {
                damage = "data chunk larger than the file";
                damageAt = position;
                break;
            }
            WaveDataChunkNode* node =
                static_cast<WaveDataChunkNode*>(SonvelAlloc(sizeof(WaveDataChunkNode)));
            if (!node) {
                damage = "no memory for the data chunk list";
                damageAt = position;
                break;
            }
            *node = {position, size, nullptr};
            *tail = node;
            // The node holds the offset of the chunk's 8-byte header; its audio begins 8 bytes
            // later.
            tail = &node->next;
            walkOn = skip(stream, size);
        } else {
            walkOn = skip(stream, size);
        }
        // A file that does not open with RIFF stops after its first chunk. Ending here is not
        // damage: the fields read so far are kept and the cursor's constructor judges them.
        if (!seenRiff || !walkOn)
            break;
    }
    stream->Seek(remembered < 0 ? 0 : remembered, 0);
    if (damage) {
        // Chunks listed before the damage are released too, so no partial list remains.
        FreeDataChunks();
        return LogFailure("DecoderMSWav::ParseFile", "%s at byte %d", damage, damageAt);
    }
    return true;
}

DecoderMSWavCursor::DecoderMSWavCursor(DecoderMSWav* decoder, StreamCursorInterface* stream)
    : DecoderCursorInterface(decoder, stream)
{
    const WaveChunk* header = decoder->GetHeader(stream);
    if (!header)
        return;
    // ParseFile accepts streams that are not WAVE at all, so both ids are checked before the
    // format tag is used.
    const bool wave = isId(header->riffId, "RIFF") && isId(header->formType, "WAVE");
    if (!wave || (header->formatTag != kFormatPCM && header->formatTag != kFormatIMAADPCM)) {
        SONVEL_ASSERT_FAILED("Could not initialize MSWav subdecoder\n");
        return;
    }
    if (!formatDecodable(*header))
        return;
    if (header->formatTag == kFormatPCM)
        m_subDecoder = New<SonvelMSWavSubDecoderPCM>(stream, *header);
    else
        m_subDecoder = New<SonvelMSWavSubDecoderIMAADPCM>(stream, *header);
    if (!m_subDecoder)
        return;
    // A sub-decoder without channels could not set itself up; dropping it leaves the track
    // parameters at 0.
    if (m_subDecoder->GetChannels() < 1) {
        Delete(m_subDecoder);
        m_subDecoder = nullptr;
        return;
    }
    m_trackParams.channels = m_subDecoder->GetChannels();
    m_trackParams.sampleRate = m_subDecoder->GetSampleRate();
    m_trackParams.bitsPerSample = m_subDecoder->GetBitsPerSample();
    m_trackParams.numSamples = m_subDecoder->GetTotalFrames();
}

DecoderMSWavCursor::~DecoderMSWavCursor()
{
    Delete(m_subDecoder);
}

int DecoderMSWavCursor::Decode(void* dst, int bytes)
{
    if (!m_subDecoder) {
        SONVEL_ASSERT_FAILED("Not MSWav subdecoder, cannot decode\n\n");
        return 0;
    }
    return m_subDecoder->Decode(dst, bytes);
}

bool DecoderMSWavCursor::HasData()
{
    // Unlike Decode and Seek, this answers false without logging when there is no sub-decoder.
    return m_subDecoder && m_subDecoder->HasData();
}

int DecoderMSWavCursor::Seek(unsigned int sample)
{
    if (!m_subDecoder) {
        SONVEL_ASSERT_FAILED("Not MSWav subdecoder, cannot Seek\n\n");
        return -1;
    }
    return m_subDecoder->Seek(sample);
}

void DecoderMSWavCursor::SetLoop(bool loop)
{
    // The base flag is set first, so it holds the request even without a sub-decoder.
    m_loop = loop;
    if (!m_subDecoder) {
        SONVEL_ASSERT_FAILED("Not MSWav subdecoder, cannot SetLoop\n\n");
        return;
    }
    m_subDecoder->SetLoop(loop);
}

DecoderInterface* DecoderMSWavFactory(void*)
{
    return New<DecoderMSWav>();
}

}  // namespace sonvel
