// One voice's player of a native music file: runs the segment mixer on its own copy of the
// playlists, applies music-state requests (queued by name, applied at the next Decode), and
// keeps two snapshots of the whole mixer so that the emitter can take back up to a few hundred
// milliseconds of decoded but unplayed audio when the state changes.
//
// Track parameters: the file's channels and sample rate, 16 bits, 0 samples (no fixed length);
// all 0 when the file could not be read or the mixer could not be built. Made by DecoderNative,
// destroyed through it; used on the thread that drives the engine.
#pragma once

#include <cstdint>

#include "core/Array.h"
#include "decoders/DecoderCursorInterface.h"

namespace sonvel {

class DecoderNative;
class NativePlaylistsManager;
class NativeSubDecoderState;
class SonvelNativeSubDecoder;

class DecoderNativeCursor : public DecoderCursorInterface {
public:
    DecoderNativeCursor(DecoderNative* decoder, StreamCursorInterface* stream);
    ~DecoderNativeCursor() override;

    int Decode(void* dst, int bytes) override;
    bool HasData() override;
    void Reset() override;
    int GetRewindLimit() override;
    void Rewind(int bytes) override;
    // Native music cannot be positioned: 0 and nothing changes.
    int Seek(unsigned int sample) override;
    // Looping is the playlists' business: no effect.
    void SetLoop(bool loop) override;

    // Queues the state of that name (byte-wise, case-sensitive); unknown names are ignored.
    void SetInteractiveMusicState(const char* name);

    // Reads the decoder's file from this cursor's stream.
    bool ParseFile();

private:
    void TakeSnapshot();

    DecoderNative* m_native;
    NativePlaylistsManager* m_playlists = nullptr;  // owned
    Array<int32_t> m_stateRequests;                 // oldest first
    SonvelNativeSubDecoder* m_mixer = nullptr;      // owned
    NativeSubDecoderState* m_older = nullptr;       // owned
    NativeSubDecoderState* m_newer = nullptr;       // owned
    int m_decodeCalls = 0;
    int m_bytesSinceOlder = 0;
    int m_bytesSinceNewer = 0;
    int m_snapshotWindow = 0;  // bytes
    // Whether a state request was applied after the newer / the older snapshot was taken:
    // rewinding past it would lose it.
    bool m_requestSinceNewer = false;
    bool m_requestSinceOlder = false;
};

}  // namespace sonvel
