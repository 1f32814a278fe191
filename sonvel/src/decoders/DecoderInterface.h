// A sound format known to the engine, one per data source and shared by all cursors of that
// source. Made by the factory registered under its type id; used on the thread that drives the
// engine.
#pragma once

namespace sonvel {

class DecoderCursorInterface;
class StreamCursorInterface;
struct TrackParams;

// Decoder type ids, under which the engine registers the decoder factories.
enum DecoderType {
    SONVEL_DECODER_RAW = 0,
    SONVEL_DECODER_MSWAV = 1,
    SONVEL_DECODER_STB_VORBIS = 2,
    SONVEL_DECODER_MPC8 = 3,
    SONVEL_DECODER_NATIVE = 4
};

class DecoderInterface {
public:
    virtual ~DecoderInterface() = default;

    virtual void Init() {}
    virtual void Shutdown() {}
    // A cursor decoding `stream` (not owned by the cursor), owned by the caller until it is
    // handed to DestroyCursor; null when it could not be allocated. A cursor whose track
    // parameters report fewer than 1 channel cannot play.
    virtual DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) = 0;
    // Destroys and frees a cursor made by this decoder; null is ignored.
    virtual void DestroyCursor(DecoderCursorInterface* cursor);
    virtual int GetType() = 0;
    // The raw decoder's track parameters; null for every other decoder.
    virtual TrackParams* GetParam() { return nullptr; }
};

// A decoder factory: makes a decoder from its type's argument (see each decoder), or null.
using DecoderFactory = DecoderInterface* (*)(void* argument);

}  // namespace sonvel
