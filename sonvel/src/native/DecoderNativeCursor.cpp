/*
 * Drives a segment mixer for one voice and lets decoded audio be taken back. The constructor
 * parses the shared file if that is still to be done, then builds the playlists, the mixer and two
 * snapshot states. Decode takes a snapshot if one is due, applies at most one queued state
 * request, then mixes and counts the bytes produced since each snapshot. GetRewindLimit and Rewind
 * work from those counts, so snapshots, byte counts and request flags must change together.
 */
#include "native/DecoderNativeCursor.h"

#include "core/SonvelAlloc.h"
#include "core/SonvelLog.h"
#include "native/DecoderNative.h"
#include "native/SonvelNativeSubDecoderIMAADPCM.h"
#include "native/SonvelNativeSubDecoderPCM.h"

namespace sonvel {

namespace {

// Snapshots are at most this much audio apart (400 ms), so a rewind never re-runs more than
// two windows.
int SnapshotWindowBytes(int channels, int sampleRate)
{
    // At two bytes per sample, 400 ms is channels * rate * 400 / 500 bytes: stereo at 44100 Hz
    // gives 70560. The cap of 2^29 keeps the result within an int.
    const double bytes = channels * static_cast<double>(sampleRate) * 400 / 500.0;
    return bytes > (1 << 29) ? (1 << 29) : static_cast<int>(bytes);
}

}  // namespace

DecoderNativeCursor::DecoderNativeCursor(DecoderNative* decoder, StreamCursorInterface* stream)
    : DecoderCursorInterface(decoder, stream), m_native(decoder)
{
    // The flag stays set after a failed parse, so the decoder's next cursor tries again from its
    // own stream.
    if (m_native->m_needsParsing && ParseFile())
        m_native->m_needsParsing = 0;
    const NativeMusicFile& file = m_native->m_file;
    if (!m_native->m_needsParsing) {
        m_playlists = New<NativePlaylistsManager>(file.GetPlaylists());
        if (m_playlists && m_playlists->IsValid()) {
            const uint16_t tag = file.GetFormat().formatTag;
            if (tag == kNativeFormatPcm)
                m_mixer = New<SonvelNativeSubDecoderPCM>(stream, file, *m_playlists);
            else if (tag == kNativeFormatImaAdpcm)
                m_mixer = New<SonvelNativeSubDecoderIMAADPCM>(stream, file, *m_playlists);
        }
    }
    if (m_mixer && !m_mixer->IsReady()) {
        Delete(m_mixer);
        m_mixer = nullptr;
    }
    if (!m_mixer) {
        SONVEL_ASSERT_FAILED("Could not initialize Sonvel native subdecoder\n");
        return;
    }
    m_older = m_mixer->CreateState();
    m_newer = m_mixer->CreateState();
    if (!m_older || !m_newer)
        return;
    const NativeFormat& format = file.GetFormat();
    m_trackParams.channels = format.channels;
    m_trackParams.sampleRate = format.sampleRate;
    m_trackParams.bitsPerSample = 16;
    m_trackParams.numSamples = 0;
    m_snapshotWindow = SnapshotWindowBytes(format.channels, format.sampleRate);
}

DecoderNativeCursor::~DecoderNativeCursor()
{
    // The mixer was built on *m_playlists, so the playlists go last.
    Delete(m_newer);
    Delete(m_older);
    Delete(m_mixer);
    Delete(m_playlists);
}

bool DecoderNativeCursor::ParseFile()
{
    return m_native->m_file.Read(m_stream);
}

void DecoderNativeCursor::SetInteractiveMusicState(const char* name)
{
    const int state = m_native->m_file.FindState(name);
    if (state >= 0)
        m_stateRequests.PushBack(state);
}

void DecoderNativeCursor::TakeSnapshot()
{
    NativeSubDecoderState* reused = m_older;
    m_older = m_newer;
    m_newer = reused;
    m_mixer->SaveState(*m_newer);
    // The newer snapshot has become the older one, so its byte count and request flag move with
    // it.
    m_bytesSinceOlder = m_bytesSinceNewer;
    m_bytesSinceNewer = 0;
    m_requestSinceOlder = m_requestSinceNewer;
    m_requestSinceNewer = false;
}

int DecoderNativeCursor::Decode(void* dst, int bytes)
{
    if (!m_mixer) {
        SONVEL_ASSERT_FAILED("Not Sonvel native subdecoder, cannot decode\n\n");
        return 0;
    }
    if (!dst || bytes <= 0 || !m_older || !m_newer)
        return 0;
    // The first snapshot waits for the second call, when a music state has been set. The older
    // slot then holds no saved position, but the request flag carried over from the first call
    // keeps GetRewindLimit from reaching back to it.
    if (m_decodeCalls == 1 ||
        (m_decodeCalls > 1 && static_cast<long long>(bytes) + m_bytesSinceNewer > m_snapshotWindow))
        TakeSnapshot();
    // One request per call: two names queued together take effect in two successive calls.
    if (!m_stateRequests.Empty()) {
        const int state = m_stateRequests[0];
        m_stateRequests.Erase(0);
        m_mixer->SetState(state);
        m_requestSinceNewer = true;
        m_requestSinceOlder = true;
    } else if (m_decodeCalls == 0) {
        // The piece starts in state 0.
        m_mixer->SetState(0);
        m_requestSinceNewer = true;
        m_requestSinceOlder = true;
    }
    const int produced = m_mixer->Decode(dst, bytes);
    if (m_decodeCalls > 0) {
        m_bytesSinceOlder += produced;
        m_bytesSinceNewer += produced;
    }
    if (m_decodeCalls < 2)
        ++m_decodeCalls;
    return produced;
}

bool DecoderNativeCursor::HasData()
{
    return m_mixer && m_mixer->HasData();
}

void DecoderNativeCursor::Reset()
{
    if (m_mixer)
        m_mixer->Reset();
    m_decodeCalls = 0;
    m_bytesSinceOlder = 0;
    m_bytesSinceNewer = 0;
    m_requestSinceNewer = false;
    m_requestSinceOlder = false;
    m_stateRequests.Clear();
}

// A rewind must not cross a state request. With 20000 bytes since the newer snapshot and 90000
// since the older, the limit is 90000; it is 20000 if a request lies between the snapshots, and 0
// if one came after the newer.
int DecoderNativeCursor::GetRewindLimit()
{
    if (!m_mixer || m_requestSinceNewer)
        return 0;
    return m_requestSinceOlder ? m_bytesSinceNewer : m_bytesSinceOlder;
}

void DecoderNativeCursor::Rewind(int bytes)
{
    if (bytes <= 0 || bytes > GetRewindLimit())
        return;
    if (bytes <= m_bytesSinceNewer) {
        m_mixer->RestoreState(*m_newer);
        m_mixer->Emulate(m_bytesSinceNewer - bytes);
    } else {
        m_mixer->RestoreState(*m_older);
        // The newer snapshot lies ahead of the new position: the older state takes its place.
        m_mixer->SaveState(*m_newer);
        // Both snapshots now stand at the same point. Going back 30000 bytes with 90000 since the
        // older emulates 60000, and both counts end at 60000.
        m_bytesSinceNewer = m_bytesSinceOlder;
        m_mixer->Emulate(m_bytesSinceOlder - bytes);
    }
    m_bytesSinceOlder -= bytes;
    m_bytesSinceNewer -= bytes;
}

int DecoderNativeCursor::Seek(unsigned int sample)
{
    if (!m_mixer) {
        SONVEL_ASSERT_FAILED("Not Sonvel native subdecoder, cannot Seek\n\n");
        return -1;
    }
    return m_mixer->Seek(sample);
}

void DecoderNativeCursor::SetLoop(bool /*loop*/)
{
    if (!m_mixer)
        SONVEL_ASSERT_FAILED("Not Sonvel native subdecoder, cannot SetLoop\n\n");
}

}  // namespace sonvel
