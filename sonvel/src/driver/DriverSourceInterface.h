// One voice of an output driver: the driver's side of one emitter. The engine's thread uploads
// PCM blocks and sets gains, pitch and 3D values; the driver's output thread mixes what the voice
// holds. Made and destroyed only through the driver (DriverInterface::CreateDriverSource).
#pragma once

namespace sonvel {

// Voice states as GetState reports them.
enum DriverSourceState {
    SONVEL_VOICE_FAILED = -1,
    SONVEL_VOICE_IDLE = 0,
    SONVEL_VOICE_PLAYING = 1,
    SONVEL_VOICE_PAUSED = 2,
    SONVEL_VOICE_STOPPED = 3
};

class DriverSourceInterface {
public:
    virtual ~DriverSourceInterface() = default;

    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual void Pause() = 0;
    virtual void Reset() = 0;
    virtual int GetState() = 0;
    // Bytes consumed since the last stop or reset.
    virtual int GetByteOffset() = 0;
    virtual void SetByteOffset(int offset) = 0;
    // True when a block can be uploaded now.
    virtual bool NeedData() = 0;
    // Queues a block; the voice keeps only the pointer, so the block must stay alive until the
    // voice has played it (or been reset or stopped).
    virtual void UploadData(void* data, int bytes) = 0;
    virtual void SetGain(float gain) = 0;
    virtual void SetPitch(float pitch) = 0;
    virtual float GetGain() = 0;
    virtual float GetPitch() = 0;
    virtual void Set3DParameter(int id, void* value) = 0;
    virtual void SetDSPParameter(int, void*) {}
    virtual void Update(float) {}
    // True when uploaded blocks may point into a decoder's own memory.
    virtual bool AllowBufferReference() { return false; }
    // Gives back up to `limit` bytes of queued, unplayed data from the newest end.
    virtual void FreeDisposableData(int, int& buffersFreed, int& bytesFreed)
    {
        buffersFreed = 0;
        bytesFreed = 0;
    }
    virtual void PrintDebug() = 0;
    virtual int GetBufferCount() = 0;
    virtual int Init() = 0;
    virtual void Cleanup() = 0;
};

}  // namespace sonvel
