// The document records of a ".bdae" file, read in place: the root (SCollada) with its libraries
// and the records the runtime reads of each. Every library record starts with its id, except the
// controller, whose kind comes first. Fields the runtime does not read keep their place. Indices
// that the post-load pass turns into references are declared as references.
//
// Layout of the root, offsets in bytes: 0 version, 4 runtime list head (0), 8 up axis (0 X,
// 1 Y, 2 Z), 12 processed flag (0 in the file), 16 animation flag, then {count, reference}
// libraries: 20 animations (40 bytes each), 28 events track reference, 32 clips (12), 40 cameras
// (28), 48 lights (24), 56 images (20), 64 effects (116), 72 materials (64), 80 geometries (16),
// 88 controllers (12), 96 emitters (144), 104 forces (16), 112 visual scenes (16), 120-143
// unread, 144 the scene's instance entries (8).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ResFile/Ref.h"
#include "talvek/collada/SAnimation.h"
#include "talvek/collada/SGeometry.h"

namespace talvek {
namespace collada {

struct SImageIFL;

// 1: image file list.
struct SImage {
    res::String Id;
    std::uint32_t Unread4;
    // Relative to the document's folder.
    res::String FileName;
    std::uint32_t IsList;
    // Image file lists only; the texture of a plain image is kept by the file.
    res::Ref<SImageIFL> List;
};

// The frames of an image file list, driven by its animation: source 0 the key times (its count
// is the frame count), source 1 the frames' texture slots (sampler 0's output), source 2 the
// frames' file names.
struct SImageIFL {
    std::uint32_t Unread0;
    SAnimation Animation;

    // Source 0's key count, 0 unless source 2 holds a name for each frame.
    std::uint32_t getFrameCount() const;
    // Null outside the frames.
    const char* getFrameFileName(std::uint32_t frame) const;
};

// The part every instance record shares: the URL ("#" + id) of what it instantiates.
struct SInstanceRecord {
    // The external file name of geometry instances; unread for the others.
    res::String ExternalFile;
    res::String Url;
};

struct SInstance {
    enum E_KIND : std::uint32_t {
        EK_CAMERA = 1,
        EK_CONTROLLER = 2,
        EK_GEOMETRY = 3,
        EK_LIGHT = 4,
        EK_VISUAL_SCENE = 6,
        EK_EMITTER = 9,
        EK_FORCE = 10,
        EK_MODULAR_SKIN = 11
    };
    std::uint32_t Kind;
    res::Ref<SInstanceRecord> Record;
};

// One pass of a vertex-input list entry: the vertex attribute (E_VERTEX_ATTRIBUTE) of each input.
struct SVertexInputPass {
    std::uint32_t Unread0;
    std::uint32_t Count;
    res::Ref<std::uint8_t> Attributes;
};

// The inputs of each pass of one technique.
struct SVertexInputTechnique {
    res::String Technique;
    std::uint32_t PassCount;
    res::Ref<SVertexInputPass> Passes;
};

// The material of one mesh buffer of a geometry or controller instance.
struct SInstanceMaterial {
    // The vertex-input lists by driver family: driver types with bits 5-6 (0x60), 0-2 (0x7), 3-4
    // (0x18), 8-9 (0x300).
    enum E_FAMILY {
        EF_DRIVER_BITS_5_6,
        EF_FIXED_FUNCTION,
        EF_PROGRAMMABLE,
        EF_DRIVER_BITS_8_9,
        EF_COUNT
    };
    // With an external file, the material of that id there; else the one at Index.
    res::String ExternalFile;
    // "#" + the material's id.
    res::String Url;
    std::int32_t Index;
    std::uint32_t Unread12[2];
    res::vector<SVertexInputTechnique> VertexInputs[EF_COUNT];
    // Runtime slots of the original 32-bit layout; the file keeps the maps instead.
    std::uint32_t Unread52[2];
};

// A geometry or controller instance: what it instantiates, the materials of its buffers, and the
// rendering layer of the node it becomes.
struct SInstanceGeometry : SInstanceRecord {
    std::uint32_t Unread8;
    res::vector<SInstanceMaterial> Materials;
    std::uint32_t RenderingLayer;
};
using SInstanceController = SInstanceGeometry;

// An emitter instance: the geometry instance's fields, then names handed to the particle system.
struct SInstanceEmitter : SInstanceGeometry {
    res::vector<res::String> Names;
};

// How a node turns towards the active camera.
struct SBillboard {
    enum E_MODE : std::uint32_t { EM_AXIS = 2 };
    enum E_FACING : std::uint32_t { EF_VIEW_PLANE = 2 };
    // EM_AXIS: turns only about Axis; any other value: faces the camera fully.
    std::uint32_t Mode;
    // EF_VIEW_PLANE: faces the camera's viewing plane; any other value: the camera's position.
    std::uint32_t Facing;
    // Both in the parent's space.
    float Front[3];
    float Axis[3];
};

struct SNode {
    res::String Id;
    res::String Name;
    res::String ScopeId;
    float Position[3];
    // x, y, z, w.
    float Rotation[4];
    float Scale[3];
    std::uint32_t Visible;
    res::vector<SNode> Children;
    res::vector<SInstance> Instances;
    res::Ref<std::uint8_t> UserData;
    // Null for a node that is not a billboard.
    res::Ref<SBillboard> Billboard;
};

struct SVisualScene {
    res::String Id;
    res::String Name;
    res::vector<SNode> Nodes;
};

struct SController {
    enum E_KIND : std::uint32_t { EK_SKIN = 0, EK_MORPH = 1 };
    std::uint32_t Kind;
    res::String Id;
    // An SSkin or SMorph record.
    res::Ref<std::uint8_t> Record;
};

struct SMorph {
    res::String Source;
    // 0: normalized; other values: relative.
    std::uint32_t Method;
    std::uint32_t Unread8[2];
    std::uint32_t TargetCount;
    // TargetCount geometry indices in the file, references after the post-load pass.
    res::Ref<res::Ref<SGeometry>> Targets;
    std::uint32_t Unread24;
    res::Ref<float> Weights;
};

// An effect parameter, or a parameter setting of a material (which reads fewer fields).
// Values of kind ET_FLOAT4X4 follow each other every 64 bytes; samplers are image references
// (only ET_SAMPLER2D's are made references after loading), lights URL strings (an empty one ends
// the list, "#" alone means none), a technique selection an STechniqueSelection.
struct SParam {
    enum E_TYPE : std::uint32_t {
        ET_INT,
        ET_INT2,
        ET_INT3,
        ET_INT4,
        ET_FLOAT,
        ET_FLOAT2,
        ET_FLOAT3,
        ET_FLOAT4,
        ET_FLOAT2X2,
        ET_FLOAT3X3,
        ET_FLOAT4X4,
        ET_SAMPLER1D,
        ET_SAMPLER2D,
        ET_SAMPLER3D,
        ET_SAMPLERCUBE,
        ET_COLOR,
        ET_COLORF,
        ET_LIGHT,
        ET_NONE_18,
        ET_NONE_19,
        ET_TECHNIQUE,
        ET_COUNT
    };
};

// The value of a material setting that selects the material's technique.
struct STechniqueSelection {
    std::uint32_t Unread0;
    res::String Technique;
};

struct SNewParam {
    res::String Name;
    std::uint32_t Kind;
    std::uint32_t ShaderParameterType;
    std::uint32_t DimensionCount;
    res::Ref<std::uint32_t> ElementCount;
    // Kind 12: ElementCount image indices in the file, image references after the post-load
    // pass.
    res::Ref<std::uint8_t> Value;
};

struct SParameterSetting {
    res::String Name;
    std::uint32_t Unread4;
    std::uint32_t Kind;
    std::uint32_t Unread12;
    res::Ref<std::uint32_t> ElementCount;
    res::Ref<std::uint8_t> Value;
};

struct STechnique {
    res::String Name;
    std::uint32_t PassCount;
    res::Ref<std::uint8_t> Passes;
};

struct SEffectProfile {
    res::vector<STechnique> Techniques;
    res::vector<SNewParam> Parameters;
};

struct SEffect {
    enum E_PROFILE { EP_FIXED_FUNCTION, EP_PROGRAMMABLE, EP_UNUSED_2, EP_UNUSED_3, EP_COUNT };
    static const std::uint32_t PROFILE_OFFSETS[EP_COUNT];

    res::String Id;
    std::uint8_t Body[112];

    const SEffectProfile& getProfile(E_PROFILE profile) const
    {
        return *reinterpret_cast<const SEffectProfile*>(
            reinterpret_cast<const std::uint8_t*>(this) + PROFILE_OFFSETS[profile]);
    }
};

struct SInstanceEffect {
    res::String ExternalFile;
    // "#" + the effect's id.
    res::String Url;
    res::vector<SParameterSetting> Settings;
    // An index in the file (-1: the external effect), a reference after the post-load pass.
    res::Ref<SEffect> Effect;
};

struct SMaterial {
    res::String Id;
    std::uint32_t Unread4;
    SInstanceEffect InstanceEffect;
    std::uint32_t Unread28[2];
    // Image indices in the file, references after the post-load pass.
    res::Ref<SImage> Images[2];
    std::uint32_t Unread44[5];
};

// The extra parameters of point and spot lights; a point light's record ends after the
// attenuation.
struct SLightExtras {
    // Constant, linear and quadratic.
    float Attenuation[3];
    float OuterCone;
    float Falloff;
};

struct SLight {
    enum E_KIND : std::uint32_t { EK_AMBIENT = 0, EK_POINT = 1, EK_SPOT = 2, EK_DIRECTIONAL = 3 };
    res::String Id;
    std::uint32_t Unread4;
    std::uint32_t Kind;
    // r, g, b, a; scaled by Intensity / 255.
    std::uint8_t Color[4];
    float Intensity;
    // Point and spot lights; null: the light node's own values stay.
    res::Ref<SLightExtras> Extras;
};

struct SCamera {
    res::String Id;
    // Nonzero: orthographic.
    std::uint32_t Orthographic;
    // Perspective: the horizontal field of view in degrees; orthographic: the horizontal
    // magnification.
    float FovOrMag;
    float Aspect;
    float Near;
    float Far;
    // "#" + the UID of the node to look at, or empty.
    res::String Target;
};

// A named range of the animation time, in milliseconds.
struct SAnimationClip {
    res::String Id;
    std::int32_t Start;
    std::int32_t End;
};
using SLibraryAnimationClips = res::vector<SAnimationClip>;

// The names reported when the animation passes one key of the events track.
struct SEventList {
    std::int32_t Count;
    res::Ref<res::String> Names;
};

// Named key events: key i (in non-decreasing time order) owns event list i. The key times are
// elements of the type KeyType gives, a code of the key-time sources (SAnimationSource::E_TYPE):
// ET_UBYTE and ET_USHORT frame numbers at 30 frames per second, ET_INT milliseconds.
struct SEventsTrack {
    std::int32_t KeyType;
    std::uint32_t Unread4;
    std::int32_t KeyCount;
    res::Ref<std::uint8_t> Keys;
    std::int32_t ListCount;
    res::Ref<SEventList> Lists;
};

// A particle emitter. Times are in seconds; variations are fractions of their base, except the
// life's (seconds).
struct SEmitter {
    enum E_TYPE : std::int32_t { ET_BOX = 0, ET_SPHERE = 1, ET_CYLINDER = 2 };
    enum E_DIRECTION_TYPE : std::int32_t { EDT_RANDOM = 0, EDT_GIVEN = 1, EDT_VARIATION_ONLY = 2 };
    enum E_SPIN_AXIS_TYPE : std::int32_t { ESAT_RANDOM = 0, ESAT_GIVEN = 1, ESAT_VELOCITY = 2 };
    res::String Id;
    std::uint32_t Unread4;
    std::int32_t EmitterType;
    // Box {depth, width, height}; sphere {radius}; cylinder {radius, height}.
    res::Ref<float> Shape;
    std::uint32_t Unread16[2];
    std::int32_t MaxParticles;
    std::uint32_t Unread28;
    // Particles per second.
    float BirthRate;
    std::uint32_t Unread36;
    float Life;
    float LifeVariation;
    float TargetSize;
    float SizeVariation;
    float SizeGrowthTime;
    float SizeFadeTime;
    // Units per second.
    float Speed;
    float SpeedVariation;
    std::int32_t DirectionType;
    // EDT_GIVEN {x, y, z, variation}; EDT_VARIATION_ONLY {unread, variation}.
    res::Ref<float> Direction;
    std::uint32_t Unread80[3];
    float AnimOffset;
    float AnimOffsetVariation;
    std::int32_t AnimKeyMappingType;
    float AnimLength;
    float AnimLengthVariation;
    float AnimScaleMultiplier;
    float AnimScaleMultiplierVariation;
    // Seconds per turn.
    float SpinTime;
    float SpinVariation;
    // Radians.
    float SpinPhase;
    float SpinPhaseVariation;
    std::int32_t SpinAxisType;
    // ESAT_GIVEN {x, y, z, variation}.
    res::Ref<float> SpinAxis;
};

// A force field acting on particle systems. Parameters in file order: gravity {strength, decay,
// type (int)}; wind {strength, decay, type (int), turbulence, frequency, scale}; deflector
// {bounce, variation, chaos, friction, inheritVelocity, width, length}.
struct SForce {
    enum E_KIND : std::uint32_t { EK_GRAVITY = 0, EK_WIND = 1, EK_DEFLECTOR = 2 };
    res::String Id;
    std::uint32_t Unread4;
    std::uint32_t Kind;
    // Floats, the type fields' int bits among them.
    res::Ref<float> Parameters;
};

struct SCollada {
    res::String Version;
    std::uint32_t ListHead;
    std::uint32_t UpAxis;
    std::uint32_t Processed;
    std::uint32_t AnimationFlag;
    res::vector<SAnimation> Animations;
    // Null when the document has no events.
    res::Ref<SEventsTrack> EventsTrack;
    res::vector<SAnimationClip> Clips;
    res::vector<SCamera> Cameras;
    res::vector<SLight> Lights;
    res::vector<SImage> Images;
    res::vector<SEffect> Effects;
    res::vector<SMaterial> Materials;
    res::vector<SGeometry> Geometries;
    res::vector<SController> Controllers;
    res::vector<SEmitter> Emitters;
    res::vector<SForce> Forces;
    res::vector<SVisualScene> VisualScenes;
    std::uint32_t Unread120[6];
    res::vector<SInstance> Scene;
};

static_assert(sizeof(SVertexInputPass) == 12 && sizeof(SVertexInputTechnique) == 12 &&
                  sizeof(SInstanceMaterial) == 60 && sizeof(SInstanceGeometry) == 24 &&
                  sizeof(SInstanceEmitter) == 32 && sizeof(SImage) == 20 &&
                  sizeof(SImageIFL) == 44 && sizeof(SNode) == 80 && sizeof(SBillboard) == 32 &&
                  sizeof(SLightExtras) == 20 && sizeof(SVisualScene) == 16 &&
                  sizeof(SInstance) == 8 && sizeof(SController) == 12 && sizeof(SMorph) == 32 &&
                  sizeof(SNewParam) == 24 && sizeof(SParameterSetting) == 24 &&
                  sizeof(STechnique) == 12 && sizeof(STechniqueSelection) == 8 &&
                  sizeof(SEffect) == 116 && sizeof(SMaterial) == 64 && sizeof(SLight) == 24 &&
                  sizeof(SCamera) == 28 && sizeof(SAnimationClip) == 12 &&
                  sizeof(SEventList) == 8 && sizeof(SEventsTrack) == 24 &&
                  sizeof(SEmitter) == 144 && sizeof(SForce) == 16 && sizeof(SCollada) == 152,
              "document records keep the file's layout");
static_assert(offsetof(SNode, Billboard) == 76 && offsetof(SLight, Kind) == 8 &&
                  offsetof(SLight, Intensity) == 16 && offsetof(SLight, Extras) == 20 &&
                  offsetof(SLightExtras, OuterCone) == 12 && offsetof(SCamera, Target) == 24 &&
                  offsetof(SBillboard, Axis) == 20 && offsetof(SForce, Kind) == 8 &&
                  offsetof(SEmitter, MaxParticles) == 24 && offsetof(SEmitter, BirthRate) == 32 &&
                  offsetof(SEmitter, DirectionType) == 72 && offsetof(SEmitter, AnimOffset) == 92 &&
                  offsetof(SEmitter, SpinAxis) == 140,
              "the fields the nodes read lie where the file puts them");

}  // namespace collada
}  // namespace talvek
