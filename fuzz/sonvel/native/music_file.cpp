// The native music reader and player on any bytes: read the file, then play it for a bounded
// while with state changes and rewinds, as an emitter would.
#include <cstdint>
#include <cstdlib>

#include "decoders/DecoderCursorInterface.h"
#include "native/DecoderNative.h"
#include "native/DecoderNativeCursor.h"
#include "native/SonvelNativeSubDecoder.h"
#include "streams/StreamMemoryBuffer.h"

// Plays the input as native music from a memory stream, in at most 24 decode calls mixed with
// state changes and rewinds. Each call must return between zero and the bytes asked for. Cursors
// go back to their makers before those are deleted, and the decoder goes before the stream it read
// from.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    sonvel::StreamMemoryBufferParams params = {const_cast<uint8_t*>(data), static_cast<int>(size),
                                               true, false};
    sonvel::StreamInterface* stream = sonvel::StreamMemoryBufferFactory(&params);
    sonvel::StreamCursorInterface* input = stream ? stream->CreateNewCursor() : nullptr;
    sonvel::DecoderInterface* decoder = sonvel::DecoderNativeFactory(nullptr);
    if (input && decoder) {
        auto* music = static_cast<sonvel::DecoderNativeCursor*>(decoder->CreateNewCursor(input));
        if (music && music->GetTrackParams().channels > 0) {
            static int16_t buffer[8 * 1024];
            static const char* const names[] = {"a", "b", "c", "action", "ambient"};
            const int frameBytes = 2 * music->GetTrackParams().channels;
            for (int call = 0; call < 24 && music->HasData(); ++call) {
                // Calls 1, 4, 7, 10 and 13 pick b, ambient, c, a and action, so the step of three
                // reaches all five names.
                if (call % 3 == 1)
                    music->SetInteractiveMusicState(names[call % 5]);
                // The target is half the limit, cut to whole frames: with 4-byte frames, a limit
                // of 1002 gives 250, then 125 frames, so byte 500.
                if (call % 5 == 4)
                    music->Rewind(music->GetRewindLimit() / frameBytes / 2 * frameBytes);
                // Odd request sizes put hand-overs anywhere inside a buffer.
                const int frames = 1 + (call * 397) % (sizeof buffer / 2 / 8);
                // At most 1024 frames are asked for, which with eight channels is exactly the
                // buffer's 16384 bytes.
                const int got = music->Decode(buffer, frames * frameBytes);
                if (got < 0 || got > frames * frameBytes)
                    std::abort();
            }
        }
        decoder->DestroyCursor(music);
    }
    sonvel::Delete(decoder);
    if (stream) {
        stream->DestroyCursor(input);
        sonvel::Delete(stream);
    }
    sonvel::SonvelNativeSubDecoder::Clean();
    return 0;
}
