// The WAV decoder on any bytes: parsing, PCM and IMA ADPCM decoding, seeks and loops must stay
// inside the data and end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "SonvelFuzzSupport.h"
#include "decoders/DecoderCursorInterface.h"
#include "decoders/DecoderMSWav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::silenceLog();
    fuzzsupport::DecoderOverBytes input(data, size, sonvel::DecoderMSWavFactory);
    sonvel::StreamCursorInterface* first = input.stream->CreateNewCursor();
    sonvel::StreamCursorInterface* second = input.stream->CreateNewCursor();
    std::vector<uint8_t> out(4099);
    for (sonvel::StreamCursorInterface* streamCursor : {first, second}) {
        if (!streamCursor)
            continue;
        sonvel::DecoderCursorInterface* cursor = input.decoder->CreateNewCursor(streamCursor);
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
        input.decoder->DestroyCursor(cursor);
    }
    input.stream->DestroyCursor(first);
    input.stream->DestroyCursor(second);
    return 0;
}
