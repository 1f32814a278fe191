// A data source: one sound as stored, a stream plus the decoder that reads it, shared by every
// emitter that plays it. Owns both. Made, updated and destroyed by the engine on its thread.
#pragma once

#include <cstdint>

#include "core/Array.h"
#include "decoders/TrackParams.h"
#include "engine/Handle.h"

namespace sonvel {

class DecoderInterface;
class StreamInterface;

enum DataObjState {
    SONVEL_DATA_FAILED = -1,
    SONVEL_DATA_READY = 0,
    SONVEL_DATA_LOADING = 3,
    SONVEL_DATA_DYING = 4
};

class DataObj : public Handlable {
public:
    DataObj(int64_t id, unsigned int slot, int group, const TrackParams& params,
            StreamInterface* stream, DecoderInterface* decoder, int state, int loadingFlags);
    // Destroys the decoder and the stream.
    ~DataObj() override;

    // Unreferenced and without emitters, released, or failed.
    bool ShouldDie() const;
    // Runs the asynchronous loading step (only in the loading state).
    void Update();

    void RegisterEmitter(int64_t id) { m_emitters.PushBack(id); }
    void UnregisterEmitter(int64_t id);

    int m_group;
    int m_priorityBankId = 0;
    int m_uid = -1;
    TrackParams m_params;
    StreamInterface* m_stream;
    DecoderInterface* m_decoder;
    // Ids of the emitters made on this source, oldest first.
    Array<int64_t> m_emitters;
    int m_userData = -1;
    bool m_queued = false;
    bool m_dying = false;
    int m_state;
    int m_loadingFlags;

private:
    // Reads the whole stream into a memory stream that replaces it.
    bool LoadIntoMemory();
    // Decodes the whole sound into a memory stream read by a raw decoder, replacing both.
    bool DecodeIntoMemory();
    // The track parameters a fresh cursor reports; false when a cursor cannot be made.
    bool Probe();
};

// Reads a whole stream from its start into a block of the engine's hooks; the bytes read, or -1
// (nothing kept) when the stream is empty or cannot be read.
int ReadWholeStream(StreamInterface* stream, unsigned char*& bytes, bool failOnShortRead);
// Decodes a whole sound from its start: size = frames x frame bytes; the bytes decoded (at
// least 1), or -1 (nothing kept).
int DecodeWholeSound(StreamInterface* stream, DecoderInterface* decoder, const TrackParams& params,
                     unsigned char*& bytes);

}  // namespace sonvel
