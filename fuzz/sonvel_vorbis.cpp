// The Vorbis decoder on any bytes, through the engine's stream cursors into stb_vorbis: opening,
// decoding and rewinding must stay inside the data and end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/SonvelAlloc.h"
#include "decoders/DecoderCursorInterface.h"
#include "decoders/DecoderStbVorbis.h"
#include "platform/AndroidLogSink.h"
#include "streams/StreamMemoryBuffer.h"

namespace {

void quiet(int, const char*, const char*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::setAndroidLogSink(quiet, nullptr);
    sonvel::StreamMemoryBufferParams params = {const_cast<uint8_t*>(data), static_cast<int>(size),
                                               false, false};
    sonvel::StreamInterface* stream = sonvel::StreamMemoryBufferFactory(&params);
    sonvel::DecoderInterface* decoder = sonvel::DecoderStbVorbisFactory(nullptr);
    sonvel::StreamCursorInterface* streamCursor = stream->CreateNewCursor();
    if (streamCursor) {
        sonvel::DecoderCursorInterface* cursor = decoder->CreateNewCursor(streamCursor);
        std::vector<uint8_t> out(8192);
        // Enough for a few seconds of audio; a looping pass follows a rewind.
        for (int round = 0; round < 256 && cursor->HasData(); ++round)
            cursor->Decode(out.data(), static_cast<int>(out.size()));
        cursor->SetLoop(true);
        for (int round = 0; round < 8; ++round)
            cursor->Decode(out.data(), static_cast<int>(out.size()));
        decoder->DestroyCursor(cursor);
    }
    stream->DestroyCursor(streamCursor);
    sonvel::Delete(decoder);
    sonvel::Delete(stream);
    return 0;
}
