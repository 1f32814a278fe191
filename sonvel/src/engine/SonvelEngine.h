// The audio engine's face: one process-wide object whose every operation forwards to the engine
// proper (SonvelEngineInternal). Callers hold handles, never engine objects. Everything runs on
// the caller's one thread (the game's renderer thread); nothing here is locked.
//
// Calling order: GetSonvelEngine, Initialize, general 3D settings and group gains, load data
// sources (SonvelUtils), then Update(dt) once a frame. To play: IsReady(data), CreateEmitter,
// 3D values (or 3D parameter 0 = 1 for a plain sound), SetPitch, Play, and drop the handle.
#pragma once

#include "decoders/DecoderInterface.h"
#include "driver/DriverInterface.h"
#include "engine/Handle.h"
#include "engine/SonvelTypes.h"
#include "streams/StreamInterface.h"

namespace sonvel {

// A forward declaration is enough, because only pointers to the engine proper appear here; callers
// are spared its header and everything that pulls in.
class SonvelEngineInternal;

class SonvelEngine {
public:
    // The one instance, made on first use; null (after a line) when out of memory.
    static SonvelEngine* GetSonvelEngine();
    // Destroys the instance and the engine behind it (its output thread joined).
    static void DestroySonvelEngine();

    virtual ~SonvelEngine();
    // Starts the output and registers the stream and decoder types; call once.
    virtual void Initialize();
    // Does nothing; the output and everything loaded are torn down by DestroySonvelEngine.
    virtual void Shutdown() {}
    // Suspends are counted: after two calls the output starts again only at the second
    // ResumeEngine. Sources and emitters are not updated in between.
    virtual void SuspendEngine();
    virtual void ResumeEngine();
    virtual bool IsEngineSuspended();

    // Advances the engine by dt seconds (held to 0 ... 0.1).
    void Update(float dt);
    // Empty, like the other five threaded entries below: Update does the whole frame's work on the
    // calling thread.
    void UpdateThreaded() {}
    void UpdateSourcesThreaded() {}
    void UpdateEmittersThreaded() {}
    static void UpdateThreaded(void*, void*) {}
    static void UpdateSourcesThreaded(void*, void*) {}
    static void UpdateEmittersThreaded(void*, void*) {}

    // Returns the number to pass as streamType, handed out from 0 in order of registration, or -1
    // once 31 types exist. The order therefore has to match the stream type constants.
    int RegisterStreamType(StreamFactory factory);
    int RegisterDecoderType(DecoderFactory factory);
    bool SetPriorityBank(int bank, int minPriority, int maxEmitters, PriorityBankBehavior behavior);

    // Opens the sound once to read its format, so a source that loads is ready on return; a
    // failure gives an empty handle. A group outside 0 ... 31 becomes 0.
    DataHandle LoadDataSource(int streamType, void* streamParams, int decoderType,
                              void* decoderParams, int group);
    // Returns before the sound has been opened, so poll IsReady. A source whose load fails is
    // destroyed by a later update, and the handle then stops being valid.
    DataHandle LoadDataSourceAsync(int streamType, void* streamParams, int decoderType,
                                   void* decoderParams, int group, SonvelSourceLoadingFlags flags);
    // Both conversions build a second source and leave the first as it was, so there are two to
    // release afterwards. This one holds decoded samples, the next one the still encoded bytes.
    DataHandle ConvertToRawSource(DataHandle& handle);
    DataHandle ConvertToRamBufferSource(DataHandle& handle);
    void SetUserData(DataHandle& handle, DataHandleUserData& data);
    DataHandleUserData GetUserData(DataHandle& handle);
    // Read when an emitter is created: emitters that already exist keep the bank they were made
    // with.
    void SetPriorityBankId(DataHandle& handle, int bank);
    void SetUid(DataHandle& handle, int uid);
    int GetUid(DataHandle& handle);
    // The source and its emitters die at the next update that is not suspended. Until then IsValid
    // stays true, while IsReady turns false at once.
    void ReleaseDatasource(DataHandle& handle);
    // Bit g stands for group g: mask 5 (1 + 4) releases groups 0 and 2.
    void ReleaseDatasource(unsigned int groupMask);
    int GetEmitterHandles(DataHandle& handle, EmitterHandle* out, int max);
    int GetAllDataSources(DataHandle* out, int max);
    bool IsReady(DataHandle& handle);
    bool IsValid(DataHandle& handle);
    float GetDuration(DataHandle& handle);

    EmitterHandle CreateEmitter(DataHandle& handle, int priority, void* driverSourceParams);
    // Still needs a ready source; what it puts off is opening the cursors and making the buffers.
    EmitterHandle CreateEmitterAsync(DataHandle& handle, int priority, void* driverSourceParams);
    void SetUserData(EmitterHandle& handle, EmitterHandleUserData& data);
    EmitterHandleUserData GetUserData(EmitterHandle& handle);
    // Takes effect at once, not at the next update; the handle resolves to nothing afterwards.
    void KillEmitter(EmitterHandle& handle);
    DataHandle GetData(EmitterHandle& handle);
    void SetAutoKillAfterDone(EmitterHandle& handle, bool kill);
    void SetGain(EmitterHandle& handle, float gain, float fadeTime);
    float GetGain(EmitterHandle& handle);
    void SetLoop(EmitterHandle& handle, bool loop);
    void SetPitch(EmitterHandle& handle, float pitch, float fadeTime);
    float GetPitch(EmitterHandle& handle);
    // The emitter's priority bank may refuse it, in which case it is stopped instead of started.
    // An emitter that is already playing is reset first.
    void Play(EmitterHandle& handle, bool loop, float fadeIn);
    void Stop(EmitterHandle& handle, float fadeOut);
    // Unlike Stop, pausing does not give up the emitter's place in its priority bank.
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
    // Also true when the emitter no longer exists, so a loop waiting for the end of a sound
    // finishes after an automatic kill too.
    bool IsDone(EmitterHandle& handle);
    int GetStatus(EmitterHandle& handle);

    void SetMasterGain(float gain, float fadeTime);
    float GetMasterGain();
    void SetGroupGain(unsigned int groupMask, float gain, float fadeTime);
    // The gain being faded to, not the momentary one, and without the master gain. A group outside
    // 0 ... 31 gives 0.
    float GetGroupGain(int group);
    void Set3DEmitterPosition(EmitterHandle& handle, float x, float y, float z);
    void Set3DEmitterVelocity(EmitterHandle& handle, float x, float y, float z);
    void Set3DEmitterDirection(EmitterHandle& handle, float x, float y, float z);
    // The 3D getters leave their outputs untouched when the emitter is gone, so set defaults
    // before calling.
    void Get3DEmitterPosition(EmitterHandle& handle, float& x, float& y, float& z);
    void Get3DEmitterVelocity(EmitterHandle& handle, float& x, float& y, float& z);
    void Get3DEmitterDirection(EmitterHandle& handle, float& x, float& y, float& z);
    void Set3DEmitterParameters(EmitterHandle& handle, const Sonvel3DEmitterParameters& p);
    void Get3DEmitterParameters(EmitterHandle& handle, Sonvel3DEmitterParameters& p);
    void Set3DEmitterParameterf(EmitterHandle& handle, int id, float value);
    void Set3DEmitterParameteri(EmitterHandle& handle, int id, int value);
    void Get3DEmitterParameterf(EmitterHandle& handle, int id, float& value);
    void Get3DEmitterParameteri(EmitterHandle& handle, int id, int& value);
    // Listener and general 3D values are stored and reach the driver with the next update; setting
    // one several times in a frame sends only the last value.
    void Set3DListenerPosition(float x, float y, float z);
    void Set3DListenerVelocity(float x, float y, float z);
    void Set3DListenerOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ);
    void Get3DListenerPosition(float& x, float& y, float& z);
    void Get3DListenerVelocity(float& x, float& y, float& z);
    void Get3DListenerOrientation(float& atX, float& atY, float& atZ, float& upX, float& upY,
                                  float& upZ);
    void Set3DGeneralParameter(const Sonvel3DGeneralParameters& p);
    void Set3DGeneralParameterf(int id, float value);
    void Set3DGeneralParameteri(int id, int value);
    void Get3DGeneralParameter(Sonvel3DGeneralParameters& p);
    void Get3DGeneralParameterf(int id, float& value);
    void Get3DGeneralParameteri(int id, int& value);
    void SetStaticBusRouting(char* routing);
    void SetDynamicBusRouting(char* routing);
    void SetSFXPresetActive(int preset, bool active, float fadeTime);
    void SetRoutingVolume(char*, char*, SonvelDSPGeneralParameter::BusRoutingType, float, float,
                          float)
    {
    }
    int SetDSPEmitterParameter(EmitterHandle& handle, int id, void* value);
    void SetInteractiveMusicState(EmitterHandle& handle, const char* state);
    void RegisterForEmitterStateChangeNotification(EmitterHandle&, SonvelEmitterStateCallback,
                                                   void*)
    {
    }
    void UnregisterForEmitterStateChangeNotification(EmitterHandle&) {}
    // Gives -1 while there is no output driver.
    int GetOutputMode();
    void SetOutputMode(SonvelOutputMode mode);
    void PrintDebug();
    int GetDebugInfo(DebugInfo& info);

    static SonvelEngine* s_sonvelEngine;
    static SonvelEngineInternal* m_internal;

private:
    // Private, so that GetSonvelEngine stays the way to obtain the instance.
    SonvelEngine();
    // The engine, or null after the missing-engine line naming the caller.
    static SonvelEngineInternal* Internal(const char* function, int line);
};

}  // namespace sonvel
