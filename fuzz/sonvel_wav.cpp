// The WAV decoder on any bytes: parsing, PCM and IMA ADPCM decoding, seeks and loops must stay
// inside the data and end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/SonvelAlloc.h"
#include "decoders/DecoderCursorInterface.h"
#include "decoders/DecoderMSWav.h"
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
    sonvel::DecoderInterface* decoder = sonvel::DecoderMSWavFactory(nullptr);
    sonvel::StreamCursorInterface* first = stream->CreateNewCursor();
    sonvel::StreamCursorInterface* second = stream->CreateNewCursor();
    std::vector<uint8_t> out(4099);
    for (sonvel::StreamCursorInterface* streamCursor : {first, second}) {
        if (!streamCursor)
            continue;
        sonvel::DecoderCursorInterface* cursor = decoder->CreateNewCursor(streamCursor);
        const sonvel::TrackParams params = cursor->GetTrackParams();
        // Requests of odd sizes, a seek into the middle, then a few rounds of looping.
        for (int round = 0; round < 64 && cursor->HasData(); ++round)
            cursor->Decode(out.data(), 1 + (round * 977) % static_cast<int>(out.size()));
        if (params.numSamples > 0)
            cursor->Seek(static_cast<unsigned>(params.numSamples / 2));
        cursor->SetLoop(true);
        for (int round = 0; round < 16; ++round)
            cursor->Decode(out.data(), static_cast<int>(out.size()));
        cursor->Seek(0);
        decoder->DestroyCursor(cursor);
    }
    stream->DestroyCursor(first);
    stream->DestroyCursor(second);
    sonvel::Delete(decoder);
    sonvel::Delete(stream);
    return 0;
}
