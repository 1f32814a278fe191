/*
 * Keeps the list of voices and sums them into one block of interleaved 16-bit stereo. MixLocked
 * hands the listener values to the voice class, lets each voice add to a shared 32-bit accumulator
 * and clamps the sums. The work and mixing buffers are static, so all drivers in the process share
 * one pair, and they may be released only while nothing mixes.
 */
#include "driver/DriverCallbackInterface.h"

#include <cstdint>
#include <cstring>

#include "core/SonvelAlloc.h"

namespace sonvel {

DriverCallbackInterface::SharedBuffer DriverCallbackInterface::m_sWorkBuffer = {0, nullptr};
DriverCallbackInterface::SharedBuffer DriverCallbackInterface::m_sMixingBuffer = {0, nullptr};

namespace {

// Grows a shared buffer to at least `count` units of `unit` bytes; its capacity becomes 0 when
// that fails.
void* Grow(int& capacity, void*& data, int count, size_t unit)
{
    if (count <= capacity && data)
        return data;
    // The old block goes first, so its contents are lost and callers must fill the buffer anew
    // after each call.
    SonvelFree(data);
    data = AllocArray(static_cast<size_t>(count), unit);
    capacity = data ? count : 0;
    return data;
}

}  // namespace

DriverCallbackInterface::DriverCallbackInterface()
{
    SetDefaultParameter();
}

// A derived driver must have joined its output thread by now, since the mutex and the list
// disappear with this object.
DriverCallbackInterface::~DriverCallbackInterface()
{
    m_mutex.Lock();
    for (DriverCallbackSourceInterface* voice : m_voices)
        Delete(voice);
    m_voices.Clear();
    m_mutex.Unlock();
}

void DriverCallbackInterface::SetDefaultParameter()
{
    m_mutex.Lock();
    m_general.dopplerFactor = 1.0f;
    m_general.speedOfSound = 343.3f;
    m_general.distanceModel = SONVEL_DISTANCE_LINEAR_CLAMPED;
    m_listener = Sonvel3DListener{{0, 0, 0}, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    m_mutex.Unlock();
}

// The id decides what value points to: one float, an int for the distance model, three floats for
// a vector, or six for the orientation, "at" before "up". Unknown ids are ignored. The next mix
// picks the change up.
void DriverCallbackInterface::Set3DParameter(int id, void* value)
{
    if (!value)
        return;
    m_mutex.Lock();
    switch (id) {
    case SONVEL_DRIVER_DOPPLER_FACTOR:
        m_general.dopplerFactor = *static_cast<const float*>(value);
        break;
    case SONVEL_DRIVER_SPEED_OF_SOUND:
        m_general.speedOfSound = *static_cast<const float*>(value);
        break;
    case SONVEL_DRIVER_DISTANCE_MODEL:
        m_general.distanceModel = *static_cast<const int*>(value);
        break;
    case SONVEL_DRIVER_LISTENER_POSITION:
        std::memcpy(m_listener.position, value, sizeof(m_listener.position));
        break;
    case SONVEL_DRIVER_LISTENER_VELOCITY:
        std::memcpy(m_listener.velocity, value, sizeof(m_listener.velocity));
        break;
    case SONVEL_DRIVER_LISTENER_ORIENTATION: {
        const float* at = static_cast<const float*>(value);
        std::memcpy(m_listener.at, at, sizeof(m_listener.at));
        std::memcpy(m_listener.up, at + 3, sizeof(m_listener.up));
        break;
    }
    default:
        break;
    }
    m_mutex.Unlock();
}

DriverCallbackSourceInterface* DriverCallbackInterface::NewVoice(const TrackParams* params,
                                                                 const int* bufferCount,
                                                                 unsigned int id)
{
    return New<DriverCallbackSourceInterface>(params, bufferCount, id);
}

DriverSourceInterface* DriverCallbackInterface::CreateDriverSource(void* trackParams, void* params,
                                                                   int)
{
    DriverCallbackSourceInterface* voice = nullptr;
    m_mutex.Lock();
    if (IsOutputRunning() && trackParams) {
        voice = NewVoice(static_cast<const TrackParams*>(trackParams),
                         static_cast<const int*>(params), m_nextVoiceId);
        // A voice missing from the list would not be mixed or cleaned up by the destructor, so it
        // is deleted here. Ids start at 1 and advance only for listed voices; id 0 would leave a
        // voice without a ring.
        if (voice && !m_voices.PushBack(voice)) {
            Delete(voice);
            voice = nullptr;
        }
        if (voice)
            ++m_nextVoiceId;
    }
    m_mutex.Unlock();
    return voice;
}

void DriverCallbackInterface::DestroyDriverSource(DriverSourceInterface* voice)
{
    if (!voice)
        return;
    // Unlisting and deleting happen under one lock, so no mix can be using the voice or find it
    // afterwards.
    m_mutex.Lock();
    for (size_t i = 0; i < m_voices.Size(); ++i) {
        if (m_voices[i] == voice) {
            m_voices.Erase(i);
            break;
        }
    }
    Delete(static_cast<DriverCallbackSourceInterface*>(voice));
    m_mutex.Unlock();
}

void DriverCallbackInterface::FillBuffer(short* out, int frames)
{
    m_mutex.Lock();
    if (IsOutputRunning())
        MixLocked(out, frames);
    m_mutex.Unlock();
}

void DriverCallbackInterface::MixLocked(void* out, int frames)
{
    if (frames <= 0)
        return;
    DriverCallbackSourceInterface::Set3DParameters(m_listener, m_general);
    int* acc = static_cast<int*>(
        Grow(m_sMixingBuffer.capacity, m_sMixingBuffer.data, frames, 2 * sizeof(int)));
    if (!acc)
        return;
    // Voices add to the accumulator, so it has to start at zero.
    std::memset(acc, 0, static_cast<size_t>(frames) * 2 * sizeof(int));
    for (DriverCallbackSourceInterface* voice : m_voices)
        voice->FillBuffer(acc, frames);
    unsigned char* bytes = static_cast<unsigned char*>(out);
    for (int i = 0; i < 2 * frames; ++i) {
        // Clamping waits until all voices are summed: 30000 + 10000 becomes 32767, while 30000 +
        // 10000 - 20000 stays exactly 20000.
        const int sum = acc[i];
        const int16_t sample =
            static_cast<int16_t>(sum > 32767 ? 32767 : (sum < -32768 ? -32768 : sum));
        std::memcpy(bytes + 2 * i, &sample, sizeof(sample));
    }
}

// The pointer holds until a larger request or a release. Voices can share it because they mix one
// after another.
void* DriverCallbackInterface::GetWorkBuffer(int bytes)
{
    return Grow(m_sWorkBuffer.capacity, m_sWorkBuffer.data, bytes, 1);
}

void DriverCallbackInterface::ReleaseSharedBuffers()
{
    SonvelFree(m_sWorkBuffer.data);
    m_sWorkBuffer = {0, nullptr};
    SonvelFree(m_sMixingBuffer.data);
    m_sMixingBuffer = {0, nullptr};
}

}  // namespace sonvel
