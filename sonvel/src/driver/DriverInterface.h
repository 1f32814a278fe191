// An output driver: owns the voices and whatever plays their mix. The engine's thread makes and
// destroys voices and passes 3D values; a driver may mix on a thread of its own.
#pragma once

namespace sonvel {

class DriverSourceInterface;

// Output modes: 0 none, 1 the Java AudioTrack, 2 OpenSL (declared, never built).
enum SonvelOutputMode {
    SONVEL_OUTPUT_NONE = 0,
    SONVEL_OUTPUT_AUDIOTRACK = 1,
    SONVEL_OUTPUT_OPENSL = 2
};

// Driver 3D parameter ids (Set3DParameter).
enum SonvelDriver3DParameter {
    SONVEL_DRIVER_DOPPLER_FACTOR = 0,
    SONVEL_DRIVER_SPEED_OF_SOUND = 1,
    SONVEL_DRIVER_DISTANCE_MODEL = 2,
    SONVEL_DRIVER_LISTENER_POSITION = 3,
    SONVEL_DRIVER_LISTENER_VELOCITY = 4,
    SONVEL_DRIVER_LISTENER_ORIENTATION = 5
};

class DriverInterface {
public:
    virtual ~DriverInterface() = default;

    virtual void Init(void*) = 0;
    virtual void Shutdown() = 0;
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    virtual void RampOut() {}
    virtual void RampIn() {}
    virtual void Update(float) {}
    virtual void Set3DParameter(int id, void* value) = 0;
    virtual void SetDSPParameter(int, void*) {}
    virtual void SetStaticBusRouting(char*) {}
    virtual void SetDynamicBusRouting(char*) {}
    virtual void SetSFXPresetActive(int, bool, float) {}
    virtual int SetOutputMode(SonvelOutputMode) { return 0; }
    virtual int GetOutputMode() { return SONVEL_OUTPUT_AUDIOTRACK; }
    virtual void PrintDebug() {}
    // trackParams: a TrackParams; params: an int buffer count, or null for 3. Null when no voice
    // can be made now.
    virtual DriverSourceInterface* CreateDriverSource(void* trackParams, void* params,
                                                      int priority) = 0;
    // Null is ignored.
    virtual void DestroyDriverSource(DriverSourceInterface* voice) = 0;
};

}  // namespace sonvel
