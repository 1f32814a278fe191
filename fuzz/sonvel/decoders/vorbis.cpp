// The Vorbis decoder on any bytes, through the engine's stream cursors into stb_vorbis: opening,
// decoding and rewinding must stay inside the data and end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "SonvelFuzzSupport.h"
#include "decoders/DecoderCursorInterface.h"
#include "decoders/DecoderStbVorbis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::silenceLog();
    fuzzsupport::DecoderOverBytes input(data, size, sonvel::DecoderStbVorbisFactory);
    sonvel::StreamCursorInterface* streamCursor = input.stream->CreateNewCursor();
    if (streamCursor) {
        sonvel::DecoderCursorInterface* cursor = input.decoder->CreateNewCursor(streamCursor);
        std::vector<uint8_t> out(8192);
        // Enough for a few seconds of audio; a looping pass follows a rewind.
        for (int round = 0; round < 256 && cursor->HasData(); ++round)
            cursor->Decode(out.data(), static_cast<int>(out.size()));
        cursor->SetLoop(true);
        for (int round = 0; round < 8; ++round)
            cursor->Decode(out.data(), static_cast<int>(out.size()));
        input.decoder->DestroyCursor(cursor);
    }
    input.stream->DestroyCursor(streamCursor);
    return 0;
}
