// The audio engine proper: data sources and emitters with their handles, the master and 32
// group gains, the 3D listener, the stream and decoder factories, the priority banks and the
// output driver. Nothing runs by itself: all work happens inside the calls of the one caller
// thread, and Update is where fades advance, new objects become live, dead ones are destroyed and
// emitters feed their voices. The driver's output thread only mixes what the voices hold.
#pragma once

#include <cstdint>

#include "core/Array.h"
#include "core/Mutex.h"
#include "decoders/DecoderInterface.h"
#include "driver/DriverInterface.h"
#include "engine/DataObj.h"
#include "engine/EmitterObj.h"
#include "engine/Fade.h"
#include "engine/HandlableContainer.h"
#include "engine/Handle.h"
#include "engine/PriorityBank.h"
#include "engine/SonvelTypes.h"
#include "streams/StreamInterface.h"

namespace sonvel {

class SonvelEngineInternal {
public:
    static constexpr int kGroupCount = 32;
    static constexpr int kMaxTypes = 32;

    // The one instance, made on first use; null (after a line) when out of memory.
    static SonvelEngineInternal* GetSonvelEngineInternal();
    static SonvelEngineInternal* s_sonvelEngineInternal;

    SonvelEngineInternal();
    // Releases every object, the driver (joining its thread), the banks and the file system.
    virtual ~SonvelEngineInternal();

    virtual void Initialize();
    virtual void Suspend();
    virtual void Resume();
    virtual bool IsSuspended() { return m_suspendCount > 0; }
    virtual void UpdateSources();
    virtual void UpdateEmitters(float dt);
    virtual void KillEmitter(EmitterObj* emitter);
    virtual void SetGroupGain(unsigned int groupMask, float gain, float fadeTime);
    virtual void SetMasterGain(float gain, float fadeTime);

    int RegisterStreamType(StreamFactory factory);
    int RegisterDecoderType(DecoderFactory factory);
    bool SetPriorityBank(int bank, int minPriority, int maxEmitters, PriorityBankBehavior behavior);

    // Data sources.
    DataHandle LoadDataSource(int streamType, void* streamParams, int decoderType,
                              void* decoderParams, int group);
    DataHandle LoadDataSourceAsync(int streamType, void* streamParams, int decoderType,
                                   void* decoderParams, int group, int flags);
    DataHandle ConvertToRawSource(DataHandle& handle);
    DataHandle ConvertToRamBufferSource(DataHandle& handle);
    void SetUserData(DataHandle& handle, DataHandleUserData& data);
    DataHandleUserData GetUserData(DataHandle& handle);
    void SetPriorityBankId(DataHandle& handle, int bank);
    void SetUid(DataHandle& handle, int uid);
    int GetUid(DataHandle& handle);
    void ReleaseDatasource(DataHandle& handle);
    void ReleaseDatasource(unsigned int groupMask);
    int GetEmitterHandles(DataHandle& handle, EmitterHandle* out, int max);
    int GetAllDataSources(DataHandle* out, int max);
    bool IsReady(DataHandle& handle);
    bool IsValid(DataHandle& handle);
    float GetDuration(DataHandle& handle);

    // Emitters.
    EmitterHandle CreateEmitter(DataHandle& handle, int priority, void* driverSourceParams);
    EmitterHandle CreateEmitterAsync(DataHandle& handle, int priority, void* driverSourceParams);
    void SetUserData(EmitterHandle& handle, EmitterHandleUserData& data);
    EmitterHandleUserData GetUserData(EmitterHandle& handle);
    void KillEmitter(EmitterHandle& handle);
    DataHandle GetData(EmitterHandle& handle);
    void SetAutoKillAfterDone(EmitterHandle& handle, bool kill);
    void SetGain(EmitterHandle& handle, float gain, float fadeTime);
    float GetGain(EmitterHandle& handle);
    void SetLoop(EmitterHandle& handle, bool loop);
    void SetPitch(EmitterHandle& handle, float pitch, float fadeTime);
    float GetPitch(EmitterHandle& handle);
    void Play(EmitterHandle& handle, bool loop, float fadeIn);
    void Stop(EmitterHandle& handle, float fadeOut);
    void Pause(EmitterHandle& handle, float fadeOut);
    void Resume(EmitterHandle& handle, float fadeIn);
    int GetAllEmitters(EmitterHandle* out, int max);
    void PlayAllEmitters(unsigned int groupMask, float fadeTime);
    void StopAllEmitters(unsigned int groupMask, float fadeTime);
    void PauseAllEmitters(unsigned int groupMask, float fadeTime);
    void ResumeAllEmitters(unsigned int groupMask, float fadeTime);
    void SetGroup(EmitterHandle& handle, int group);
    int GetGroup(EmitterHandle& handle);
    float GetPlayCursor(EmitterHandle& handle);
    void SetPlayCursor(EmitterHandle& handle, float seconds);
    bool IsReady(EmitterHandle& handle);
    bool IsValid(EmitterHandle& handle);
    bool IsAlive(EmitterHandle& handle);
    bool IsPlaying(EmitterHandle& handle);
    bool IsDone(EmitterHandle& handle);
    int GetStatus(EmitterHandle& handle);

    // Gains, 3D and output.
    float GetMasterGain() const { return m_masterFade.target; }
    float GetGroupGain(int group) const;
    void Set3DEmitterVector(EmitterHandle& handle, int id, float x, float y, float z);
    void Get3DEmitterVector(EmitterHandle& handle, int id, float& x, float& y, float& z);
    void Set3DEmitterParameters(EmitterHandle& handle, const Sonvel3DEmitterParameters& p);
    void Get3DEmitterParameters(EmitterHandle& handle, Sonvel3DEmitterParameters& p);
    void Set3DEmitterParameterf(EmitterHandle& handle, int id, float value);
    void Set3DEmitterParameteri(EmitterHandle& handle, int id, int value);
    void Get3DEmitterParameterf(EmitterHandle& handle, int id, float& value);
    void Get3DEmitterParameteri(EmitterHandle& handle, int id, int& value);
    void Set3DListenerPosition(float x, float y, float z);
    void Set3DListenerVelocity(float x, float y, float z);
    void Set3DListenerOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ);
    void Get3DListenerPosition(float& x, float& y, float& z) const;
    void Get3DListenerVelocity(float& x, float& y, float& z) const;
    void Get3DListenerOrientation(float& atX, float& atY, float& atZ, float& upX, float& upY,
                                  float& upZ) const;
    void Set3DGeneralParameter(const Sonvel3DGeneralParameters& p);
    void Set3DGeneralParameterf(int id, float value);
    void Set3DGeneralParameteri(int id, int value);
    void Get3DGeneralParameter(Sonvel3DGeneralParameters& p) const { p = m_general; }
    void Get3DGeneralParameterf(int id, float& value) const;
    void Get3DGeneralParameteri(int id, int& value) const;
    void SetStaticBusRouting(char* routing);
    void SetDynamicBusRouting(char* routing);
    void SetSFXPresetActive(int preset, bool active, float fadeTime);
    void SetDSPEmitterParameter(EmitterHandle& handle, int id, void* value);
    void SetInteractiveMusicState(EmitterHandle& handle, const char* state);
    int GetOutputMode();
    void SetOutputMode(SonvelOutputMode mode);
    void PrintDebug();
    int GetDebugInfo(DebugInfo& info);

    // Handle bookkeeping (the handles' reference counting).
    DataObj* ResolveData(Handle& handle);
    EmitterObj* ResolveEmitter(Handle& handle);
    void DropDataReference(Handle& handle);
    void DropEmitterReference(Handle& handle);

    DriverInterface* GetDriver() const { return m_driver; }
    PriorityBankManager& GetBanks() { return m_banks; }

private:
    Handlable* Resolve(Handle& handle, HandlableContainer& live, HandlableContainer& pending);
    unsigned int NextSlot();
    DataHandle AddDataSource(DataObj* source);
    void QueueSource(DataObj* source);
    void ReleaseSource(DataObj* source);
    // A stream and a decoder from their registered factories; false (nothing left) when either
    // type is unknown or its factory fails.
    bool MakeStreamAndDecoder(int streamType, void* streamParams, int decoderType,
                              void* decoderParams, StreamInterface*& stream,
                              DecoderInterface*& decoder);
    // The conversions hand their bytes to a memory stream, which must be registered.
    bool HasMemoryStreams() const;
    EmitterHandle AddEmitter(EmitterObj* emitter, DataObj* source);
    // Visits live then pending emitters whose group bit is in the mask.
    template <typename F> void ForEachEmitter(unsigned int groupMask, F visit);
    template <typename F> void ForEachEmitter(F visit);
    void EnginePlay(EmitterObj* emitter, bool loop, float fadeIn);
    void EngineStop(EmitterObj* emitter, float fadeOut);
    void RemoveFromBank(EmitterObj* emitter);

    HandlableContainer m_dataLive;
    HandlableContainer m_dataPending;
    // Never locked: the engine is single-threaded.
    Mutex m_mutexes[4];
    Array<DataObj*> m_sourceUpdates;
    HandlableContainer m_emittersLive;
    HandlableContainer m_emittersPending;
    Array<EmitterObj*> m_dying;
    PriorityBankManager m_banks;
    Fade m_masterFade;
    Fade m_groupFades[kGroupCount];
    float m_groupGains[kGroupCount];
    float m_listenerPosition[3] = {0, 0, 0};
    float m_listenerVelocity[3] = {0, 0, 0};
    float m_listenerOrientation[6] = {0, 0, 0, 0, 0, 0};
    Sonvel3DGeneralParameters m_general = {0, 0, 0};
    bool m_changed[6] = {};
    StreamFactory m_streamTypes[kMaxTypes] = {};
    int m_streamTypeCount = 0;
    DecoderFactory m_decoderTypes[kMaxTypes] = {};
    int m_decoderTypeCount = 0;
    DriverInterface* m_driver = nullptr;
    unsigned int m_timeStamps[16] = {};
    unsigned int m_slotCounter = 0;
    int m_suspendCount = 0;
};

}  // namespace sonvel
