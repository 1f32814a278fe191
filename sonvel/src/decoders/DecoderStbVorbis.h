// Decoder type 2: Ogg Vorbis through stb_vorbis, which is compiled into the engine reading
// through the engine's stream cursors (see the stdio-like functions below): nothing opens a file
// by itself. Each cursor owns its own library decoder. Used on the thread that drives the engine.
#pragma once

#include "decoders/DecoderCursorInterface.h"
#include "decoders/DecoderInterface.h"

namespace sonvel {

// stb_vorbis's decoder (declared inside this namespace where the library is compiled).
struct stb_vorbis;

class DecoderStbVorbis : public DecoderInterface {
public:
    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
    int GetType() override { return SONVEL_DECODER_STB_VORBIS; }
};

class DecoderStbVorbisCursor : public DecoderCursorInterface {
public:
    // Opens the library decoder on the stream; without one the track parameters stay 0 (after
    // a log line).
    DecoderStbVorbisCursor(DecoderStbVorbis* decoder, StreamCursorInterface* stream);
    ~DecoderStbVorbisCursor() override;

    // One library call; a looping cursor rewinds when the call returned nothing or reached the
    // end exactly.
    int Decode(void* dst, int bytes) override;
    bool HasData() override;
    // Only sample 0 can be reached.
    int Seek(unsigned int sample) override;

private:
    stb_vorbis* m_vorbis = nullptr;
    // The block stb_vorbis decodes in (owned).
    void* m_arena = nullptr;
    // Frames since the start or the last rewind.
    int m_decoded = 0;
};

// The argument is ignored. Null when out of memory.
DecoderInterface* DecoderStbVorbisFactory(void* argument);

// The stdio-like functions that stb_vorbis calls on a stream cursor in place of a FILE.
// 0-255, or -1 for a null cursor or the end.
int fgetc(StreamCursorInterface* cursor);
// Whole elements read.
unsigned int fread(void* dst, unsigned int size, unsigned int count, StreamCursorInterface* cursor);
// The cursor's Tell; -1 for a null cursor.
long ftell(StreamCursorInterface* cursor);
// The cursor's Seek (origins as stream cursors define them); 0 whatever it did, -1 for a null
// cursor.
int fseek(StreamCursorInterface* cursor, long offset, int origin);
// Closes nothing (the cursor belongs to the engine): logs an assertion line and returns 0.
int fclose(StreamCursorInterface* cursor);

}  // namespace sonvel
