// The software mixing bus of callback-style drivers: the voice list and the mix that sums every
// voice into one block of 16-bit stereo. The engine's thread makes and destroys voices and sets
// the listener; the driver's output thread mixes. The driver mutex guards the voice list, the
// listener values and every mix; it is taken before any voice's mutex.
#pragma once

#include <atomic>

#include "core/Array.h"
#include "core/Mutex.h"
#include "driver/DriverCallbackSourceInterface.h"
#include "driver/DriverInterface.h"

namespace sonvel {

class DriverCallbackInterface : public DriverInterface {
public:
    DriverCallbackInterface();
    // Destroys the voices still listed.
    ~DriverCallbackInterface() override;

    void Set3DParameter(int id, void* value) override;
    DriverSourceInterface* CreateDriverSource(void* trackParams, void* params,
                                              int priority) override;
    void DestroyDriverSource(DriverSourceInterface* voice) override;

    // Mixes `frames` stereo frames into out, under the driver mutex; nothing is written unless
    // the output is running.
    virtual void FillBuffer(short* out, int frames);

    bool IsOutputRunning() const { return m_outputRunning.load(std::memory_order_acquire); }

    // The voices' shared resampling scratch, grown on demand (output thread, under the driver
    // mutex); null when it cannot be allocated.
    static void* GetWorkBuffer(int bytes);
    // Frees the shared scratch and accumulator.
    static void ReleaseSharedBuffers();

protected:
    // Mixes with the driver mutex already held.
    void MixLocked(void* out, int frames);
    void SetDefaultParameter();
    void SetOutputRunning(bool running)
    {
        m_outputRunning.store(running, std::memory_order_release);
    }
    // The voice kind of this driver.
    virtual DriverCallbackSourceInterface* NewVoice(const TrackParams* params,
                                                    const int* bufferCount, unsigned int id);

    Mutex m_mutex;

private:
    std::atomic<bool> m_outputRunning{false};
    unsigned int m_nextVoiceId = 1;
    Array<DriverCallbackSourceInterface*> m_voices;
    Sonvel3DGeneral m_general;
    Sonvel3DListener m_listener;

    struct SharedBuffer {
        int capacity;
        void* data;
    };
    // Bytes of resampling scratch.
    static SharedBuffer m_sWorkBuffer;
    // Stereo frames of 32-bit sums.
    static SharedBuffer m_sMixingBuffer;
};

}  // namespace sonvel
