/*
 * Turns loaded sounds into playing voices. A data source couples a stream with a decoder; an
 * emitter plays one source through its own cursors and a driver voice. Callers name both by
 * handles, which Resolve turns into objects by a stamp check or an id lookup. New objects wait in
 * pending containers until UpdateSources or UpdateEmitters merges them into the live ones; the
 * same two passes destroy what has been released, has failed or is finished. An emitter must go
 * before its source, since its cursors are given back through the source's stream and decoder.
 */
#include "engine/SonvelEngineInternal.h"

#include <cmath>

#include "core/SonvelAlloc.h"
#include "core/SonvelLog.h"
#include "decoders/DecoderCursorInterface.h"
#include "decoders/DecoderRaw.h"
#include "driver/DriverAndroid.h"
#include "driver/DriverInterface.h"
#include "driver/DriverSourceInterface.h"
#include "native/SonvelNativeSubDecoder.h"
#include "streams/FileSystemInterface.h"
#include "streams/StreamCursorInterface.h"
#include "streams/StreamMemoryBuffer.h"

namespace sonvel {

// Handles are given the address of this pointer, not its value, so the null written by the
// destructor can be seen through handles that outlive the engine.
SonvelEngineInternal* SonvelEngineInternal::s_sonvelEngineInternal = nullptr;

namespace {

float Clamp01(float gain)
{
    if (!(gain > 0))
        return 0;  // below 0, or not a number
    // Held to 1 at the top, so a gain can only attenuate: 1.5 becomes 1, 0.3 stays 0.3.
    return gain > 1 ? 1 : gain;
}

}  // namespace

// Creates the engine on first use. After a failed allocation the pointer is still null, so the
// caller gets null and the next call tries again.
SonvelEngineInternal* SonvelEngineInternal::GetSonvelEngineInternal()
{
    if (!s_sonvelEngineInternal) {
        s_sonvelEngineInternal = New<SonvelEngineInternal>();
        if (!s_sonvelEngineInternal)
            SONVEL_ASSERT_FAILED("SonvelEngineInternal creation failed\n\n");
    }
    return s_sonvelEngineInternal;
}

SonvelEngineInternal::SonvelEngineInternal() : m_banks(1)
{
    m_masterFade.Set(0.0f, 1.0f, 0, 0, false);
    for (int g = 0; g < kGroupCount; ++g) {
        m_groupFades[g].Set(0.0f, 1.0f, 0, 0, false);
        // Caches master gain times group gain for each group; UpdateEmitters recomputes it every
        // frame, so nothing else should write to it.
        m_groupGains[g] = 1.0f;
    }
}

// Sources go first, because ReleaseSource also kills their emitters, and the driver goes only
// after that, because KillEmitter hands each voice back to it.
SonvelEngineInternal::~SonvelEngineInternal()
{
    for (HandlableContainer* map : {&m_dataLive, &m_dataPending}) {
        while (!map->Empty()) {
            // Detached before it is released, since ReleaseSource deletes the object and expects
            // it to be out of the containers. Taking the first entry anew each round keeps no
            // iterator across the change.
            DataObj* source = static_cast<DataObj*>(map->Detach(map->begin()->first));
            ReleaseSource(source);
        }
    }
    if (!m_dataLive.Empty() || !m_dataPending.Empty() || !m_emittersLive.Empty() ||
        !m_emittersPending.Empty())
        SONVEL_ASSERT_FAILED("Not all data was released\n");
    // Emitters whose source vanished with them are already gone; any others die here.
    for (HandlableContainer* map : {&m_emittersLive, &m_emittersPending}) {
        while (!map->Empty())
            KillEmitter(static_cast<EmitterObj*>(map->Detach(map->begin()->first)));
    }
    SonvelNativeSubDecoder::Clean();
    Delete(m_driver);
    m_driver = nullptr;
    FileSystemInterface::DestroyInstance();
    // Cleared only if it points at this object, so destroying some other instance would not cut
    // off the shared one.
    if (s_sonvelEngineInternal == this)
        s_sonvelEngineInternal = nullptr;
}

// A repeated call keeps the existing driver. If creation failed, m_driver stays null and a later
// call tries again; meanwhile the methods that need the driver test for null.
void SonvelEngineInternal::Initialize()
{
    if (!m_driver) {
        m_driver = CreateDriver();
        if (!m_driver)
            SONVEL_ASSERT_FAILED("Hardware driver could not be created\n");
    }
    // The instance is not kept here; the destructor's DestroyInstance is the counterpart of this
    // call.
    FileSystemInterface::GetInstance();
}

// Counts nested suspends so that independent callers can each pair a Suspend with a Resume.
// Without a driver the count does not move.
void SonvelEngineInternal::Suspend()
{
    Log(SONVEL_LOG_WARNING, "%s\n", "Suspend");
    if (m_driver) {
        // Only the step from 0 to 1 reaches the driver; further suspends just raise the count.
        if (m_suspendCount == 0)
            m_driver->Suspend();
        ++m_suspendCount;
    }
}

void SonvelEngineInternal::Resume()
{
    Log(SONVEL_LOG_WARNING, "%s\n", "Resume");
    // Logs but does not return: with a count of 0 neither branch below applies, so an unmatched
    // Resume changes nothing and the count cannot go negative.
    if (m_suspendCount < 1)
        Log(SONVEL_LOG_ERROR, "Trying to resume a non-suspended engine");
    if (m_driver) {
        // With two suspends outstanding the first Resume only lowers the count from 2 to 1; the
        // second one wakes the driver and sets it to 0.
        if (m_suspendCount > 1) {
            --m_suspendCount;
        } else if (m_suspendCount == 1) {
            m_driver->Resume();
            m_suspendCount = 0;
        }
    }
}

int SonvelEngineInternal::RegisterStreamType(StreamFactory factory)
{
    // Ids run from 0 to 30, so the 32nd registration is refused with -1.
    if (m_streamTypeCount > 30) {
        Log(SONVEL_LOG_WARNING, "Maximum stream type reached, cannot add new stream type");
        return -1;
    }
    m_streamTypes[m_streamTypeCount] = factory;
    // The index is the type's id from now on. LoadDataSource is called with constants such as
    // SONVEL_STREAM_MEMORY_BUFFER, so types must be registered in the order of those constants. A
    // null factory uses up an id too, but MakeStreamAndDecoder refuses to load with it.
    return m_streamTypeCount++;
}

int SonvelEngineInternal::RegisterDecoderType(DecoderFactory factory)
{
    if (m_decoderTypeCount > 30) {
        Log(SONVEL_LOG_WARNING, "Maximum decoder type reached, cannot add new decoder type");
        return -1;
    }
    m_decoderTypes[m_decoderTypeCount] = factory;
    return m_decoderTypeCount++;
}

bool SonvelEngineInternal::SetPriorityBank(int bank, int minPriority, int maxEmitters,
                                           PriorityBankBehavior behavior)
{
    return m_banks.SetPriorityBank(bank, minPriority, maxEmitters, behavior);
}

// --- handles ---------------------------------------------------------------------------------

unsigned int SonvelEngineInternal::NextSlot()
{
    const unsigned int slot = m_slotCounter;
    // Wraps from 15 to 0. Sources and emitters draw from the same 16 slots, so many objects share
    // one; that costs their handles an extra lookup but never confuses them, because the lookup
    // goes by id.
    m_slotCounter = (m_slotCounter + 1) & 15;
    return slot;
}

// Finds a handle's object without touching memory that may be gone. Each death raises the stamp of
// the object's slot, so an equal stamp means nothing in that slot has died since and the cached
// pointer still holds. Otherwise the id is looked up, first among the live objects and then among
// the pending ones.
Handlable* SonvelEngineInternal::Resolve(Handle& handle, HandlableContainer& live,
                                         HandlableContainer& pending)
{
    if (handle.IsInvalid())
        return nullptr;
    unsigned int value, slot;
    handle.GetTimeStamp(value, slot);
    // The pointer is tested as well, because GetData makes handles with a current stamp but no
    // pointer; those must go through the lookup.
    if (slot < 16 && m_timeStamps[slot] == value && handle.GetObjectPointer())
        return handle.GetObjectPointer();
    Handlable* object = live.Find(handle.GetId());
    if (!object)
        object = pending.Find(handle.GetId());
    if (object) {
        const unsigned int objectSlot = object->GetTimeStampSlot();
        // Brings the handle up to date. Say it holds stamp 7 in slot 3 and a neighbour's death
        // made that 8: this call searches by id and stores 8, so the next one can take the short
        // way. A handle whose object is dead keeps its old stamp and goes on failing the lookup.
        handle.SetTimeStamp(m_timeStamps[objectSlot], objectSlot);
    }
    return object;
}

DataObj* SonvelEngineInternal::ResolveData(Handle& handle)
{
    // The cast holds because only DataObj objects are put into these two containers; the emitter
    // containers are kept apart for the same reason.
    return static_cast<DataObj*>(Resolve(handle, m_dataLive, m_dataPending));
}

EmitterObj* SonvelEngineInternal::ResolveEmitter(Handle& handle)
{
    return static_cast<EmitterObj*>(Resolve(handle, m_emittersLive, m_emittersPending));
}

// Puts a source on the list that UpdateSources examines. m_queued keeps it there once, however
// many events ask for it in a frame.
void SonvelEngineInternal::QueueSource(DataObj* source)
{
    if (source->m_queued)
        return;
    // Stores the outcome of the push before testing it, so after a failure the flag is false and a
    // later call can try again.
    if (source->m_queued = m_sourceUpdates.PushBack(source), !source->m_queued)
        LogFailure("SonvelEngineInternal::QueueSource", "out of memory");
}

void SonvelEngineInternal::DropDataReference(Handle& handle)
{
    DataObj* source = ResolveData(handle);
    if (!source)
        return;
    // Only lowers the count. Whether the source may die is decided by ShouldDie in UpdateSources,
    // which is why it is queued here and not deleted in the middle of a caller's work.
    source->Release();
    QueueSource(source);
}

void SonvelEngineInternal::DropEmitterReference(Handle& handle)
{
    // Needs no queueing, unlike a source: UpdateEmitters asks every live emitter each frame
    // whether it should die.
    if (EmitterObj* emitter = ResolveEmitter(handle))
        emitter->Release();
}

DataHandle SonvelEngineInternal::AddDataSource(DataObj* source)
{
    DataHandle handle(source->GetId(), &s_sonvelEngineInternal, source,
                      m_timeStamps[source->GetTimeStampSlot()], source->GetTimeStampSlot());
    // New sources wait here until UpdateSources merges them. Resolve searches this container too,
    // so the handle works straight away.
    m_dataPending.Add(source);
    return handle;
}

// --- data sources ----------------------------------------------------------------------------

bool SonvelEngineInternal::MakeStreamAndDecoder(int streamType, void* streamParams, int decoderType,
                                                void* decoderParams, StreamInterface*& stream,
                                                DecoderInterface*& decoder)
{
    // Yields both objects or neither. The caller must pass both pointers in as null: with an
    // unknown decoder type nothing is assigned to decoder, and the test further down relies on
    // finding null there.
    if (streamType < 0 || streamType >= m_streamTypeCount || !m_streamTypes[streamType])
        return false;
    stream = m_streamTypes[streamType](streamParams);
    if (!stream)
        return false;
    if (decoderType >= 0 && decoderType < m_decoderTypeCount && m_decoderTypes[decoderType])
        decoder = m_decoderTypes[decoderType](decoderParams);
    if (!decoder) {
        // The stream is already open at this point and the caller frees nothing on failure, so it
        // has to be deleted here.
        Delete(stream);
        stream = nullptr;
        return false;
    }
    return true;
}

// Asked by both conversions before they allocate, since without this stream type nothing could
// take over the finished buffer.
bool SonvelEngineInternal::HasMemoryStreams() const
{
    return m_streamTypeCount > SONVEL_STREAM_MEMORY_BUFFER &&
           m_streamTypes[SONVEL_STREAM_MEMORY_BUFFER] != nullptr;
}

DataHandle SonvelEngineInternal::LoadDataSource(int streamType, void* streamParams, int decoderType,
                                                void* decoderParams, int group)
{
    StreamInterface* stream = nullptr;
    DecoderInterface* decoder = nullptr;
    if (!MakeStreamAndDecoder(streamType, streamParams, decoderType, decoderParams, stream,
                              decoder))
        return DataHandle();
    // Opens trial cursors just to learn the channel count, rate and length, and closes them again.
    // Emitters open their own later, so playing starts from fresh cursors.
    StreamCursorInterface* streamCursor = stream->CreateNewCursor();
    DecoderCursorInterface* cursor =
        streamCursor ? decoder->CreateNewCursor(streamCursor) : nullptr;
    TrackParams params;
    if (cursor)
        params = cursor->GetTrackParams();
    // The decoder cursor reads through the stream cursor, so it is destroyed first.
    decoder->DestroyCursor(cursor);
    if (streamCursor)
        stream->DestroyCursor(streamCursor);
    // The cursor has been destroyed by now and its pointer only tells whether the open succeeded;
    // it must not be used for anything else. A track without channels counts as a failure as well.
    if (!cursor || params.channels < 1) {
        Log(SONVEL_LOG_WARNING, "Could not create DataSource");
        Delete(decoder);
        Delete(stream);
        return DataHandle();
    }
    // Groups outside 0 ... 31 would index past the group gains: they play in group 0.
    if (group < 0 || group >= kGroupCount)
        group = 0;
    // Until the DataObj exists, stream and decoder belong to this function, hence the two deletes
    // when the allocation fails.
    DataObj* source = New<DataObj>(m_dataLive.GetFreeHandleId(), NextSlot(), group, params, stream,
                                   decoder, SONVEL_DATA_READY, 0);
    if (!source) {
        Delete(decoder);
        Delete(stream);
        return DataHandle();
    }
    return AddDataSource(source);
}

// Makes the stream and decoder now but opens no cursor. The source starts with empty track
// parameters in the loading state, so IsReady is false and emitters are refused until its update
// has done the work.
DataHandle SonvelEngineInternal::LoadDataSourceAsync(int streamType, void* streamParams,
                                                     int decoderType, void* decoderParams,
                                                     int group, int flags)
{
    StreamInterface* stream = nullptr;
    DecoderInterface* decoder = nullptr;
    if (!MakeStreamAndDecoder(streamType, streamParams, decoderType, decoderParams, stream,
                              decoder))
        return DataHandle();
    if (group < 0 || group >= kGroupCount)
        group = 0;
    // Only the low 16 bits of the flags are kept: 0x12345 is stored as 0x2345.
    DataObj* source = New<DataObj>(m_dataLive.GetFreeHandleId(), NextSlot(), group, TrackParams(),
                                   stream, decoder, SONVEL_DATA_LOADING, flags & 0xFFFF);
    if (!source) {
        Delete(decoder);
        Delete(stream);
        return DataHandle();
    }
    DataHandle handle = AddDataSource(source);
    // This is what starts the load: UpdateSources calls Update only on queued sources.
    // LoadDataSource does not queue because its source is already ready.
    QueueSource(source);
    return handle;
}

// Decodes the entire sound into memory and loads the result as a new source in the same group. The
// original is not released, so emitters playing from it are unaffected.
DataHandle SonvelEngineInternal::ConvertToRawSource(DataHandle& handle)
{
    DataObj* source = ResolveData(handle);
    if (!source || source->m_state != SONVEL_DATA_READY || !HasMemoryStreams())
        return DataHandle();
    unsigned char* bytes = nullptr;
    const int size = DecodeWholeSound(source->m_stream, source->m_decoder, source->m_params, bytes);
    if (size < 1)
        return DataHandle();
    StreamMemoryBufferParams streamParams = {bytes, size, false, true};
    TrackParams params = source->m_params;
    // Raw samples carry no header, so the track parameters of the original are passed along to
    // tell the raw decoder the channels, rate and sample size.
    return LoadDataSource(SONVEL_STREAM_MEMORY_BUFFER, &streamParams, SONVEL_DECODER_RAW, &params,
                          source->m_group);
}

// Copies the stream's bytes as they are, still encoded, and therefore reuses the original's
// decoder type and parameter. Playing still decodes, but no longer reads from the original stream.
DataHandle SonvelEngineInternal::ConvertToRamBufferSource(DataHandle& handle)
{
    DataObj* source = ResolveData(handle);
    if (!source || source->m_state != SONVEL_DATA_READY || !HasMemoryStreams())
        return DataHandle();
    unsigned char* bytes = nullptr;
    const int size = ReadWholeStream(source->m_stream, bytes, false);
    if (size < 1) {
        SonvelFree(bytes);
        return DataHandle();
    }
    StreamMemoryBufferParams streamParams = {bytes, size, false, true};
    return LoadDataSource(SONVEL_STREAM_MEMORY_BUFFER, &streamParams, source->m_decoder->GetType(),
                          source->m_decoder->GetParam(), source->m_group);
}

void SonvelEngineInternal::SetUserData(DataHandle& handle, DataHandleUserData& data)
{
    if (DataObj* source = ResolveData(handle))
        source->m_userData = data;
}

DataHandleUserData SonvelEngineInternal::GetUserData(DataHandle& handle)
{
    DataObj* source = ResolveData(handle);
    // A dead handle gives -1, which cannot be told from a stored -1; use IsValid where that
    // matters.
    return source ? source->m_userData : -1;
}

void SonvelEngineInternal::SetPriorityBankId(DataHandle& handle, int bank)
{
    if (DataObj* source = ResolveData(handle))
        source->m_priorityBankId = bank;
}

void SonvelEngineInternal::SetUid(DataHandle& handle, int uid)
{
    if (DataObj* source = ResolveData(handle))
        source->m_uid = uid;
}

int SonvelEngineInternal::GetUid(DataHandle& handle)
{
    DataObj* source = ResolveData(handle);
    return source ? source->m_uid : -1;
}

// Marks the source and leaves the deletion to UpdateSources. The dying state makes IsReady false
// immediately, so no new emitter can be created from it in the meantime.
void SonvelEngineInternal::ReleaseDatasource(DataHandle& handle)
{
    DataObj* source = ResolveData(handle);
    if (!source)
        return;
    source->m_dying = true;
    source->m_state = SONVEL_DATA_DYING;
    QueueSource(source);
}

void SonvelEngineInternal::ReleaseDatasource(unsigned int groupMask)
{
    // Only marks and queues, so neither container changes while it is being walked. Pending
    // sources are included, otherwise a sound loaded this frame would escape the release.
    for (HandlableContainer* map : {&m_dataLive, &m_dataPending}) {
        for (auto& entry : *map) {
            DataObj* source = static_cast<DataObj*>(entry.second);
            // Mask 32 (1u << 5) selects group 5. Loading forces m_group into 0 ... 31, which keeps
            // the shift defined.
            if (groupMask & (1u << source->m_group)) {
                source->m_dying = true;
                source->m_state = SONVEL_DATA_DYING;
                QueueSource(source);
            }
        }
    }
}

// Goes through all emitters, live and pending, and picks those whose source matches. The limit is
// tested before each write, so max = 0 writes nothing.
int SonvelEngineInternal::GetEmitterHandles(DataHandle& handle, EmitterHandle* out, int max)
{
    DataObj* source = ResolveData(handle);
    if (!source || !out)
        return 0;
    int written = 0;
    for (HandlableContainer* map : {&m_emittersLive, &m_emittersPending}) {
        for (auto& entry : *map) {
            if (written >= max)
                return written;
            EmitterObj* emitter = static_cast<EmitterObj*>(entry.second);
            if (emitter->GetSource() != source)
                continue;
            out[written++] = EmitterHandle(emitter->GetId(), &s_sonvelEngineInternal, emitter,
                                           m_timeStamps[emitter->GetTimeStampSlot()],
                                           emitter->GetTimeStampSlot());
        }
    }
    return written;
}

int SonvelEngineInternal::GetAllDataSources(DataHandle* out, int max)
{
    if (!out)
        return 0;
    int written = 0;
    // Sources that are still loading or already marked as dying are listed too; check IsReady
    // before using one.
    for (HandlableContainer* map : {&m_dataLive, &m_dataPending}) {
        for (auto& entry : *map) {
            if (written >= max)
                return written;
            Handlable* source = entry.second;
            out[written++] =
                DataHandle(source->GetId(), &s_sonvelEngineInternal, source,
                           m_timeStamps[source->GetTimeStampSlot()], source->GetTimeStampSlot());
        }
    }
    return written;
}

bool SonvelEngineInternal::IsReady(DataHandle& handle)
{
    DataObj* source = ResolveData(handle);
    return source && source->m_state == SONVEL_DATA_READY;
}

bool SonvelEngineInternal::IsValid(DataHandle& handle)
{
    return ResolveData(handle) != nullptr;
}

float SonvelEngineInternal::GetDuration(DataHandle& handle)
{
    DataObj* source = ResolveData(handle);
    // The rate test prevents a division by zero. With 66150 samples at 44100 per second the result
    // is 1.5 seconds; a source that is still loading gives 0.
    if (!source || source->m_state != SONVEL_DATA_READY || source->m_params.sampleRate <= 0)
        return 0;
    return static_cast<float>(source->m_params.numSamples) /
           static_cast<float>(source->m_params.sampleRate);
}

// --- the update ------------------------------------------------------------------------------

void SonvelEngineInternal::UpdateSources()
{
    if (IsSuspended())
        return;
    // Merged first, so that a source both created and released since the last update is found
    // among the live ones below.
    if (!m_dataPending.Empty()) {
        m_dataLive.Merge(&m_dataPending);
        // The live container now holds these objects, so the pending one must let go of its
        // entries without deleting them.
        m_dataPending.ForgetAll();
    }
    // The length is taken once, so sources queued during the loop wait for the next update instead
    // of keeping this one busy. The list is also tested each round because ReleaseSource may
    // remove further entries.
    const size_t n = m_sourceUpdates.Size();
    for (size_t i = 0; i < n && !m_sourceUpdates.Empty(); ++i) {
        DataObj* source = m_sourceUpdates[0];
        m_sourceUpdates.Erase(0);
        if (source->ShouldDie()) {
            Handlable* detached = m_dataLive.Detach(source->GetId());
            if (!detached)
                m_dataPending.Detach(source->GetId());
            ReleaseSource(source);
        } else {
            // Cleared before Update, so that the source can be queued again; with the flag still
            // set, QueueSource below would ignore a failed load and it would never be examined.
            source->m_queued = false;
            source->Update();
            // A failed load is examined (and dies) at the next update.
            if (source->m_state == SONVEL_DATA_FAILED)
                QueueSource(source);
        }
    }
}

// Destroys a source together with its emitters. The caller must have detached it from its
// container already, or a dead pointer would stay there.
void SonvelEngineInternal::ReleaseSource(DataObj* source)
{
    // Makes the pointers cached in handles stale before the object goes. Handles to other objects
    // in the slot merely look theirs up again.
    ++m_timeStamps[source->GetTimeStampSlot()];
    // Killing its emitters must not queue it again.
    source->m_queued = true;
    // Each round shortens the list: KillEmitter unregisters the emitter's id from the source, and
    // an id that matches no emitter is dropped by hand. Without that second case the loop would
    // not end.
    while (!source->m_emitters.Empty()) {
        const int64_t id = source->m_emitters.Back();
        Handlable* emitter = m_emittersLive.Detach(id);
        if (!emitter)
            emitter = m_emittersPending.Detach(id);
        if (emitter) {
            KillEmitter(static_cast<EmitterObj*>(emitter));
        } else {
            source->m_emitters.PopBack();
        }
    }
    // It may still wait in the update list (released twice, or dropped after being queued).
    for (size_t i = 0; i < m_sourceUpdates.Size();) {
        if (m_sourceUpdates[i] == source)
            m_sourceUpdates.Erase(i);
        else
            ++i;
    }
    // Last, because every KillEmitter above still used this source's stream and decoder to give
    // back the cursors.
    Delete(source);
}

// One frame in a fixed order: driver parameters, gains, newly created emitters, the emitters
// themselves, the banks, then the dead. While suspended nothing advances, fades included.
void SonvelEngineInternal::UpdateEmitters(float dt)
{
    if (IsSuspended())
        return;
    if (!(dt > 0))
        dt = 0;  // below 0, or not a number
    // After a stall of 2.5 seconds the frame still counts as 0.1, so fades go on from where they
    // were instead of jumping to their end.
    if (dt > 0.1f)
        dt = 0.1f;
    if (m_driver) {
        // The position in this table is the id the driver gets and also the index into m_changed.
        // It has to agree with the ids 0 to 2 of the general setters and with the
        // SONVEL_DRIVER_LISTENER constants used by the listener setters.
        void* values[6] = {&m_general.dopplerFactor, &m_general.speedOfSound,
                           &m_general.distanceModel, m_listenerPosition,
                           m_listenerVelocity,       m_listenerOrientation};
        for (int id = 0; id < 6; ++id) {
            // Only values set since the last frame are sent. Without a driver this block is
            // skipped and the flags stay set, so nothing is lost if one is created later.
            if (m_changed[id]) {
                m_changed[id] = false;
                m_driver->Set3DParameter(id, values[id]);
            }
        }
        m_driver->Update(dt);
    }
    // Stepped before the groups, so that all 32 products use this frame's master value.
    m_masterFade.Step(dt);
    for (int g = 0; g < kGroupCount; ++g) {
        m_groupFades[g].Step(dt);
        // Master 0.5 and group 0.5 give 0.25 for every emitter in the group.
        m_groupGains[g] = m_masterFade.Value() * m_groupFades[g].Value();
    }
    if (!m_emittersPending.Empty()) {
        m_emittersLive.Merge(&m_emittersPending);
        m_emittersPending.ForgetAll();
    }
    for (auto& entry : m_emittersLive) {
        EmitterObj* emitter = static_cast<EmitterObj*>(entry.second);
        // Set just before Update, so the emitter works with this frame's gain. SetGroup and
        // loading both keep m_group within the array.
        emitter->m_gainModifier = m_groupGains[emitter->m_group];
        emitter->Update(dt);
    }
    // The dying are collected first and killed afterwards, because detaching one while walking the
    // container would invalidate the loop's iterator.
    m_dying.Clear();
    for (auto& entry : m_emittersLive) {
        EmitterObj* emitter = static_cast<EmitterObj*>(entry.second);
        // If the list cannot grow, the search stops here; the emitters left out are found again
        // next frame.
        if (emitter->ShouldDie() && !m_dying.PushBack(emitter))
            break;
    }
    m_banks.Update();
    while (!m_dying.Empty()) {
        EmitterObj* emitter = m_dying.Back();
        m_dying.PopBack();
        // KillEmitter deletes the object and does not touch the containers, so the entry has to go
        // first.
        m_emittersLive.Detach(emitter->GetId());
        KillEmitter(emitter);
    }
}

void SonvelEngineInternal::SetMasterGain(float gain, float fadeTime)
{
    if (!(fadeTime > 0))
        fadeTime = 0;
    // The extra 0.001 keeps the fade from having zero length: a request for 0 seconds becomes one
    // of a millisecond. Negative or not-a-number times were turned into 0 above.
    m_masterFade.Start(Clamp01(gain), fadeTime + 0.001f);
}

// Starts a separate fade for each group whose bit is set; the others keep the fade they are in.
void SonvelEngineInternal::SetGroupGain(unsigned int groupMask, float gain, float fadeTime)
{
    if (!(fadeTime > 0))
        fadeTime = 0;
    for (int g = 0; g < kGroupCount; ++g)
        if (groupMask & (1u << g))
            m_groupFades[g].Start(Clamp01(gain), fadeTime + 0.001f);
}

float SonvelEngineInternal::GetGroupGain(int group) const
{
    // Returns where the fade is heading: right after a three second fade to 0.2 has been started
    // this already says 0.2.
    return group >= 0 && group < kGroupCount ? m_groupFades[group].target : 0.0f;
}

// --- emitters --------------------------------------------------------------------------------

EmitterHandle SonvelEngineInternal::AddEmitter(EmitterObj* emitter, DataObj* source)
{
    // An emitter starts in its source's group, and SetGroup can move it later without affecting
    // the source.
    emitter->m_group = source->m_group;
    // Through this list of ids ReleaseSource finds the emitters that must die before the source
    // does.
    source->RegisterEmitter(emitter->GetId());
    EmitterHandle handle(emitter->GetId(), &s_sonvelEngineInternal, emitter,
                         m_timeStamps[emitter->GetTimeStampSlot()], emitter->GetTimeStampSlot());
    m_emittersPending.Add(emitter);
    return handle;
}

// Builds a complete emitter before returning: cursors, driver voice, object, buffers. Each step
// that fails undoes the earlier ones and gives an empty handle.
EmitterHandle SonvelEngineInternal::CreateEmitter(DataHandle& handle, int priority,
                                                  void* driverSourceParams)
{
    DataObj* source = ResolveData(handle);
    if (!source) {
        Log(SONVEL_LOG_INFO, "Could not get a data source, cannot create emitter");
        return EmitterHandle();
    }
    if (source->m_state != SONVEL_DATA_READY) {
        Log(SONVEL_LOG_INFO, "Data source not ready yet, cannot create emitter");
        return EmitterHandle();
    }
    // Every emitter gets its own pair of cursors on the shared stream and decoder, so one source
    // can play several times at different positions.
    StreamCursorInterface* streamCursor = source->m_stream->CreateNewCursor();
    DecoderCursorInterface* cursor =
        streamCursor ? source->m_decoder->CreateNewCursor(streamCursor) : nullptr;
    // Captures by reference, so it sees the cursors as they are when called. The decoder cursor
    // goes first because it reads through the stream cursor.
    auto destroyCursors = [&] {
        source->m_decoder->DestroyCursor(cursor);
        if (streamCursor)
            source->m_stream->DestroyCursor(streamCursor);
    };
    if (!cursor) {
        destroyCursors();
        return EmitterHandle();
    }
    TrackParams params = cursor->GetTrackParams();
    DriverSourceInterface* voice = nullptr;
    if (params.channels >= 1 && m_driver)
        voice = m_driver->CreateDriverSource(&params, driverSourceParams, priority);
    if (!voice) {
        destroyCursors();
        return EmitterHandle();
    }
    // A size below 1 means no usable buffer; the emitter is then not made and takes the same
    // clean-up path as a failed allocation.
    const int size = EmitterBufferSize(voice, cursor, params, true);
    EmitterObj* emitter = size > 0 ? New<EmitterObj>(m_emittersLive.GetFreeHandleId(), NextSlot(),
                                                     priority, source->m_priorityBankId, size,
                                                     voice, streamCursor, cursor, source)
                                   : nullptr;
    if (!emitter) {
        destroyCursors();
        // No test for the driver is needed: a voice exists here, and only the driver could have
        // made it.
        m_driver->DestroyDriverSource(voice);
        return EmitterHandle();
    }
    emitter->MakeBuffers();
    return AddEmitter(emitter, source);
}

EmitterHandle SonvelEngineInternal::CreateEmitterAsync(DataHandle& handle, int priority,
                                                       void* driverSourceParams)
{
    DataObj* source = ResolveData(handle);
    // The source itself must be fully loaded already; only the emitter's own cursors and buffers
    // are left for later.
    if (!source || source->m_state != SONVEL_DATA_READY || !source->m_stream ||
        !source->m_decoder || source->m_params.channels <= 0 || !m_driver)
        return EmitterHandle();
    // A copy, because the driver receives a pointer and the source's own parameters are shared by
    // all its emitters.
    TrackParams params = source->m_params;
    DriverSourceInterface* voice =
        m_driver->CreateDriverSource(&params, driverSourceParams, priority);
    if (!voice)
        return EmitterHandle();
    // Null cursors and a buffer size of 0 mark what has not been opened yet. KillEmitter can
    // therefore meet an emitter without a stream cursor and tests for it.
    EmitterObj* emitter =
        New<EmitterObj>(m_emittersLive.GetFreeHandleId(), NextSlot(), priority,
                        source->m_priorityBankId, 0, voice, nullptr, nullptr, source);
    if (!emitter) {
        m_driver->DestroyDriverSource(voice);
        return EmitterHandle();
    }
    return AddEmitter(emitter, source);
}

// Takes an emitter apart and deletes it. The caller must have detached it from its container, and
// the source must still exist, since the cursors go back to its decoder and stream.
void SonvelEngineInternal::KillEmitter(EmitterObj* emitter)
{
    ++m_timeStamps[emitter->GetTimeStampSlot()];
    // The bank keeps a pointer to the emitter, so it has to let go before the object is deleted.
    RemoveFromBank(emitter);
    if (m_driver)
        m_driver->DestroyDriverSource(emitter->GetVoice());
    DataObj* source = emitter->GetSource();
    source->m_decoder->DestroyCursor(emitter->GetCursor());
    if (emitter->GetStreamCursor())
        source->m_stream->DestroyCursor(emitter->GetStreamCursor());
    source->UnregisterEmitter(emitter->GetId());
    // The source may have been waiting for its last emitter, so it is examined at the next update.
    // Inside ReleaseSource this does nothing, because m_queued is already set there.
    QueueSource(source);
    Delete(emitter);
}

void SonvelEngineInternal::KillEmitter(EmitterHandle& handle)
{
    EmitterObj* emitter = ResolveEmitter(handle);
    if (!emitter)
        return;
    // The emitter may have been created this frame and still be pending, so a miss in the live
    // container leads to the other one.
    if (!m_emittersLive.Detach(emitter->GetId()))
        m_emittersPending.Detach(emitter->GetId());
    KillEmitter(emitter);
}

// m_inBank makes repeated calls harmless: Stop followed by KillEmitter removes the emitter from
// its bank once.
void SonvelEngineInternal::RemoveFromBank(EmitterObj* emitter)
{
    if (emitter->m_inBank) {
        m_banks.RemoveEmitter(emitter->m_bankId, emitter);
        emitter->m_inBank = false;
    }
}

DataHandle SonvelEngineInternal::GetData(EmitterHandle& handle)
{
    EmitterObj* emitter = ResolveEmitter(handle);
    if (!emitter)
        return DataHandle();
    DataObj* source = emitter->GetSource();
    // Passes no pointer, so the first use of the handle goes through Resolve's lookup by id.
    return DataHandle(source->GetId(), &s_sonvelEngineInternal, nullptr,
                      m_timeStamps[source->GetTimeStampSlot()], source->GetTimeStampSlot());
}

void SonvelEngineInternal::SetUserData(EmitterHandle& handle, EmitterHandleUserData& data)
{
    if (EmitterObj* emitter = ResolveEmitter(handle))
        emitter->m_userData = data;
}

EmitterHandleUserData SonvelEngineInternal::GetUserData(EmitterHandle& handle)
{
    EmitterObj* emitter = ResolveEmitter(handle);
    return emitter ? emitter->m_userData : -1;
}

void SonvelEngineInternal::SetAutoKillAfterDone(EmitterHandle& handle, bool kill)
{
    if (EmitterObj* emitter = ResolveEmitter(handle))
        emitter->m_autoKill = kill;
}

void SonvelEngineInternal::SetGain(EmitterHandle& handle, float gain, float fadeTime)
{
    if (EmitterObj* emitter = ResolveEmitter(handle))
        emitter->SetGain(gain, fadeTime);
}

float SonvelEngineInternal::GetGain(EmitterHandle& handle)
{
    EmitterObj* emitter = ResolveEmitter(handle);
    // A dead handle gives 0, the same as a silent emitter.
    return emitter ? emitter->GetGain() : 0.0f;
}

void SonvelEngineInternal::SetLoop(EmitterHandle& handle, bool loop)
{
    if (EmitterObj* emitter = ResolveEmitter(handle))
        emitter->SetLoop(loop);
}

void SonvelEngineInternal::SetPitch(EmitterHandle& handle, float pitch, float fadeTime)
{
    if (EmitterObj* emitter = ResolveEmitter(handle))
        emitter->SetPitch(pitch, fadeTime);
}

float SonvelEngineInternal::GetPitch(EmitterHandle& handle)
{
    EmitterObj* emitter = ResolveEmitter(handle);
    return emitter ? emitter->GetPitch() : 0.0f;
}

// Starts an emitter if its priority bank accepts it. Play and PlayAllEmitters both come through
// here, so neither can get round the bank's limits.
void SonvelEngineInternal::EnginePlay(EmitterObj* emitter, bool loop, float fadeIn)
{
    // Leaves the bank before entering it again, so an emitter that is played twice does not take
    // two places.
    RemoveFromBank(emitter);
    if (m_banks.AddEmitter(emitter->m_bankId, emitter)) {
        // An emitter that is still playing is reset first, so a second Play restarts it.
        if (emitter->IsPlaying())
            emitter->Reset();
        emitter->Play(fadeIn);
        emitter->SetLoop(loop);
        emitter->m_inBank = true;
    } else {
        emitter->m_inBank = false;
        // Refused by the bank: stopped without a fade, since it holds no place in which to fade
        // out.
        emitter->Stop(0);
    }
}

void SonvelEngineInternal::EngineStop(EmitterObj* emitter, float fadeOut)
{
    // The place is given up at once, not at the end of the fade, so another emitter can take it
    // while this one is still fading out.
    RemoveFromBank(emitter);
    emitter->Stop(fadeOut);
}

void SonvelEngineInternal::Play(EmitterHandle& handle, bool loop, float fadeIn)
{
    if (EmitterObj* emitter = ResolveEmitter(handle))
        EnginePlay(emitter, loop, fadeIn);
}

void SonvelEngineInternal::Stop(EmitterHandle& handle, float fadeOut)
{
    if (EmitterObj* emitter = ResolveEmitter(handle))
        EngineStop(emitter, fadeOut);
}

void SonvelEngineInternal::Pause(EmitterHandle& handle, float fadeOut)
{
    if (EmitterObj* emitter = ResolveEmitter(handle))
        emitter->Pause(fadeOut);
}

void SonvelEngineInternal::Resume(EmitterHandle& handle, float fadeIn)
{
    if (EmitterObj* emitter = ResolveEmitter(handle))
        emitter->Resume(fadeIn);
}

// Visits live and pending emitters, so the group operations also reach those created this frame.
// The visitor must not create or kill emitters, as that would change a container during the walk.
template <typename F> void SonvelEngineInternal::ForEachEmitter(F visit)
{
    for (HandlableContainer* map : {&m_emittersLive, &m_emittersPending})
        for (auto& entry : *map)
            visit(static_cast<EmitterObj*>(entry.second));
}

template <typename F> void SonvelEngineInternal::ForEachEmitter(unsigned int groupMask, F visit)
{
    ForEachEmitter([&](EmitterObj* emitter) {
        // Group 3 is tested with bit value 8. The shift is defined because m_group is kept within
        // 0 ... 31.
        if (groupMask & (1u << emitter->m_group))
            visit(emitter);
    });
}

int SonvelEngineInternal::GetAllEmitters(EmitterHandle* out, int max)
{
    if (!out)
        return 0;
    int written = 0;
    ForEachEmitter([&](EmitterObj* emitter) {
        // The visitor cannot end the walk, so once the array is full the remaining emitters are
        // simply passed over.
        if (written < max)
            out[written++] = EmitterHandle(emitter->GetId(), &s_sonvelEngineInternal, emitter,
                                           m_timeStamps[emitter->GetTimeStampSlot()],
                                           emitter->GetTimeStampSlot());
    });
    return written;
}

void SonvelEngineInternal::PlayAllEmitters(unsigned int groupMask, float fadeTime)
{
    // Keeps each emitter's own loop setting. Emitters that are playing already are restarted, as
    // with a single Play.
    ForEachEmitter(groupMask, [&](EmitterObj* e) { EnginePlay(e, e->GetAppliedLoop(), fadeTime); });
}

void SonvelEngineInternal::StopAllEmitters(unsigned int groupMask, float fadeTime)
{
    ForEachEmitter(groupMask, [&](EmitterObj* e) { EngineStop(e, fadeTime); });
}

void SonvelEngineInternal::PauseAllEmitters(unsigned int groupMask, float fadeTime)
{
    ForEachEmitter(groupMask, [&](EmitterObj* e) { e->Pause(fadeTime); });
}

void SonvelEngineInternal::ResumeAllEmitters(unsigned int groupMask, float fadeTime)
{
    ForEachEmitter(groupMask, [&](EmitterObj* e) { e->Resume(fadeTime); });
}

void SonvelEngineInternal::SetGroup(EmitterHandle& handle, int group)
{
    EmitterObj* emitter = ResolveEmitter(handle);
    if (!emitter)
        return;
    // The group indexes the gain array and is used as a shift count, so it must be valid: 40 is
    // logged and becomes 0. The new group's gain applies from the next UpdateEmitters.
    if (group < 0 || group >= kGroupCount) {
        Log(SONVEL_LOG_INFO,
            "Emitter group Id cannot be %d (needs %d~%d), set to k_nSonvelGroupId_default\n", group,
            0, kGroupCount - 1);
        group = 0;
    }
    emitter->m_group = group;
}

int SonvelEngineInternal::GetGroup(EmitterHandle& handle)
{
    EmitterObj* emitter = ResolveEmitter(handle);
    // A dead handle gives 0, which is also a real group.
    return emitter ? emitter->m_group : 0;
}

float SonvelEngineInternal::GetPlayCursor(EmitterHandle& handle)
{
    EmitterObj* emitter = ResolveEmitter(handle);
    return emitter && emitter->GetVoice() ? emitter->GetPlayCursor() : 0.0f;
}

void SonvelEngineInternal::SetPlayCursor(EmitterHandle& handle, float seconds)
{
    if (EmitterObj* emitter = ResolveEmitter(handle))
        emitter->SetPlayCursor(seconds);
}

bool SonvelEngineInternal::IsReady(EmitterHandle& handle)
{
    EmitterObj* emitter = ResolveEmitter(handle);
    return emitter && emitter->IsReady();
}

bool SonvelEngineInternal::IsValid(EmitterHandle& handle)
{
    return ResolveEmitter(handle) != nullptr;
}

bool SonvelEngineInternal::IsAlive(EmitterHandle& handle)
{
    EmitterObj* emitter = ResolveEmitter(handle);
    // Stricter than IsValid: an emitter that is due to die still resolves until UpdateEmitters
    // removes it, but is no longer alive here.
    return emitter && !emitter->ShouldDie();
}

bool SonvelEngineInternal::IsPlaying(EmitterHandle& handle)
{
    EmitterObj* emitter = ResolveEmitter(handle);
    return emitter && emitter->IsPlaying();
}

bool SonvelEngineInternal::IsDone(EmitterHandle& handle)
{
    EmitterObj* emitter = ResolveEmitter(handle);
    // A missing emitter counts as done, so code polling for the end also stops when the emitter
    // has been destroyed in between.
    return !emitter || emitter->IsDone();
}

int SonvelEngineInternal::GetStatus(EmitterHandle& handle)
{
    EmitterObj* emitter = ResolveEmitter(handle);
    return emitter ? emitter->GetStatus() : 0;
}

// --- 3D --------------------------------------------------------------------------------------

void SonvelEngineInternal::Set3DEmitterVector(EmitterHandle& handle, int id, float x, float y,
                                              float z)
{
    if (EmitterObj* emitter = ResolveEmitter(handle))
        emitter->Set3DVector(id, x, y, z);
}

void SonvelEngineInternal::Get3DEmitterVector(EmitterHandle& handle, int id, float& x, float& y,
                                              float& z)
{
    // When the emitter is gone the three outputs keep whatever the caller put in them.
    if (EmitterObj* emitter = ResolveEmitter(handle))
        emitter->Get3DVector(id, x, y, z);
}

void SonvelEngineInternal::Set3DEmitterParameters(EmitterHandle& handle,
                                                  const Sonvel3DEmitterParameters& p)
{
    EmitterObj* emitter = ResolveEmitter(handle);
    if (!emitter)
        return;
    // Parameter 0 is the only integer one and is sent by itself; 1 to 7 are floats and go through
    // the table.
    emitter->Set3DParameteri(0, p.relative);
    // Ordered by parameter id, shifted by one: id 3 takes values[2], the rolloff. The table in
    // Get3DEmitterParameters must keep the same order, or values would come back in the wrong
    // fields.
    const float values[7] = {p.maxDistance, p.referenceDistance, p.rolloff,   p.coneInner,
                             p.coneOuter,   p.coneOuterGain,     p.parameter7};
    for (int id = 1; id <= 7; ++id)
        emitter->Set3DParameterf(id, values[id - 1]);
}

void SonvelEngineInternal::Get3DEmitterParameters(EmitterHandle& handle,
                                                  Sonvel3DEmitterParameters& p)
{
    EmitterObj* emitter = ResolveEmitter(handle);
    if (!emitter)
        return;
    p.relative = emitter->Get3DParameteri(0);
    float* values[7] = {&p.maxDistance, &p.referenceDistance, &p.rolloff,   &p.coneInner,
                        &p.coneOuter,   &p.coneOuterGain,     &p.parameter7};
    for (int id = 1; id <= 7; ++id)
        *values[id - 1] = emitter->Get3DParameterf(id);
}

void SonvelEngineInternal::Set3DEmitterParameterf(EmitterHandle& handle, int id, float value)
{
    if (EmitterObj* emitter = ResolveEmitter(handle))
        emitter->Set3DParameterf(id, value);
}

void SonvelEngineInternal::Set3DEmitterParameteri(EmitterHandle& handle, int id, int value)
{
    if (EmitterObj* emitter = ResolveEmitter(handle))
        emitter->Set3DParameteri(id, value);
}

void SonvelEngineInternal::Get3DEmitterParameterf(EmitterHandle& handle, int id, float& value)
{
    if (EmitterObj* emitter = ResolveEmitter(handle))
        value = emitter->Get3DParameterf(id);
}

void SonvelEngineInternal::Get3DEmitterParameteri(EmitterHandle& handle, int id, int& value)
{
    if (EmitterObj* emitter = ResolveEmitter(handle))
        value = emitter->Get3DParameteri(id);
}

void SonvelEngineInternal::Set3DListenerPosition(float x, float y, float z)
{
    m_listenerPosition[0] = x;
    m_listenerPosition[1] = y;
    m_listenerPosition[2] = z;
    // Stored and flagged only; UpdateEmitters passes the vector to the driver. The getters read
    // the stored copy and so see the new value at once.
    m_changed[SONVEL_DRIVER_LISTENER_POSITION] = true;
}

void SonvelEngineInternal::Set3DListenerVelocity(float x, float y, float z)
{
    m_listenerVelocity[0] = x;
    m_listenerVelocity[1] = y;
    m_listenerVelocity[2] = z;
    m_changed[SONVEL_DRIVER_LISTENER_VELOCITY] = true;
}

void SonvelEngineInternal::Set3DListenerOrientation(float atX, float atY, float atZ, float upX,
                                                    float upY, float upZ)
{
    // Six values in a row, the at vector followed by the up vector; the driver receives them as
    // one block.
    const float values[6] = {atX, atY, atZ, upX, upY, upZ};
    for (int i = 0; i < 6; ++i)
        m_listenerOrientation[i] = values[i];
    m_changed[SONVEL_DRIVER_LISTENER_ORIENTATION] = true;
}

void SonvelEngineInternal::Get3DListenerPosition(float& x, float& y, float& z) const
{
    x = m_listenerPosition[0];
    y = m_listenerPosition[1];
    z = m_listenerPosition[2];
}

void SonvelEngineInternal::Get3DListenerVelocity(float& x, float& y, float& z) const
{
    x = m_listenerVelocity[0];
    y = m_listenerVelocity[1];
    z = m_listenerVelocity[2];
}

void SonvelEngineInternal::Get3DListenerOrientation(float& atX, float& atY, float& atZ, float& upX,
                                                    float& upY, float& upZ) const
{
    atX = m_listenerOrientation[0];
    atY = m_listenerOrientation[1];
    atZ = m_listenerOrientation[2];
    upX = m_listenerOrientation[3];
    upY = m_listenerOrientation[4];
    upZ = m_listenerOrientation[5];
}

void SonvelEngineInternal::Set3DGeneralParameter(const Sonvel3DGeneralParameters& p)
{
    m_general = p;
    // Flags all three parameters, even those whose value did not change.
    m_changed[0] = m_changed[1] = m_changed[2] = true;
}

void SonvelEngineInternal::Set3DGeneralParameterf(int id, float value)
{
    // Any other id returns before m_changed is written, so a wrong id can neither index past the
    // flags nor resend something else.
    if (id == 0)
        m_general.dopplerFactor = value;
    else if (id == 1)
        m_general.speedOfSound = value;
    else
        return;
    m_changed[id] = true;
}

void SonvelEngineInternal::Set3DGeneralParameteri(int id, int value)
{
    // The only integer parameter among the general ones; the float ids 0 and 1 are ignored here.
    if (id != 2)
        return;
    m_general.distanceModel = value;
    m_changed[2] = true;
}

void SonvelEngineInternal::Get3DGeneralParameterf(int id, float& value) const
{
    // With an unknown id the output stays as the caller set it.
    if (id == 0)
        value = m_general.dopplerFactor;
    else if (id == 1)
        value = m_general.speedOfSound;
}

void SonvelEngineInternal::Get3DGeneralParameteri(int id, int& value) const
{
    if (id == 2)
        value = m_general.distanceModel;
}

// --- effects, output and diagnostics -----------------------------------------------------------

void SonvelEngineInternal::SetStaticBusRouting(char* routing)
{
    // Nothing is stored here, unlike the 3D values: a call made before there is a driver is lost
    // and has to be repeated after Initialize.
    if (m_driver)
        m_driver->SetStaticBusRouting(routing);
}

void SonvelEngineInternal::SetDynamicBusRouting(char* routing)
{
    if (m_driver)
        m_driver->SetDynamicBusRouting(routing);
}

void SonvelEngineInternal::SetSFXPresetActive(int preset, bool active, float fadeTime)
{
    if (m_driver)
        m_driver->SetSFXPresetActive(preset, active, fadeTime);
}

void SonvelEngineInternal::SetDSPEmitterParameter(EmitterHandle& handle, int id, void* value)
{
    if (EmitterObj* emitter = ResolveEmitter(handle))
        emitter->SetDSPParameter(id, value);
}

void SonvelEngineInternal::SetInteractiveMusicState(EmitterHandle& handle, const char* state)
{
    if (EmitterObj* emitter = ResolveEmitter(handle))
        emitter->SetInteractiveMusicState(state);
}

int SonvelEngineInternal::GetOutputMode()
{
    return m_driver ? m_driver->GetOutputMode() : -1;
}

void SonvelEngineInternal::SetOutputMode(SonvelOutputMode mode)
{
    if (m_driver)
        m_driver->SetOutputMode(mode);
}

void SonvelEngineInternal::PrintDebug()
{
    if (m_driver)
        m_driver->PrintDebug();
    const char* row = "#################################################\n";
    // Lists live sources only; anything created since the last update is still pending and does
    // not show up.
    for (auto& entry : m_dataLive) {
        DataObj* source = static_cast<DataObj*>(entry.second);
        // Counts the source's emitters that have reached the live container, whether or not they
        // are playing.
        int active = 0;
        for (int64_t id : source->m_emitters)
            if (m_emittersLive.Find(id))
                ++active;
        Log(SONVEL_LOG_ERROR, "%s", row);
        Log(SONVEL_LOG_ERROR, "#    Data source Id : %lld\n",
            static_cast<long long>(source->GetId()));
        Log(SONVEL_LOG_ERROR, "#    Stream : %d\n",
            source->m_stream ? source->m_stream->GetType() : -1);
        Log(SONVEL_LOG_ERROR, "#    Decoder : %d\n",
            source->m_decoder ? source->m_decoder->GetType() : -1);
        Log(SONVEL_LOG_ERROR, "#    Sampling Rate : %d\n", source->m_params.sampleRate);
        Log(SONVEL_LOG_ERROR, "#    Channels : %d\n", source->m_params.channels);
        Log(SONVEL_LOG_ERROR, "#    Bits per sample(per channel) : %d\n",
            source->m_params.bitsPerSample);
        Log(SONVEL_LOG_ERROR, "#    Duration : %4.3f s\n",
            source->m_params.sampleRate > 0
                ? static_cast<double>(source->m_params.numSamples) / source->m_params.sampleRate
                : 0.0);
        Log(SONVEL_LOG_ERROR, "#    GroupId : %d\n", source->m_group);
        Log(SONVEL_LOG_ERROR, "#    Reference count : %d\n", source->GetReferenceCount());
        Log(SONVEL_LOG_ERROR, "#    Active Emitter : %d\n", active);
        Log(SONVEL_LOG_ERROR, "%s", row);
        for (int64_t id : source->m_emitters) {
            EmitterObj* emitter = static_cast<EmitterObj*>(m_emittersLive.Find(id));
            // An id without a live emitter belongs to one that is still pending; it is left out of
            // the listing just as it was left out of the count.
            if (!emitter)
                continue;
            Log(SONVEL_LOG_ERROR, "  #    Emitter Id : %lld\n", static_cast<long long>(id));
            Log(SONVEL_LOG_ERROR, "  #    State : %d\n", emitter->GetVoiceState());
            Log(SONVEL_LOG_ERROR, "  #    GroupId : %d\n", emitter->m_group);
            Log(SONVEL_LOG_ERROR, "  #    Reference count : %d\n", emitter->GetReferenceCount());
        }
    }
}

int SonvelEngineInternal::GetDebugInfo(DebugInfo& info)
{
    // Playing emitters are counted among the live ones, so all the figures describe the state as
    // of the last update and playingEmitters cannot exceed emitters.
    int playing = 0;
    for (auto& entry : m_emittersLive)
        if (static_cast<EmitterObj*>(entry.second)->IsPlaying())
            ++playing;
    info.dataSources = static_cast<int>(m_dataLive.Size());
    info.emitters = static_cast<int>(m_emittersLive.Size());
    info.playingEmitters = playing;
    info.reserved = -1;
    return 1;
}

}  // namespace sonvel
