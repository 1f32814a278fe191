// Value types of the audio engine's face, shared by the facade, the engine and the game.
#pragma once

namespace sonvel {

typedef int DataHandleUserData;
typedef int EmitterHandleUserData;
// Group bit masks: bit g selects group g (0 ... 31).
typedef unsigned int SonvelGroupTypes;

// How a data source is loaded. The file loaders add SONVEL_LOAD_ASYNC, under which the low 16
// bits select the loading step run at the next update.
enum SonvelSourceLoadingFlags {
    SONVEL_LOAD_PROBE = 0,
    SONVEL_LOAD_TO_RAM = 1,
    SONVEL_LOAD_DECODE = 2,
    SONVEL_LOAD_ASYNC = 0x10000
};

// What a full priority bank does with a newcomer.
enum PriorityBankBehavior {
    SONVEL_BANK_OLDEST_GIVES_WAY = 0,
    SONVEL_BANK_LOWER_GIVES_WAY = 1,
    SONVEL_BANK_LOWER_OR_EQUAL_GIVES_WAY = 2,
    SONVEL_BANK_REFUSE = 3
};

// 3D parameter 0 (relative to the listener) and parameters 1 to 7 of an emitter.
struct Sonvel3DEmitterParameters {
    int relative;
    float maxDistance;
    float referenceDistance;
    float rolloff;
    float coneInner;
    float coneOuter;
    float coneOuterGain;
    float parameter7;
};

// General parameters 0 (Doppler factor), 1 (speed of sound) and 2 (distance model).
struct Sonvel3DGeneralParameters {
    float dopplerFactor;
    float speedOfSound;
    int distanceModel;
};

// Emitter status bits (GetStatus).
enum EmitterExternState {
    SONVEL_STATUS_FAILED = 0,
    SONVEL_STATUS_PLAYING = 1,
    SONVEL_STATUS_PAUSED = 2,
    SONVEL_STATUS_STOPPED = 4,
    SONVEL_STATUS_FADING_IN = 16,
    SONVEL_STATUS_FADING_OUT = 32
};

struct DebugInfo {
    int dataSources;
    int emitters;
    int playingEmitters;
    int reserved;
};

namespace SonvelDSPGeneralParameter {
enum BusRoutingType { BUS_ROUTING_NONE = 0 };
}

// Emitter state-change notifications are accepted and never sent.
typedef void (*SonvelEmitterStateCallback)(void* user, int state);

}  // namespace sonvel
