/*
 * Plays one voice: the engine queues blocks of PCM in a ring of records, and the mixer adds them,
 * with gain, pan and pitch applied, to a 32-bit stereo accumulator. UploadData fills the record at
 * m_writeIndex and the mix frees records at m_readIndex; each record's free flag hands it from one
 * thread to the other. FillBuffer folds rate, pitch and Doppler into one step and picks MixDirect
 * or MixInterpolated. Both take their gains from PlanRamp and GainCurve. Gains, pitches and steps
 * are Q14 numbers, where 16384 stands for 1.0.
 */
#include "driver/DriverCallbackSourceInterface.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/SonvelLog.h"
#include "driver/DriverCallbackInterface.h"

namespace sonvel {

int DriverCallbackSourceInterface::s_driverSampleRate = 44100;
// INT_MAX stands for "not set". SetPitch then applies a new pitch within one mix instead of
// spreading it.
int DriverCallbackSourceInterface::s_driverCallbackPeriod = INT_MAX;
Sonvel3DListener DriverCallbackSourceInterface::s_listener = {};
int DriverCallbackSourceInterface::s_distanceModel = SONVEL_DISTANCE_INVERSE_CLAMPED;
float DriverCallbackSourceInterface::s_dopplerFactor = 1.0f;
float DriverCallbackSourceInterface::s_alteredSpeedOfSound = 343.3f;

namespace {

// Copied byte by byte because uploaded data need not be aligned for 16-bit reads.
inline int Sample16(const unsigned char* p)
{
    int16_t value;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

// Multiplies two Q14 values in 64 bits: 8192 * 8192 (0.5 * 0.5) gives 4096, which is 0.25.
inline int Q14Product(int64_t a, int64_t b)
{
    return static_cast<int>((a * b) >> 14);
}

}  // namespace

// Null params give a default TrackParams and a null count gives three records. The gain ramp is 3
// ms long at the voice's own rate, so 44,100 Hz gives 132 frames. A 16-bit stereo frame takes 2 *
// 16 / 8 = 4 bytes.
DriverCallbackSourceInterface::DriverCallbackSourceInterface(const TrackParams* params,
                                                             const int* bufferCount,
                                                             unsigned int voiceId)
    : m_params(params ? *params : TrackParams()),
      m_rampLength(static_cast<int>(m_params.sampleRate * 0.003)),
      m_bufferCount(bufferCount ? *bufferCount : 3), m_voiceId(voiceId),
      m_frameSize(m_params.channels * m_params.bitsPerSample / 8)
{
    if (m_bufferCount < 0)
        m_bufferCount = 0;
    Init();
}

DriverCallbackSourceInterface::~DriverCallbackSourceInterface()
{
    Cleanup();
}

int DriverCallbackSourceInterface::Init()
{
    m_mutex.Lock();
    m_gain = 16384;
    m_targetPitch = m_currentPitch = 16384;
    m_pitchStep = 0;
    const int outputRate = s_driverSampleRate > 0 ? s_driverSampleRate : 44100;
    // Input frames per output frame. With a 44,100 Hz output, a 22,050 Hz voice gets 8192 and a
    // 44,100 Hz voice gets 16384, the one value that allows MixDirect at normal pitch.
    m_baseStep = static_cast<int>(static_cast<int64_t>(m_params.sampleRate) * 16384 / outputRate);
    m_currentStep = m_baseStep;
    m_3d = Voice3D();
    m_dopplerPitch = 16384;
    m_writeIndex = 0;
    m_readIndex.store(0, std::memory_order_relaxed);
    m_byteOffset.store(0, std::memory_order_relaxed);
    if (m_voiceId != 0) {
        m_ring.Clear();
        Record fresh;
        if (m_frameSize > 0) {
            // Bytes in 100 ms, cut down to whole frames: 11,025 Hz mono 16-bit gives 2205, less
            // the odd byte 2204. UploadData replaces this size with the real one.
            const int64_t tenth =
                static_cast<int64_t>(m_params.sampleRate) * m_frameSize * 100 / 1000;
            fresh.size = static_cast<int>(tenth - tenth % m_frameSize);
        }
        if (!m_ring.Resize(static_cast<size_t>(m_bufferCount), fresh)) {
            Log(SONVEL_LOG_INFO,
                "Could not allocate all buffer for source % d : %d allocated on %d\n", m_voiceId, 0,
                m_bufferCount);
        }
        // Read back from the ring, because the loops below index up to m_bufferCount records. With
        // none, the voice is failed for good.
        m_bufferCount = m_ring.Count();
        if (m_bufferCount == 0)
            m_state.store(SONVEL_VOICE_FAILED, std::memory_order_release);
    }
    m_mutex.Unlock();
    return m_bufferCount;
}

void DriverCallbackSourceInterface::Cleanup()
{
    m_mutex.Lock();
    m_ring.Clear();
    m_mutex.Unlock();
}

// Only the pointer is dropped; the memory stays with whoever uploaded it. The flag is stored last,
// with release order, so an uploader that sees the record free also sees its fields cleared.
void DriverCallbackSourceInterface::FreeRecord(Record& record)
{
    record.data = nullptr;
    record.fraction = 0;
    record.consumedFrames = 0;
    record.free.store(true, std::memory_order_release);
}

// Runs with the voice mutex held. Both indices return to 0 together, so the next upload lands
// where the mixer will look first.
void DriverCallbackSourceInterface::ClearRing()
{
    for (Record& record : m_ring)
        FreeRecord(record);
    m_writeIndex = 0;
    m_readIndex.store(0, std::memory_order_relaxed);
    m_byteOffset.store(0, std::memory_order_relaxed);
}

void DriverCallbackSourceInterface::Play()
{
    m_mutex.Lock();
    if (m_state.load(std::memory_order_relaxed) != SONVEL_VOICE_FAILED)
        m_state.store(SONVEL_VOICE_PLAYING, std::memory_order_release);
    m_mutex.Unlock();
}

void DriverCallbackSourceInterface::Pause()
{
    m_mutex.Lock();
    if (m_state.load(std::memory_order_relaxed) == SONVEL_VOICE_PLAYING) {
        m_state.store(SONVEL_VOICE_PAUSED, std::memory_order_release);
        // The gain ramp starts from silence when the voice plays again. The queue and the read
        // position are kept.
        m_endGain[0] = m_endGain[1] = 0;
    }
    m_mutex.Unlock();
}

void DriverCallbackSourceInterface::Stop()
{
    m_mutex.Lock();
    if (m_state.load(std::memory_order_relaxed) != SONVEL_VOICE_FAILED) {
        m_state.store(SONVEL_VOICE_STOPPED, std::memory_order_release);
        ClearRing();
        m_endGain[0] = m_endGain[1] = 0;
    }
    m_mutex.Unlock();
}

void DriverCallbackSourceInterface::Reset()
{
    m_mutex.Lock();
    // This also revives a voice that failed for lack of a work buffer. A voice without a ring
    // stays failed, because nothing here could be queued.
    if (!m_ring.Empty()) {
        m_state.store(SONVEL_VOICE_IDLE, std::memory_order_release);
        ClearRing();
    }
    m_mutex.Unlock();
}

int DriverCallbackSourceInterface::GetState()
{
    // Under the mutex, so that a mix is seen whole: the mixer frees a finished record before it
    // moves the read index on, and between the two a queued voice would look played dry.
    m_mutex.Lock();
    // A playing voice whose next record is free has run dry and is reported as stopped. m_state
    // itself stays at playing, so a later upload sounds without another Play.
    int state = m_state.load(std::memory_order_relaxed);
    if (state == SONVEL_VOICE_PLAYING && !m_ring.Empty() &&
        m_ring[static_cast<size_t>(m_readIndex.load(std::memory_order_relaxed))].free.load(
            std::memory_order_acquire))
        state = SONVEL_VOICE_STOPPED;
    m_mutex.Unlock();
    return state;
}

// Changes only the reported position. The mixes add the bytes they consume to it, and the ring is
// not touched.
void DriverCallbackSourceInterface::SetByteOffset(int offset)
{
    m_byteOffset.store(offset, std::memory_order_relaxed);
}

// Takes no lock, since m_writeIndex is a plain field. It must therefore be called from the thread
// that also uploads, stops, resets and trims, as those calls move the index.
bool DriverCallbackSourceInterface::NeedData()
{
    if (m_state.load(std::memory_order_acquire) == SONVEL_VOICE_FAILED || m_ring.Empty())
        return false;
    return m_ring[static_cast<size_t>(m_writeIndex)].free.load(std::memory_order_acquire);
}

void DriverCallbackSourceInterface::UploadData(void* data, int bytes)
{
    if (m_state.load(std::memory_order_acquire) == SONVEL_VOICE_FAILED || bytes <= 0 ||
        m_ring.Empty())
        return;
    Record& record = m_ring[static_cast<size_t>(m_writeIndex)];
    if (!record.free.load(std::memory_order_acquire)) {
        Log(SONVEL_LOG_INFO, "Trying to upload to source %d, but no buffer free\n", m_voiceId);
        return;
    }
    // The data is not copied, so it must stay valid and unchanged until the record is free again.
    record.data = static_cast<const unsigned char*>(data);
    record.size = bytes;
    record.fraction = 0;
    record.consumedFrames = 0;
    // Stored last, with release order: once the mixer sees the record as taken, its pointer and
    // size are in place.
    record.free.store(false, std::memory_order_release);
    m_writeIndex = Next(m_writeIndex);
}

void DriverCallbackSourceInterface::SetGain(float gain)
{
    int value;
    if (gain > 1)
        value = 16384;
    else if (!(gain >= 0))
        value = 0;  // below 0, or not a number
    else
        value = static_cast<int>(gain * 16384);
    // The mix does not jump to the new value; PlanRamp slides to it from the gains the last mix
    // ended with.
    m_mutex.Lock();
    m_gain = value;
    m_mutex.Unlock();
}

void DriverCallbackSourceInterface::SetPitch(float pitch)
{
    int target;
    if (pitch > 2)
        target = 32768;
    else if (!(pitch > 0))
        target = 1;  // at most 0, or not a number: the smallest pitch
    else
        target = static_cast<int>(pitch * 16384);
    m_mutex.Lock();
    m_targetPitch = target;
    // A voice that is not playing has nothing to glide from, so the pitch is set at once.
    if (m_state.load(std::memory_order_relaxed) != SONVEL_VOICE_PLAYING) {
        m_currentPitch = target;
    } else {
        // The share of the gap to close per mix, so that the glide lasts about one engine update.
        // With a callback period of 380 and an average update of 760, k is 8192; a gap of 4096
        // then gives steps of 2048 and takes two mixes.
        int64_t k = 16384;
        if (s_driverCallbackPeriod < m_averageUpdatePeriod && m_averageUpdatePeriod > 0)
            k = static_cast<int64_t>(s_driverCallbackPeriod) * 16384 / m_averageUpdatePeriod;
        m_pitchStep = static_cast<int>((k * (target - m_currentPitch)) >> 14);
    }
    m_mutex.Unlock();
}

void DriverCallbackSourceInterface::Update(float dt)
{
    if (!(dt > 0))
        dt = 0;
    if (dt > 1000)
        dt = 1000;
    m_mutex.Lock();
    // A running average of the update interval in Q14 seconds, moving an eighth of the way each
    // time: from 0, an update of 0.5 s (8192) brings it to 1024. The limit of 1000 s keeps the
    // conversion within an int.
    m_averageUpdatePeriod += (static_cast<int>(dt * 16384) - m_averageUpdatePeriod) >> 3;
    m_mutex.Unlock();
}

void DriverCallbackSourceInterface::Set3DParameter(int id, void* value)
{
    if (!value)
        return;
    // Read before the id is looked at, so value must point to at least one float's worth of memory
    // whatever the id. The vector ids read their whole array.
    const float f = *static_cast<const float*>(value);
    m_mutex.Lock();
    switch (id) {
    case SONVEL_VOICE_RELATIVE:
        m_3d.relative = *static_cast<const int*>(value);
        break;
    case SONVEL_VOICE_MAX_DISTANCE:
        m_3d.maxDistance = f;
        break;
    case SONVEL_VOICE_REFERENCE_DISTANCE:
        m_3d.referenceDistance = f;
        break;
    case SONVEL_VOICE_ROLLOFF:
        m_3d.rolloff = f;
        break;
    case SONVEL_VOICE_CONE_INNER:
        m_3d.coneInner = f;
        break;
    case SONVEL_VOICE_CONE_OUTER:
        m_3d.coneOuter = f;
        break;
    case SONVEL_VOICE_CONE_OUTER_GAIN:
        m_3d.coneOuterGain = f;
        break;
    case SONVEL_VOICE_POSITION:
        std::memcpy(m_3d.position, value, sizeof(m_3d.position));
        break;
    case SONVEL_VOICE_VELOCITY:
        std::memcpy(m_3d.velocity, value, sizeof(m_3d.velocity));
        break;
    case SONVEL_VOICE_DIRECTION:
        std::memcpy(m_3d.direction, value, sizeof(m_3d.direction));
        break;
    default:
        break;
    }
    m_mutex.Unlock();
}

// These are static and have no lock of their own. MixLocked sets them under the driver mutex
// before the voices mix, so a whole block uses one listener.
void DriverCallbackSourceInterface::Set3DParameters(const Sonvel3DListener& listener,
                                                    const Sonvel3DGeneral& general)
{
    s_listener = listener;
    s_distanceModel = general.distanceModel;
    s_dopplerFactor = general.dopplerFactor;
    // A Doppler factor of 2 halves the speed of sound, 343.3 to 171.65. A factor of 0 or less
    // would break the division and leaves the speed as it is.
    s_alteredSpeedOfSound = general.dopplerFactor > 0 ? general.speedOfSound / general.dopplerFactor
                                                      : general.speedOfSound;
}

void DriverCallbackSourceInterface::SetDriverCallbackPeriod(float seconds)
{
    const float q14 = seconds * 16384;
    // 2^31: INT_MAX itself has no float, and every float below this one converts.
    constexpr float kPastInt = 2147483648.0f;
    s_driverCallbackPeriod = !(q14 >= 0) ? 0 : (q14 >= kPastInt ? INT_MAX : static_cast<int>(q14));
}

// Only mono voices are placed in space; others get the plain gain on both sides. For mono the
// factors multiply: gain 16384, distance 8192 and cone 16384 give 8192, and a left pan of 12288
// makes that 6144.
void DriverCallbackSourceInterface::GainTargets(int target[2])
{
    if (m_params.channels != 1) {
        target[0] = target[1] = m_gain;
        return;
    }
    const int distance = m_3d.DistanceGain(s_listener, s_distanceModel);
    const int cone = m_3d.ConeGain(s_listener);
    int left, right;
    m_3d.Pan(s_listener, left, right);
    const int t = Q14Product(cone, Q14Product(m_gain, distance));
    target[0] = Q14Product(t, left);
    target[1] = Q14Product(t, right);
}

// Lays out the gains of one block: a ramp-in from the gains the last mix left, and a fade-out when
// the queue ends inside the block. fadeFrames is the number of frames that carry data.
DriverCallbackSourceInterface::Ramp
DriverCallbackSourceInterface::PlanRamp(int frames, int mixed, int fadeFrames, bool ending)
{
    Ramp ramp;
    GainTargets(ramp.target);
    const int r = m_rampLength;
    // The fade covers the last r frames of data. With r = 132 and 500 frames of data it starts at
    // 368; with only 100 frames it starts at 0 and is 100 long.
    if (ending) {
        ramp.fadeStart = fadeFrames - r;
        ramp.fadeLength = r;
        if (ramp.fadeStart < 0) {
            ramp.fadeStart = 0;
            ramp.fadeLength = fadeFrames;
        }
    } else {
        // Past the end of the block, so no frame reaches the fade.
        ramp.fadeStart = frames + 1;
        ramp.fadeLength = 0;
    }
    (void)mixed;
    // The ramp-in must end before the fade begins and within the block, so the two never overlap.
    // A fade from frame 0 leaves no ramp-in.
    int h = ramp.fadeStart < r ? ramp.fadeStart : r;
    if (frames < h)
        h = frames;
    // The first mix of a voice starts at its full target gain, which keeps the attack of the
    // sound.
    if (!m_gainRampStarted) {
        m_gainRampStarted = true;
        ramp.start[0] = ramp.target[0];
        ramp.start[1] = ramp.target[1];
        h = 0;
    } else {
        ramp.start[0] = m_endGain[0];
        ramp.start[1] = m_endGain[1];
    }
    ramp.rampIn = h > 0 ? h : 0;
    return ramp;
}

namespace {

// Per-frame gains of one mix: a ramp-in from the last mix's gains, a constant stretch, and a
// fade-out to silence where the data ends.
class GainCurve {
public:
    GainCurve(const int start[2], const int target[2], int rampIn, int fadeStart, int fadeLength)
        : m_rampIn(rampIn), m_fadeStart(fadeStart), m_fadeLength(fadeLength)
    {
        for (int c = 0; c < 2; ++c) {
            m_start[c] = start[c];
            // Whole steps, rounded toward zero: from 0 to 16384 over 132 frames the step is 124,
            // so frame 131 has 16244 and frame 132 takes the exact target. Without a ramp-in the
            // whole block keeps the start gains.
            m_delta[c] = rampIn > 0 ? (target[c] - start[c]) / rampIn : 0;
            m_constant[c] = rampIn > 0 ? target[c] : start[c];
        }
        for (int c = 0; c < 2; ++c) {
            const int atFade =
                fadeStart < rampIn ? m_start[c] + m_delta[c] * fadeStart : m_constant[c];
            m_atFade[c] = atFade;
            // Rounded down as well, so a fade from 16384 over 132 frames has dropped to 140 on its
            // last frame.
            m_fadeStep[c] = fadeLength > 0 ? std::abs(atFade / fadeLength) : 0;
        }
    }

    int At(int c, int i) const
    {
        if (i < m_rampIn)
            return m_start[c] + m_delta[c] * i;
        if (m_fadeLength <= 0 || i < m_fadeStart)
            return m_constant[c];
        const int gain = m_atFade[c] - m_fadeStep[c] * (i - m_fadeStart);
        // Frames past the end of the fade would go below zero and turn the signal over, so the
        // gain stops at 0.
        return gain > 0 ? gain : 0;
    }
    // The frames [i, end) that share the constant gains.
    int ConstantEnd(int i, int end) const
    {
        // Returning i itself means that frame i lies in a ramp or fade and needs a gain of its
        // own.
        if (i < m_rampIn)
            return i;
        if (m_fadeLength > 0) {
            if (i >= m_fadeStart)
                return i;
            return end < m_fadeStart ? end : m_fadeStart;
        }
        return end;
    }
    const int* Constant() const { return m_constant; }

private:
    int m_start[2];
    int m_delta[2];
    int m_constant[2];
    int m_atFade[2] = {0, 0};
    int m_fadeStep[2] = {0, 0};
    int m_rampIn;
    int m_fadeStart;
    int m_fadeLength;
};

// Adds `count` frames into acc, frame `first` of the mix being acc's first frame; `frame(k, l, r)`
// reads input frame k of the stretch (mono sources give l == r).
template <typename Frame>
void AddFrames(int* __restrict acc, int first, int count, const GainCurve& curve, Frame frame)
{
    int i = 0;
    while (i < count) {
        // The curve counts frames from the start of the mix, acc from the start of this stretch;
        // first converts between them.
        const int constantEnd = curve.ConstantEnd(first + i, first + count) - first;
        if (constantEnd > i) {
            const int gl = curve.Constant()[0];
            const int gr = curve.Constant()[1];
            // The constant stretch is the bulk of most blocks and looks up no gain per frame. A
            // 16-bit sample times a gain of at most 16384 stays within 2^29, so the product fits
            // an int.
            for (; i < constantEnd; ++i) {
                int l, r;
                frame(i, l, r);
                acc[2 * i] += (gl * l) >> 14;
                acc[2 * i + 1] += (gr * r) >> 14;
            }
            continue;
        }
        int l, r;
        frame(i, l, r);
        acc[2 * i] += (curve.At(0, first + i) * l) >> 14;
        acc[2 * i + 1] += (curve.At(1, first + i) * r) >> 14;
        ++i;
    }
}

// Adds `count` frames read at Q14 positions start + i * step from the work buffer, interpolating
// linearly between neighbouring input frames.
template <typename Position>
void Interpolate(int* acc, int count, const GainCurve& curve, const unsigned char* buffer,
                 Position start, int step, int channels)
{
    if (channels == 2) {
        AddFrames(acc, 0, count, curve, [buffer, start, step](int i, int& l, int& r) {
            // The upper bits pick the input frame and the low 14 bits the place between it and the
            // next. At step 8192 from 0, output frame 3 lies at 24576: frame 1 plus 8192, halfway
            // to frame 2. The next frame is read even when the fraction is 0, so the buffer must
            // hold one more.
            const Position p = start + static_cast<Position>(i) * step;
            const unsigned char* at = buffer + 4 * (p >> 14);
            const int f = static_cast<int>(p & 16383);
            const int l0 = Sample16(at), r0 = Sample16(at + 2);
            l = l0 + ((f * (Sample16(at + 4) - l0)) >> 14);
            r = r0 + ((f * (Sample16(at + 6) - r0)) >> 14);
        });
    } else {
        AddFrames(acc, 0, count, curve, [buffer, start, step](int i, int& l, int& r) {
            const Position p = start + static_cast<Position>(i) * step;
            const unsigned char* at = buffer + 2 * (p >> 14);
            const int x0 = Sample16(at);
            l = r = x0 + ((static_cast<int>(p & 16383) * (Sample16(at + 2) - x0)) >> 14);
        });
    }
}

}  // namespace

// Records where the next mix starts its ramp: the target when a ramp or fade ran, otherwise the
// gain that was held through the block.
void DriverCallbackSourceInterface::FinishRamp(const Ramp& ramp, const int finalGain[2], bool ran)
{
    for (int c = 0; c < 2; ++c)
        m_endGain[c] = ran ? ramp.target[c] : finalGain[c];
}

// Counts unplayed frames from the read position without consuming them, stopping at the limit or
// at the first free record. The count k ends the walk when the whole ring is full, as no free
// record would stop it then.
int DriverCallbackSourceInterface::AvailableFrames(int limit)
{
    int64_t frames = 0;
    int index = m_readIndex.load(std::memory_order_relaxed);
    for (int k = 0; k < m_bufferCount && frames < limit; ++k) {
        const Record& record = m_ring[static_cast<size_t>(index)];
        if (record.free.load(std::memory_order_acquire))
            break;
        const int left = record.Frames(m_frameSize) - record.consumedFrames;
        if (left > 0)
            frames += left;
        index = Next(index);
    }
    return frames < limit ? static_cast<int>(frames) : limit;
}

// Adds one block to acc. A voice that is not playing or has run dry leaves acc as it is, which
// amounts to silence in the sum.
void DriverCallbackSourceInterface::FillBuffer(int* acc, int frames)
{
    if (frames <= 0)
        return;
    m_mutex.Lock();
    if (m_state.load(std::memory_order_relaxed) != SONVEL_VOICE_PLAYING || m_ring.Empty() ||
        m_ring[static_cast<size_t>(m_readIndex.load(std::memory_order_relaxed))].free.load(
            std::memory_order_acquire)) {
        m_mutex.Unlock();
        return;
    }
    if (m_currentPitch != m_targetPitch) {
        const int remaining = m_targetPitch - m_currentPitch;
        // One step per mix, and the last one lands on the target exactly: a gap of 5000 with steps
        // of 2048 leaves 2952, then 904, then 0.
        if (m_pitchStep != 0 && std::abs(remaining) >= std::abs(m_pitchStep))
            m_currentPitch += m_pitchStep;
        else
            m_currentPitch = m_targetPitch;
    }
    if (m_params.channels == 1)
        m_dopplerPitch = m_3d.DopplerPitch(s_listener, s_dopplerFactor, s_alteredSpeedOfSound);
    // A 22,050 Hz voice (8192) at pitch 1.5 (24576) without Doppler gives 12288, three quarters of
    // an input frame per output frame.
    int64_t step =
        ((static_cast<int64_t>(m_baseStep) * m_currentPitch) >> 14) * m_dopplerPitch >> 14;
    // A step of 0 would never move through the data, and MixInterpolated divides by it.
    if (step == 0)
        step = 1;
    // A step this large would read more than the whole ring in one mix.
    if (step > INT_MAX / 2)
        step = INT_MAX / 2;
    // Kept in a member because FreeDisposableData estimates from it how much the mixer will read.
    m_currentStep = static_cast<int>(step);
    if (m_params.bitsPerSample == 16 && (m_params.channels == 1 || m_params.channels == 2)) {
        if (m_currentStep == 16384)
            MixDirect(acc, frames);
        else
            MixInterpolated(acc, frames, m_currentStep);
    }
    m_mutex.Unlock();
}

void DriverCallbackSourceInterface::MixDirect(int* acc, int frames)
{
    Record& first = m_ring[static_cast<size_t>(m_readIndex.load(std::memory_order_relaxed))];
    // An interpolated mix can stop between two frames. This path reads whole frames only, so it
    // moves up to the next one; if that passes the record's end, the loop below frees the record.
    if (first.fraction != 0) {
        first.fraction = 0;
        ++first.consumedFrames;
    }
    const int mixed = AvailableFrames(frames);
    const bool ending = mixed < frames;
    const Ramp ramp = PlanRamp(frames, mixed, mixed, ending);
    const GainCurve curve(ramp.start, ramp.target, ramp.rampIn, ramp.fadeStart, ramp.fadeLength);

    const int channels = m_params.channels;
    int done = 0;
    for (int k = 0; k <= m_bufferCount && done < mixed; ++k) {
        const int index = m_readIndex.load(std::memory_order_relaxed);
        Record& record = m_ring[static_cast<size_t>(index)];
        if (record.free.load(std::memory_order_acquire))
            break;
        const int recordFrames = record.Frames(m_frameSize);
        int count = recordFrames - record.consumedFrames;
        if (count > mixed - done)
            count = mixed - done;
        if (count > 0) {
            const unsigned char* x = record.data + record.consumedFrames * m_frameSize;
            if (channels == 2) {
                // acc moves on by the frames already done and the same number goes in as first, so
                // the gain curve runs on unbroken across records.
                AddFrames(acc + 2 * done, done, count, curve, [x](int i, int& l, int& r) {
                    l = Sample16(x + 4 * i);
                    r = Sample16(x + 4 * i + 2);
                });
            } else {
                AddFrames(acc + 2 * done, done, count, curve,
                          [x](int i, int& l, int& r) { l = r = Sample16(x + 2 * i); });
            }
            record.consumedFrames += count;
            done += count;
            m_byteOffset.fetch_add(count * m_frameSize, std::memory_order_relaxed);
        }
        if (record.consumedFrames >= recordFrames) {
            FreeRecord(record);
            m_readIndex.store(Next(index), std::memory_order_release);
        }
    }
    const bool ran = ramp.rampIn > 0 || (ending && ramp.fadeLength > 0);
    // Taken one frame past the block, where the next mix begins.
    const int lastGain[2] = {curve.At(0, frames), curve.At(1, frames)};
    FinishRamp(ramp, lastGain, ran);
}

void DriverCallbackSourceInterface::MixInterpolated(int* acc, int frames, int step)
{
    const int64_t advance = static_cast<int64_t>(frames) * step;
    // The input needed for the block: 1,024 frames at step 8192 advance 512 frames, so 515 are
    // wanted. The extra ones cover the starting fraction and the right-hand neighbour of the last
    // position.
    const int64_t wantedFrames = (advance >> 14) + 3;
    // One frame more than fetched, zeroed, so that the last interpolation never reads past it.
    const int64_t bufferBytes = (wantedFrames + 1) * m_frameSize;
    unsigned char* buffer =
        bufferBytes <= INT_MAX ? static_cast<unsigned char*>(DriverCallbackInterface::GetWorkBuffer(
                                     static_cast<int>(bufferBytes)))
                               : nullptr;
    // Without scratch memory the voice is failed and Play no longer starts it; Reset can.
    if (!buffer) {
        m_state.store(SONVEL_VOICE_FAILED, std::memory_order_release);
        return;
    }
    // Read before GetWorkData, which moves the read position and overwrites the fraction.
    const int startFraction =
        m_ring[static_cast<size_t>(m_readIndex.load(std::memory_order_relaxed))].fraction;
    const int wantedBytes = static_cast<int>(wantedFrames * m_frameSize);
    const int got = GetWorkData(buffer, wantedBytes, advance);
    std::memset(buffer + got, 0, static_cast<size_t>(bufferBytes - got));

    // Output frames the fetched data can supply: 100 input frames at step 8192 give 200. When that
    // falls short of the block, the last one is left out, since frame 199 at position 99.5 would
    // blend into the zeroed frame after the data.
    const int64_t available = static_cast<int64_t>(got / m_frameSize) * 16384 / step;
    const bool ending = available < frames;
    int mixed = frames;
    if (ending)
        mixed = available >= 2 ? static_cast<int>(available) - 1 : 0;
    const Ramp ramp = PlanRamp(frames, mixed, mixed, ending);
    const GainCurve curve(ramp.start, ramp.target, ramp.rampIn, ramp.fadeStart, ramp.fadeLength);

    // Positions fit 32 bits for any block the bus mixes; longer mixes take the wide form.
    if (startFraction + advance < INT_MAX)
        Interpolate<int>(acc, mixed, curve, buffer, startFraction, step, m_params.channels);
    else
        Interpolate<int64_t>(acc, mixed, curve, buffer, startFraction, step, m_params.channels);
    const bool ran = ramp.rampIn > 0 || (ending && ramp.fadeLength > 0);
    const int lastGain[2] = {curve.At(0, frames), curve.At(1, frames)};
    FinishRamp(ramp, lastGain, ran);
}

// Copies up to bytes of queued data into buffer, then moves the read position by advance. The two
// passes are separate because the copy reaches a little further than the advance, and the next mix
// has to read those frames again. Returns the bytes copied.
int DriverCallbackSourceInterface::GetWorkData(unsigned char* buffer, int bytes, int64_t advance)
{
    int copied = 0;
    int index = m_readIndex.load(std::memory_order_relaxed);
    int offset = m_ring[static_cast<size_t>(index)].consumedFrames * m_frameSize;
    for (int k = 0; k < m_bufferCount && copied < bytes; ++k) {
        const Record& record = m_ring[static_cast<size_t>(index)];
        if (record.free.load(std::memory_order_acquire))
            break;
        const int left = record.size - offset;
        if (left > 0) {
            const int count = left < bytes - copied ? left : bytes - copied;
            std::memcpy(buffer + copied, record.data + offset, static_cast<size_t>(count));
            copied += count;
        }
        index = Next(index);
        // Only the first record can be partly played; the ones behind it are read from their
        // start.
        offset = 0;
    }

    // Advance the read position, freeing finished records and carrying what runs past a
    // record's end into the next one.
    index = m_readIndex.load(std::memory_order_relaxed);
    Record* record = &m_ring[static_cast<size_t>(index)];
    // Whole frames go to the frame count and the rest stays as the fraction: 8192 + 8388608 makes
    // 512 frames and a remainder of 8192.
    int64_t position = record->fraction + advance;
    int64_t frames = record->consumedFrames + (position >> 14);
    record->fraction = static_cast<int>(position & 16383);
    int consumedBytes = 0;
    for (int k = 0; k < m_bufferCount; ++k) {
        const int recordFrames = record->Frames(m_frameSize);
        // If the position should reach frame 512 and the record holds 300, the record is freed and
        // 212 frames carry over into the next.
        if (frames < recordFrames) {
            consumedBytes += static_cast<int>(frames - record->consumedFrames) * m_frameSize;
            record->consumedFrames = static_cast<int>(frames);
            break;
        }
        consumedBytes += (recordFrames - record->consumedFrames) * m_frameSize;
        // Saved here because FreeRecord clears it.
        const int fraction = record->fraction;
        frames -= recordFrames;
        FreeRecord(*record);
        index = Next(index);
        m_readIndex.store(index, std::memory_order_release);
        record = &m_ring[static_cast<size_t>(index)];
        // The queue has run dry, so what is left of the advance is dropped and a later upload
        // plays from its first frame.
        if (record->free.load(std::memory_order_acquire))
            break;
        record->fraction = fraction;
        frames += record->consumedFrames;
    }
    m_byteOffset.fetch_add(consumedBytes, std::memory_order_relaxed);
    return copied;
}

// Takes back up to limit bytes of queued data, newest first, so that other data can be uploaded in
// their place. It reports the bytes removed and the records emptied.
void DriverCallbackSourceInterface::FreeDisposableData(int limit, int& buffersFreed,
                                                       int& bytesFreed)
{
    buffersFreed = 0;
    bytesFreed = 0;
    if (limit <= 0)
        return;
    m_mutex.Lock();
    if (m_ring.Empty() || m_frameSize <= 0) {
        m_mutex.Unlock();
        return;
    }
    // The bytes the mixer may still read before this returns, in the fields' 32-bit arithmetic
    // (wrapping is part of the rule: with the callback period unset it cancels out).
    const uint32_t period = static_cast<uint32_t>(s_driverCallbackPeriod);
    const uint32_t rate = static_cast<uint32_t>(s_driverSampleRate);
    const uint32_t step = static_cast<uint32_t>(m_currentStep);
    const uint32_t frameSize = static_cast<uint32_t>(m_frameSize);
    // Three blocks' worth of input. Period 380, rate 44,100, step 16384 and 4-byte frames give
    // 1,027 frames a block and 12,324 bytes in all. With the period unset, the first product wraps
    // to 0 at this rate and 24 bytes remain.
    const uint32_t protectedBytes =
        3u * frameSize * (((((period * rate + rate) >> 14) * step + step) >> 14) + 1);

    int protectedRecord = -1;
    int protectedEnd = 0;
    {
        uint64_t sum = 0;
        int index = m_readIndex.load(std::memory_order_relaxed);
        for (int k = 0; k < m_bufferCount; ++k) {
            const Record& record = m_ring[static_cast<size_t>(index)];
            if (record.free.load(std::memory_order_acquire))
                break;
            const int unplayed = record.Unplayed(m_frameSize);
            // Finds the record in which the protected span ends, and the byte where it ends. With
            // 12,324 protected bytes and unplayed records of 8,000, that is the second record at
            // byte 4,324.
            if (sum + static_cast<uint64_t>(unplayed > 0 ? unplayed : 0) > protectedBytes) {
                protectedRecord = index;
                protectedEnd =
                    record.consumedFrames * m_frameSize + static_cast<int>(protectedBytes - sum);
                break;
            }
            sum += static_cast<uint64_t>(unplayed > 0 ? unplayed : 0);
            index = Next(index);
        }
    }

    int64_t sum = 0;
    // The newest record lies just before the write index, wrapping round from 0 to the last one.
    int index = m_writeIndex == 0 ? m_bufferCount - 1 : m_writeIndex - 1;
    for (int k = 0; k < m_bufferCount; ++k) {
        Record& record = m_ring[static_cast<size_t>(index)];
        if (record.free.load(std::memory_order_acquire))
            break;
        const int unplayed = record.Unplayed(m_frameSize) > 0 ? record.Unplayed(m_frameSize) : 0;
        const bool isProtected = index == protectedRecord;
        // With a limit of 10,000 and records of 8,000, the newest is freed whole; the one before
        // keeps 8,000 + 8,000 - 10,000 = 6,000 bytes, so exactly 10,000 go. The walk ends here,
        // and older records are left alone.
        if (isProtected || sum + unplayed >= limit) {
            // The newest bytes beyond the limit go; the protected record keeps its span.
            int64_t size = record.size + sum - limit;
            if (isProtected && size < protectedEnd)
                size = protectedEnd;
            if (size < record.size) {
                bytesFreed += record.size - static_cast<int>(size);
                record.size = static_cast<int>(size);
            }
            if (record.size <= 0) {
                FreeRecord(record);
                ++buffersFreed;
                m_writeIndex = index;
            }
            break;
        }
        sum += unplayed;
        bytesFreed += unplayed;
        FreeRecord(record);
        ++buffersFreed;
        // The write index steps back with each freed record, so the next upload follows directly
        // on the data that stays and leaves no gap for the mixer to stop at.
        m_writeIndex = index;
        index = index == 0 ? m_bufferCount - 1 : index - 1;
    }
    m_mutex.Unlock();
}

}  // namespace sonvel
