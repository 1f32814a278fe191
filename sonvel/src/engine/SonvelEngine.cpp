/*
 * Presents the sound engine to callers as one object that holds little logic and passes operations
 * on to SonvelEngineInternal. GetSonvelEngine creates it on first use, Initialize registers the
 * built-in stream and decoder types, Update has to be called repeatedly to advance sources and
 * emitters, and DestroySonvelEngine ends it. Most operations reach the internal engine through
 * Internal, which logs when it is missing; they then return a fixed fallback or do nothing. Both
 * pointers are static, so all callers share one engine.
 */
#include "engine/SonvelEngine.h"

#include <new>

#include "core/SonvelAlloc.h"
#include "core/SonvelLog.h"
#include "decoders/DecoderMPC8.h"
#include "decoders/DecoderMSWav.h"
#include "decoders/DecoderRaw.h"
#include "decoders/DecoderStbVorbis.h"
#include "engine/SonvelEngineInternal.h"
#include "native/DecoderNative.h"
#include "streams/StreamCFile.h"
#include "streams/StreamMemoryBuffer.h"

namespace sonvel {

SonvelEngine* SonvelEngine::s_sonvelEngine = nullptr;
SonvelEngineInternal* SonvelEngine::m_internal = nullptr;

// Every forwarding operation: the engine's result, or the missing-engine result after its line.
#define SONVEL_FORWARD(missing, call)                                                              \
    SonvelEngineInternal* engine = Internal(__func__, __LINE__);                                   \
    return engine ? engine->call : missing
// Used as a whole statement: the caller's semicolon ends it, and an else written after it would
// bind to the hidden if. Both macros expand where they are used, so __func__ and __LINE__ name the
// public operation that was called and not a shared helper.
#define SONVEL_FORWARD_VOID(call)                                                                  \
    if (SonvelEngineInternal* engine = Internal(__func__, __LINE__))                               \
    engine->call

// Creates the engine on the first call. The check takes no lock, so it belongs on the engine's
// thread. When the allocation fails the pointer stays null, and the next call tries again.
SonvelEngine* SonvelEngine::GetSonvelEngine()
{
    if (!s_sonvelEngine) {
        void* block = SonvelAlloc(sizeof(SonvelEngine), SONVEL_MEM_HINT_NONE);
        if (!block) {
            SONVEL_ASSERT_FAILED("SonvelEngine creation failed\n\n");
            return nullptr;
        }
        // Built in place in a block from SonvelAlloc, which is why DestroySonvelEngine uses Delete
        // and not the plain delete operator.
        s_sonvelEngine = new (block) SonvelEngine();
    }
    return s_sonvelEngine;
}

// Clearing the pointer lets a later GetSonvelEngine construct a new object, which then needs
// Initialize again for its stream and decoder types.
void SonvelEngine::DestroySonvelEngine()
{
    Delete(s_sonvelEngine);
    s_sonvelEngine = nullptr;
}

// If this leaves m_internal null, the object still exists and can be called; its operations then
// give their fallback results.
SonvelEngine::SonvelEngine()
{
    m_internal = SonvelEngineInternal::GetSonvelEngineInternal();
}

// Shutdown comes first because it still needs the internal engine. Setting the static pointer to
// null afterwards makes late calls take the missing-engine path instead of reaching a destroyed
// object.
SonvelEngine::~SonvelEngine()
{
    Shutdown();
    Delete(m_internal);
    m_internal = nullptr;
}

// May return null after logging, so callers must test the result. The function name and line are
// passed in because they would otherwise name this helper in the log.
SonvelEngineInternal* SonvelEngine::Internal(const char* function, int line)
{
    if (!m_internal)
        LogAssertion(function, line, "SonvelInternal doesn't exist\n\n");
    return m_internal;
}

void SonvelEngine::Initialize()
{
    SonvelEngineInternal* engine = Internal(__func__, __LINE__);
    if (!engine)
        return;
    engine->Initialize();
    engine->RegisterStreamType(StreamMemoryBufferFactory);
    engine->RegisterStreamType(StreamCFileFactory);
    // The order of these calls matters, because sources are loaded by type number. With the null
    // registration below taking type 5, the five decoders before it count from 0: raw is 0, MSWav
    // 1, StbVorbis 2, MPC8 3 and native 4. A new decoder inserted among them would shift the
    // numbers that callers pass.
    engine->RegisterDecoderType(DecoderRawFactory);
    engine->RegisterDecoderType(DecoderMSWavFactory);
    engine->RegisterDecoderType(DecoderStbVorbisFactory);
    engine->RegisterDecoderType(DecoderMPC8Factory);
    engine->RegisterDecoderType(DecoderNativeFactory);
    // Takes type 5 and leaves it unusable.
    engine->RegisterDecoderType(nullptr);
}

// Tests m_internal directly instead of calling Internal, so suspending without an engine does
// nothing and logs nothing. ResumeEngine and IsEngineSuspended follow the same rule.
void SonvelEngine::SuspendEngine()
{
    if (m_internal)
        m_internal->Suspend();
}

void SonvelEngine::ResumeEngine()
{
    if (m_internal)
        m_internal->Resume();
}

bool SonvelEngine::IsEngineSuspended()
{
    // A missing engine counts as suspended, since it plays nothing.
    return m_internal ? m_internal->IsSuspended() : true;
}

void SonvelEngine::Update(float dt)
{
    SonvelEngineInternal* engine = Internal(__func__, __LINE__);
    if (!engine)
        return;
    // Sources go first, so whatever this step changes in them is already visible to the emitters
    // in the same update. Only the emitters receive the elapsed time.
    engine->UpdateSources();
    engine->UpdateEmitters(dt);
}

// The result is the type number to pass when loading. Without an engine it is -1, which names no
// type.
int SonvelEngine::RegisterStreamType(StreamFactory factory)
{
    SONVEL_FORWARD(-1, RegisterStreamType(factory));
}

int SonvelEngine::RegisterDecoderType(DecoderFactory factory)
{
    SONVEL_FORWARD(-1, RegisterDecoderType(factory));
}

bool SonvelEngine::SetPriorityBank(int bank, int minPriority, int maxEmitters,
                                   PriorityBankBehavior behavior)
{
    // False also stands for a missing engine, so the caller must look at the log to tell that from
    // a bank that does not exist.
    SONVEL_FORWARD(false, SetPriorityBank(bank, minPriority, maxEmitters, behavior));
}

// Without an engine the result is a default handle: its id is -1, so IsInvalid is true, and it has
// no engine pointer, so copying or destroying it touches no count.
DataHandle SonvelEngine::LoadDataSource(int streamType, void* streamParams, int decoderType,
                                        void* decoderParams, int group)
{
    SONVEL_FORWARD(DataHandle(),
                   LoadDataSource(streamType, streamParams, decoderType, decoderParams, group));
}

DataHandle SonvelEngine::LoadDataSourceAsync(int streamType, void* streamParams, int decoderType,
                                             void* decoderParams, int group,
                                             SonvelSourceLoadingFlags flags)
{
    SONVEL_FORWARD(DataHandle(), LoadDataSourceAsync(streamType, streamParams, decoderType,
                                                     decoderParams, group, flags));
}

// The handle is taken by non-const reference, here as in the other operations. Passing it on
// changes no reference count, but a temporary cannot be bound: the result of a load has to be
// stored in a variable first.
DataHandle SonvelEngine::ConvertToRawSource(DataHandle& handle)
{
    SONVEL_FORWARD(DataHandle(), ConvertToRawSource(handle));
}

DataHandle SonvelEngine::ConvertToRamBufferSource(DataHandle& handle)
{
    SONVEL_FORWARD(DataHandle(), ConvertToRamBufferSource(handle));
}

void SonvelEngine::SetUserData(DataHandle& handle, DataHandleUserData& data)
{
    SONVEL_FORWARD_VOID(SetUserData(handle, data));
}

DataHandleUserData SonvelEngine::GetUserData(DataHandle& handle)
{
    // The fallback -1 looks the same as user data of -1 stored by the caller.
    SONVEL_FORWARD(-1, GetUserData(handle));
}

void SonvelEngine::SetPriorityBankId(DataHandle& handle, int bank)
{
    SONVEL_FORWARD_VOID(SetPriorityBankId(handle, bank));
}

void SonvelEngine::SetUid(DataHandle& handle, int uid)
{
    SONVEL_FORWARD_VOID(SetUid(handle, uid));
}

int SonvelEngine::GetUid(DataHandle& handle)
{
    SONVEL_FORWARD(-1, GetUid(handle));
}

void SonvelEngine::ReleaseDatasource(DataHandle& handle)
{
    SONVEL_FORWARD_VOID(ReleaseDatasource(handle));
}

// Takes a mask, which can cover several groups in one call, while the overload above takes a
// single handle.
void SonvelEngine::ReleaseDatasource(unsigned int groupMask)
{
    SONVEL_FORWARD_VOID(ReleaseDatasource(groupMask));
}

// A result of 0 without an engine leaves out untouched, so callers should read only as many
// entries as the returned count.
int SonvelEngine::GetEmitterHandles(DataHandle& handle, EmitterHandle* out, int max)
{
    SONVEL_FORWARD(0, GetEmitterHandles(handle, out, max));
}

int SonvelEngine::GetAllDataSources(DataHandle* out, int max)
{
    SONVEL_FORWARD(0, GetAllDataSources(out, max));
}

// Also false while no engine exists, so a loop that waits for true does not end until the source
// is loaded through an existing engine.
bool SonvelEngine::IsReady(DataHandle& handle)
{
    SONVEL_FORWARD(false, IsReady(handle));
}

bool SonvelEngine::IsValid(DataHandle& handle)
{
    SONVEL_FORWARD(false, IsValid(handle));
}

float SonvelEngine::GetDuration(DataHandle& handle)
{
    SONVEL_FORWARD(0.0f, GetDuration(handle));
}

EmitterHandle SonvelEngine::CreateEmitter(DataHandle& handle, int priority,
                                          void* driverSourceParams)
{
    SONVEL_FORWARD(EmitterHandle(), CreateEmitter(handle, priority, driverSourceParams));
}

EmitterHandle SonvelEngine::CreateEmitterAsync(DataHandle& handle, int priority,
                                               void* driverSourceParams)
{
    SONVEL_FORWARD(EmitterHandle(), CreateEmitterAsync(handle, priority, driverSourceParams));
}

void SonvelEngine::SetUserData(EmitterHandle& handle, EmitterHandleUserData& data)
{
    SONVEL_FORWARD_VOID(SetUserData(handle, data));
}

EmitterHandleUserData SonvelEngine::GetUserData(EmitterHandle& handle)
{
    SONVEL_FORWARD(-1, GetUserData(handle));
}

void SonvelEngine::KillEmitter(EmitterHandle& handle)
{
    SONVEL_FORWARD_VOID(KillEmitter(handle));
}

// A valid handle returned here holds its own reference on the source, which lasts until the
// caller's copy is destroyed or assigned over.
DataHandle SonvelEngine::GetData(EmitterHandle& handle)
{
    SONVEL_FORWARD(DataHandle(), GetData(handle));
}

void SonvelEngine::SetAutoKillAfterDone(EmitterHandle& handle, bool kill)
{
    SONVEL_FORWARD_VOID(SetAutoKillAfterDone(handle, kill));
}

void SonvelEngine::SetGain(EmitterHandle& handle, float gain, float fadeTime)
{
    SONVEL_FORWARD_VOID(SetGain(handle, gain, fadeTime));
}

// The fallback 0 reads as silence, so it cannot be told from an emitter whose gain is really 0.
float SonvelEngine::GetGain(EmitterHandle& handle)
{
    SONVEL_FORWARD(0.0f, GetGain(handle));
}

void SonvelEngine::SetLoop(EmitterHandle& handle, bool loop)
{
    SONVEL_FORWARD_VOID(SetLoop(handle, loop));
}

void SonvelEngine::SetPitch(EmitterHandle& handle, float pitch, float fadeTime)
{
    SONVEL_FORWARD_VOID(SetPitch(handle, pitch, fadeTime));
}

float SonvelEngine::GetPitch(EmitterHandle& handle)
{
    SONVEL_FORWARD(0.0f, GetPitch(handle));
}

void SonvelEngine::Play(EmitterHandle& handle, bool loop, float fadeIn)
{
    SONVEL_FORWARD_VOID(Play(handle, loop, fadeIn));
}

void SonvelEngine::Stop(EmitterHandle& handle, float fadeOut)
{
    SONVEL_FORWARD_VOID(Stop(handle, fadeOut));
}

void SonvelEngine::Pause(EmitterHandle& handle, float fadeOut)
{
    SONVEL_FORWARD_VOID(Pause(handle, fadeOut));
}

void SonvelEngine::Resume(EmitterHandle& handle, float fadeIn)
{
    SONVEL_FORWARD_VOID(Resume(handle, fadeIn));
}

// Unlike GetAllDataSources this logs nothing without an engine; it quietly reports 0 emitters.
int SonvelEngine::GetAllEmitters(EmitterHandle* out, int max)
{
    return m_internal ? m_internal->GetAllEmitters(out, max) : 0;
}

void SonvelEngine::PlayAllEmitters(unsigned int groupMask, float fadeTime)
{
    SONVEL_FORWARD_VOID(PlayAllEmitters(groupMask, fadeTime));
}

void SonvelEngine::StopAllEmitters(unsigned int groupMask, float fadeTime)
{
    SONVEL_FORWARD_VOID(StopAllEmitters(groupMask, fadeTime));
}

void SonvelEngine::PauseAllEmitters(unsigned int groupMask, float fadeTime)
{
    SONVEL_FORWARD_VOID(PauseAllEmitters(groupMask, fadeTime));
}

void SonvelEngine::ResumeAllEmitters(unsigned int groupMask, float fadeTime)
{
    SONVEL_FORWARD_VOID(ResumeAllEmitters(groupMask, fadeTime));
}

void SonvelEngine::SetGroup(EmitterHandle& handle, int group)
{
    SONVEL_FORWARD_VOID(SetGroup(handle, group));
}

int SonvelEngine::GetGroup(EmitterHandle& handle)
{
    // The fallback 0 is also an ordinary int a group could have, so it does not by itself show
    // that the engine is missing.
    SONVEL_FORWARD(0, GetGroup(handle));
}

float SonvelEngine::GetPlayCursor(EmitterHandle& handle)
{
    SONVEL_FORWARD(0.0f, GetPlayCursor(handle));
}

void SonvelEngine::SetPlayCursor(EmitterHandle& handle, float seconds)
{
    SONVEL_FORWARD_VOID(SetPlayCursor(handle, seconds));
}

bool SonvelEngine::IsReady(EmitterHandle& handle)
{
    SONVEL_FORWARD(false, IsReady(handle));
}

bool SonvelEngine::IsValid(EmitterHandle& handle)
{
    SONVEL_FORWARD(false, IsValid(handle));
}

bool SonvelEngine::IsAlive(EmitterHandle& handle)
{
    SONVEL_FORWARD(false, IsAlive(handle));
}

bool SonvelEngine::IsPlaying(EmitterHandle& handle)
{
    SONVEL_FORWARD(false, IsPlaying(handle));
}

bool SonvelEngine::IsDone(EmitterHandle& handle)
{
    // The one state query here whose fallback is true: without an engine nothing is left to play,
    // so a caller that waits for the end of a sound is released.
    SONVEL_FORWARD(true, IsDone(handle));
}

int SonvelEngine::GetStatus(EmitterHandle& handle)
{
    SONVEL_FORWARD(0, GetStatus(handle));
}

void SonvelEngine::SetMasterGain(float gain, float fadeTime)
{
    SONVEL_FORWARD_VOID(SetMasterGain(gain, fadeTime));
}

float SonvelEngine::GetMasterGain()
{
    SONVEL_FORWARD(0.0f, GetMasterGain());
}

// Takes a mask of groups, whereas GetGroupGain takes one group number. The two arguments are not
// interchangeable.
void SonvelEngine::SetGroupGain(unsigned int groupMask, float gain, float fadeTime)
{
    SONVEL_FORWARD_VOID(SetGroupGain(groupMask, gain, fadeTime));
}

float SonvelEngine::GetGroupGain(int group)
{
    SONVEL_FORWARD(0.0f, GetGroupGain(group));
}

void SonvelEngine::Set3DEmitterPosition(EmitterHandle& handle, float x, float y, float z)
{
    // The three emitter vectors share one internal setter and are told apart by number: 8 for
    // position, 9 for velocity, 10 for direction. The getters below must use the same numbers, or
    // a caller would read back a different vector from the one it set.
    SONVEL_FORWARD_VOID(Set3DEmitterVector(handle, 8, x, y, z));
}

void SonvelEngine::Set3DEmitterVelocity(EmitterHandle& handle, float x, float y, float z)
{
    SONVEL_FORWARD_VOID(Set3DEmitterVector(handle, 9, x, y, z));
}

void SonvelEngine::Set3DEmitterDirection(EmitterHandle& handle, float x, float y, float z)
{
    SONVEL_FORWARD_VOID(Set3DEmitterVector(handle, 10, x, y, z));
}

// Without an engine x, y and z keep the values they had, as no fallback is written through the
// references. The other getters that return through references behave alike, so callers should
// initialize their variables first.
void SonvelEngine::Get3DEmitterPosition(EmitterHandle& handle, float& x, float& y, float& z)
{
    SONVEL_FORWARD_VOID(Get3DEmitterVector(handle, 8, x, y, z));
}

void SonvelEngine::Get3DEmitterVelocity(EmitterHandle& handle, float& x, float& y, float& z)
{
    SONVEL_FORWARD_VOID(Get3DEmitterVector(handle, 9, x, y, z));
}

void SonvelEngine::Get3DEmitterDirection(EmitterHandle& handle, float& x, float& y, float& z)
{
    SONVEL_FORWARD_VOID(Get3DEmitterVector(handle, 10, x, y, z));
}

void SonvelEngine::Set3DEmitterParameters(EmitterHandle& handle, const Sonvel3DEmitterParameters& p)
{
    SONVEL_FORWARD_VOID(Set3DEmitterParameters(handle, p));
}

void SonvelEngine::Get3DEmitterParameters(EmitterHandle& handle, Sonvel3DEmitterParameters& p)
{
    SONVEL_FORWARD_VOID(Get3DEmitterParameters(handle, p));
}

void SonvelEngine::Set3DEmitterParameterf(EmitterHandle& handle, int id, float value)
{
    SONVEL_FORWARD_VOID(Set3DEmitterParameterf(handle, id, value));
}

void SonvelEngine::Set3DEmitterParameteri(EmitterHandle& handle, int id, int value)
{
    SONVEL_FORWARD_VOID(Set3DEmitterParameteri(handle, id, value));
}

void SonvelEngine::Get3DEmitterParameterf(EmitterHandle& handle, int id, float& value)
{
    SONVEL_FORWARD_VOID(Get3DEmitterParameterf(handle, id, value));
}

void SonvelEngine::Get3DEmitterParameteri(EmitterHandle& handle, int id, int& value)
{
    SONVEL_FORWARD_VOID(Get3DEmitterParameteri(handle, id, value));
}

// Listener operations take no handle, because they address the engine as a whole and not one
// emitter.
void SonvelEngine::Set3DListenerPosition(float x, float y, float z)
{
    SONVEL_FORWARD_VOID(Set3DListenerPosition(x, y, z));
}

void SonvelEngine::Set3DListenerVelocity(float x, float y, float z)
{
    SONVEL_FORWARD_VOID(Set3DListenerVelocity(x, y, z));
}

void SonvelEngine::Set3DListenerOrientation(float atX, float atY, float atZ, float upX, float upY,
                                            float upZ)
{
    SONVEL_FORWARD_VOID(Set3DListenerOrientation(atX, atY, atZ, upX, upY, upZ));
}

void SonvelEngine::Get3DListenerPosition(float& x, float& y, float& z)
{
    SONVEL_FORWARD_VOID(Get3DListenerPosition(x, y, z));
}

void SonvelEngine::Get3DListenerVelocity(float& x, float& y, float& z)
{
    SONVEL_FORWARD_VOID(Get3DListenerVelocity(x, y, z));
}

void SonvelEngine::Get3DListenerOrientation(float& atX, float& atY, float& atZ, float& upX,
                                            float& upY, float& upZ)
{
    SONVEL_FORWARD_VOID(Get3DListenerOrientation(atX, atY, atZ, upX, upY, upZ));
}

void SonvelEngine::Set3DGeneralParameter(const Sonvel3DGeneralParameters& p)
{
    SONVEL_FORWARD_VOID(Set3DGeneralParameter(p));
}

void SonvelEngine::Set3DGeneralParameterf(int id, float value)
{
    SONVEL_FORWARD_VOID(Set3DGeneralParameterf(id, value));
}

void SonvelEngine::Set3DGeneralParameteri(int id, int value)
{
    SONVEL_FORWARD_VOID(Set3DGeneralParameteri(id, value));
}

void SonvelEngine::Get3DGeneralParameter(Sonvel3DGeneralParameters& p)
{
    SONVEL_FORWARD_VOID(Get3DGeneralParameter(p));
}

void SonvelEngine::Get3DGeneralParameterf(int id, float& value)
{
    SONVEL_FORWARD_VOID(Get3DGeneralParameterf(id, value));
}

void SonvelEngine::Get3DGeneralParameteri(int id, int& value)
{
    SONVEL_FORWARD_VOID(Get3DGeneralParameteri(id, value));
}

// Hands the caller's pointer on as it is; no copy of the text is made at this level.
void SonvelEngine::SetStaticBusRouting(char* routing)
{
    SONVEL_FORWARD_VOID(SetStaticBusRouting(routing));
}

void SonvelEngine::SetDynamicBusRouting(char* routing)
{
    SONVEL_FORWARD_VOID(SetDynamicBusRouting(routing));
}

void SonvelEngine::SetSFXPresetActive(int preset, bool active, float fadeTime)
{
    SONVEL_FORWARD_VOID(SetSFXPresetActive(preset, active, fadeTime));
}

// Written out instead of using the forwarding macro because the engine's own result is not passed
// on. The return value is 0 with or without an engine, so only the log shows that the engine was
// missing.
int SonvelEngine::SetDSPEmitterParameter(EmitterHandle& handle, int id, void* value)
{
    SonvelEngineInternal* engine = Internal(__func__, __LINE__);
    if (engine)
        engine->SetDSPEmitterParameter(handle, id, value);
    return 0;
}

void SonvelEngine::SetInteractiveMusicState(EmitterHandle& handle, const char* state)
{
    SONVEL_FORWARD_VOID(SetInteractiveMusicState(handle, state));
}

int SonvelEngine::GetOutputMode()
{
    // The fallback is -1 here and not 0, so that a missing engine stands apart from a mode
    // numbered 0.
    SONVEL_FORWARD(-1, GetOutputMode());
}

void SonvelEngine::SetOutputMode(SonvelOutputMode mode)
{
    SONVEL_FORWARD_VOID(SetOutputMode(mode));
}

void SonvelEngine::PrintDebug()
{
    SONVEL_FORWARD_VOID(PrintDebug());
}

int SonvelEngine::GetDebugInfo(DebugInfo& info)
{
    // When 0 comes back because the engine is missing, info has not been written to.
    SONVEL_FORWARD(0, GetDebugInfo(info));
}

}  // namespace sonvel
