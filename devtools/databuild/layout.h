// Where the fields of the game's data files lie, for the writers of this kit. All values are
// little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace databuild {
namespace layout {

// data/Res.array
namespace resarray {
constexpr size_t kCount = 0;           // int32: number of records
constexpr size_t kRecords = 4;         // the records, one after another
constexpr size_t kNameLengthSize = 4;  // int32 before each dvd name and each short name
}  // namespace resarray

// text_<code>_lang: the string tables of one language
namespace strtable {
constexpr size_t kTableCount = 0;           // int32 T
constexpr size_t kHeads = 4;                // T table heads
constexpr size_t kStringCountSize = 4;      // head: int32 N
constexpr size_t kTableNameLengthSize = 2;  // head: int16 L, then L bytes
constexpr size_t kTableNameMax = 31;        // bytes of a table name the game keeps
constexpr size_t kNameBlockSizeSize = 4;    // body: int32 S
constexpr size_t kTextBlockSizeSize = 4;    // body: int32 X
constexpr size_t kNameOffsetSize = 2;       // body: N x int16 offsets into the name block
constexpr size_t kTextLengthSize = 2;       // body, each text: int16 K, K bytes, terminator
constexpr size_t kTextTerminatorSize = 1;
}  // namespace strtable

// BRES resource containers (every .bdae). In file order: the header, the offset table (count
// u32 entries, each the stored offset of a 4-byte place holding a stored offset), the main data,
// the removable tail. A stored offset is (file position + origin) mod 2^32; with the table's end
// HT = 48 + 4 * count, positions below HT are header places, the main data runs from HT to
// file size - tail size, the tail after it. A stored offset whose position passes the file size
// is in the file registered in slot (bit 31): bits 0-30 are the file position there. Entry 0 is
// the place of header word 28, whose value the loader leaves alone; the root field is listed, a
// null reference is 0 and not listed. A file without a dependency points the dependency offset
// at header word 40, which holds 0.
namespace bres {
constexpr size_t kHeaderSize = 48;
constexpr size_t kAlignment = 4;        // records, strings and the dependency record
constexpr size_t kMagic = 0;            // 'B' 'R' 'E' 'S'
constexpr size_t kFlags = 6;            // u16, bit 15: relocated (clear in a written file)
constexpr size_t kHeaderSizeField = 8;  // u32 48
constexpr size_t kFileSize = 12;
constexpr size_t kOffsetCount = 16;
constexpr size_t kOrigin = 20;       // bit 31: the registration slot
constexpr size_t kTableOffset = 24;  // 48
constexpr size_t kUnread28 = 28;     // 0, the place of entry 0
constexpr size_t kRoot = 32;         // stored offset of the root record, listed
constexpr size_t kDependency = 36;   // file position of the dependency record
constexpr size_t kUnread40 = 40;     // 0
constexpr size_t kTailSize = 44;
// String record: u32 length without the terminator, the characters, 0, zeros to a multiple of 4.
// Dependency record: u32 length with the terminator, the name, 0, zeros to a multiple of 4; a
// length of 0 or 1 means no dependency.
}  // namespace bres

// .bdae documents: a BRES container whose root is the document record. Every field is a u32
// unless stated; "ref" is a listed reference (0 = null, not listed); a string is a ref to the
// first character of a string record; a vector is {u32 count, ref to count consecutive
// records}; an index is an s32 that the loader turns into a reference (-1 = none). Records
// start 4-aligned. Vertex and index data lie in the removable tail, everything else in the main
// data.
namespace bdae {
constexpr const char* kVersion = "0,0,0,721";
constexpr size_t kVectorSize = 8;  // count, ref

// The document (the root).
namespace document {
constexpr size_t kSize = 152;
constexpr size_t kVersionField = 0;     // string
constexpr size_t kLinkedMaterials = 4;  // runtime list head, 0
constexpr size_t kUpAxis = 8;           // 0 x, 1 y, 2 z
constexpr size_t kProcessed = 12;       // 0 in a file
constexpr size_t kAnimationFlag = 16;
constexpr size_t kAnimations = 20;   // vector of animations
constexpr size_t kEventsTrack = 28;  // ref to the events track or 0
constexpr size_t kClips = 32;
constexpr size_t kCameras = 40;
constexpr size_t kLights = 48;
constexpr size_t kImages = 56;
constexpr size_t kEffects = 64;
constexpr size_t kMaterials = 72;
constexpr size_t kGeometries = 80;
constexpr size_t kControllers = 88;
constexpr size_t kEmitters = 96;
constexpr size_t kForces = 104;
constexpr size_t kVisualScenes = 112;
constexpr size_t kScene = 144;  // vector of instance entries
}  // namespace document

// Records with an id (string) at 0 and zeros after, or little more.
constexpr size_t kClipSize = 12;  // id, s32 start, s32 end (ms)
constexpr size_t kClipStart = 4;
constexpr size_t kClipEnd = 8;
// Camera: id, orthographic flag (nonzero), float horizontal field of view in degrees
// (perspective) or magnification (orthographic), float aspect, near and far, target URL string
// ("#" + a node's UID) or 0.
constexpr size_t kCameraSize = 28;
constexpr size_t kCameraOrthographic = 4;
constexpr size_t kCameraFovOrMag = 8;
constexpr size_t kCameraAspect = 12;
constexpr size_t kCameraNear = 16;
constexpr size_t kCameraFar = 20;
constexpr size_t kCameraTarget = 24;
// Light: id, 0, kind (0 ambient, 1 point, 2 spot, 3 directional), colour, float intensity, ref
// to the extras or 0: three floats of attenuation (constant, linear, quadratic), for a spot
// then the float cone angle and the float falloff.
constexpr size_t kLightSize = 24;
constexpr size_t kLightKind = 8;
constexpr size_t kLightColour = 12;  // 4 bytes r, g, b, a
constexpr size_t kLightIntensity = 16;
constexpr size_t kLightExtras = 20;
constexpr size_t kLightAttenuationSize = 12;
constexpr size_t kLightSpotExtrasSize = 20;
constexpr size_t kLightCone = 12;
constexpr size_t kLightFalloff = 16;
constexpr uint32_t kSpotLight = 2;
constexpr size_t kId = 0;

// Emitter: id, 0, s32 type (0 box, 1 sphere, 2 cylinder), ref to the shape floats (box {depth,
// width, height}, sphere {radius}, cylinder {radius, height}), zeros, s32 maximum particle
// count, 0, floats birth rate, 0, life ... speed variation, s32 direction type (0 random, 1
// given, 2 variation only), ref to the direction floats (type 1 {x, y, z, variation}, type 2
// {unread, variation}), zeros, floats animation offset and its variation, s32 animation key
// mapping type, floats animation length ... spin phase variation, s32 spin axis type (0 random,
// 1 given, 2 the velocity), ref to the spin axis floats (type 1 {x, y, z, variation}). The
// words at 4, 16, 20, 28, 36 and 80 to 91 are 0.
namespace emitter {
constexpr size_t kSize = 144;
constexpr size_t kType = 8;
constexpr size_t kShape = 12;
constexpr size_t kMaxParticles = 24;
constexpr size_t kBirthRate = 32;
constexpr size_t kLife = 40;
constexpr size_t kLifeVariation = 44;
constexpr size_t kTargetSize = 48;
constexpr size_t kSizeVariation = 52;
constexpr size_t kSizeGrowthTime = 56;
constexpr size_t kSizeFadeTime = 60;
constexpr size_t kSpeed = 64;
constexpr size_t kSpeedVariation = 68;
constexpr size_t kDirectionType = 72;
constexpr size_t kDirection = 76;
constexpr size_t kAnimOffset = 92;
constexpr size_t kAnimOffsetVariation = 96;
constexpr size_t kAnimKeyMappingType = 100;
constexpr size_t kAnimLength = 104;
constexpr size_t kAnimLengthVariation = 108;
constexpr size_t kAnimScaleMultiplier = 112;
constexpr size_t kAnimScaleMultiplierVariation = 116;
constexpr size_t kSpinTime = 120;
constexpr size_t kSpinVariation = 124;
constexpr size_t kSpinPhase = 128;
constexpr size_t kSpinPhaseVariation = 132;
constexpr size_t kSpinAxisType = 136;
constexpr size_t kSpinAxis = 140;
// Channel types of the particle parameters, in this order from 28: "BirthRate", "TargetSize",
// "SizeVariation", "Speed", "SpeedVariation", "Direction" (3 floats), "DirectionVariation",
// "SpinTime", "SpinVariation", "SpinPhase", "SpinPhaseVariation", "SpinAxis" (3 floats),
// "SpinAxisVariation", "AnimOffset", "AnimOffsetVariation", "AnimLength", "AnimLengthVariation",
// "AnimScaleMultiplier", "AnimScaleMultiplierVariation"; their channels target the emitter's id.
constexpr uint32_t kFirstChannel = 28, kLastChannel = 46;
constexpr uint32_t kDirectionChannel = 33, kSpinAxisChannel = 39;
// The tracks of an emitter's material (channels targeting the material's id): its diffuse
// colour, of channel type 62 naming "Diffuse Color" or of type 25; its texture transform, one
// animation whose channel j (of types 63 offset u, 64 offset v, 65 rotation, 66 scale u, 67
// scale v) uses sampler j, with defaults of 5 floats.
constexpr uint32_t kDiffuseColourChannel = 25;
}  // namespace emitter

// Force: id, 0, kind (0 gravity, 1 wind, 2 deflector), ref to the parameter values in file
// order: gravity {strength, decay, s32 type}, wind {strength, decay, s32 type, turbulence,
// frequency, scale}, deflector {bounce, variation, chaos, friction, inheritVelocity, width,
// length}; floats but the types (0 planar, else radial).
namespace force {
constexpr size_t kSize = 16;
constexpr size_t kKind = 8;
constexpr size_t kParameters = 12;
constexpr uint32_t kGravity = 0, kWind = 1, kDeflector = 2;
constexpr size_t kTypeIndex = 2;  // of a gravity's or a wind's values
constexpr size_t kCounts[3] = {3, 6, 7};
}  // namespace force

// The events track: key-time type code (1 u8 or 3 u16 frame numbers at 30 a second, 4 s32
// milliseconds; as the value types), 0, s32 key count, ref to the keys (non-decreasing), s32 list
// count, ref to the 8-byte lists (one per key). List: s32 name count, ref to an array of that many
// string references (the event names, reported in this order).
namespace events {
constexpr size_t kSize = 24;
constexpr size_t kKeyType = 0;
constexpr size_t kKeyCount = 8;
constexpr size_t kKeys = 12;
constexpr size_t kListCount = 16;
constexpr size_t kLists = 20;
constexpr size_t kListSize = 8;
constexpr size_t kListNames = 4;
}  // namespace events

namespace image {
constexpr size_t kSize = 20;
constexpr size_t kFile = 8;   // string
constexpr size_t kList = 12;  // 1: an image file list
constexpr size_t kSlot = 16;  // plain: 0 (runtime texture); list: ref to the list record
// The list record: 0, then an animation record whose sources are the key times (source 0), one
// runtime texture slot per frame (source 1, u32 zeros) and the frames' file names (source 2, one
// string per frame; both of value type u32, one component); sampler 0 step, input 0, output 1,
// optional -1; channel 0 of type 15 targets the image id.
constexpr size_t kListSize = 44;
constexpr size_t kListAnimation = 4;
constexpr uint32_t kListChannelType = 15;
}  // namespace image

namespace scene {
constexpr size_t kVisualSceneSize = 16;  // id, name string, root nodes vector
constexpr size_t kVisualSceneName = 4;
constexpr size_t kVisualSceneNodes = 8;
constexpr size_t kNodeSize = 80;
constexpr size_t kNodeName = 4;       // string
constexpr size_t kNodeScopeId = 8;    // string
constexpr size_t kNodePosition = 12;  // 3 floats
constexpr size_t kNodeRotation = 24;  // x, y, z, w
constexpr size_t kNodeScale = 40;     // 3 floats
constexpr size_t kNodeVisible = 52;
constexpr size_t kNodeChildren = 56;   // vector of nodes
constexpr size_t kNodeInstances = 64;  // vector of instance entries
constexpr size_t kNodeUserData = 72;   // ref to a record of one string, or 0
constexpr size_t kNodeBillboard = 76;  // ref to a billboard record, or 0
// Billboard: mode (2: about the axis), facing (2: the viewing plane), front and axis vectors
// (3 floats each).
constexpr size_t kBillboardSize = 32;
constexpr size_t kBillboardFacing = 4;
constexpr size_t kBillboardFront = 8;
constexpr size_t kBillboardAxis = 20;
constexpr size_t kEntrySize = 8;  // u32 kind, ref to the instance record
constexpr size_t kEntryRecord = 4;
// Instance kinds.
constexpr uint32_t kCamera = 1, kController = 2, kGeometry = 3, kLight = 4, kVisualScene = 6,
                   kEmitter = 9, kForce = 10, kModularSkin = 11;
// Instance of a camera, light, visual scene or force: 0, URL string ("#" + id).
constexpr size_t kUrlInstanceSize = 8;
constexpr size_t kInstanceUrl = 4;
// Instance of a geometry or a controller: external file string or 0, URL, 0, instance
// materials vector, the node's rendering layer.
constexpr size_t kMeshInstanceSize = 24;
constexpr size_t kInstanceFile = 0;
constexpr size_t kInstanceMaterials = 12;
constexpr size_t kInstanceLayer = 20;
// Instance of an emitter: the fields of a geometry instance, then a vector of the URL strings
// ("#" + id) of the forces acting on its particles.
constexpr size_t kEmitterInstanceSize = 32;
constexpr size_t kInstanceForces = 24;
// Instance material: external file or 0, URL, s32 material index, zeros, four vertex-input
// lists (vectors), then two runtime words (the attribute map and the link, 0 in a file). The
// list the engine takes depends on the driver type of the material's renderer: the one at 20 for
// bits 0x60, 28 for 0x7 (fixed-function), 36 for 0x18 (programmable), 44 for 0x300.
constexpr size_t kInstanceMaterialSize = 60;
constexpr size_t kInstanceMaterialIndex = 8;
constexpr size_t kInputListCount = 4;
constexpr size_t kInputLists[kInputListCount] = {20, 28, 36, 44};
constexpr size_t kInstanceMaterialRuntime = 52;  // 8 bytes
// Modular skin instance: category count C, ref to C + E category records, extra slot count E
// (slot j of the C + E takes its default from category record j).
constexpr size_t kModularSkinSize = 12;
constexpr size_t kModularCategories = 4;
constexpr size_t kModularExtraSlots = 8;
// Category: name string, default module name string, module count, ref to the module records.
constexpr size_t kCategorySize = 16;
constexpr size_t kCategoryDefault = 4;
constexpr size_t kCategoryModules = 8;
// Module: 0, ref to a controller instance record (kMeshInstanceSize bytes) whose URL names the
// module's skin controller.
constexpr size_t kModuleSize = 8;
constexpr size_t kModuleController = 4;
// Vertex-input list entry: technique name string, pass count, ref to pass-count input records.
constexpr size_t kInputEntrySize = 12;
constexpr size_t kInputEntryPassCount = 4;
constexpr size_t kInputEntryPasses = 8;
// Input record of one pass: 0, count of vertex inputs, ref to that many bytes (the vertex
// attribute of each input).
constexpr size_t kInputPassSize = 12;
constexpr size_t kInputPassCount = 4;
constexpr size_t kInputPassAttributes = 8;
}  // namespace scene

namespace geometry {
constexpr size_t kSize = 16;  // id, 0, kind (0 mesh), ref to the mesh record
constexpr size_t kKind = 8;
constexpr size_t kMesh = 12;
constexpr size_t kMeshSize = 44;
constexpr size_t kMeshInterleaved = 0;
constexpr size_t kMeshCount = 4;     // separate: stream records; interleaved: vertices
constexpr size_t kMeshVertices = 8;  // ref to the stream records or the interleaved record
constexpr size_t kMeshBuffers = 12;  // vector of mesh buffers
constexpr size_t kMeshBox = 20;      // min x, y, z, max x, y, z
// Separate stream: value type, component count, value count (components, not vertices), ref to
// the data, runtime slot.
constexpr size_t kStreamSize = 20;
constexpr size_t kStreamType = 0;
constexpr size_t kStreamComponents = 4;
constexpr size_t kStreamValues = 8;
constexpr size_t kStreamData = 12;
// Interleaved vertices: stride, attributes vector, zeros, ref to vertex count x stride bytes,
// runtime slot.
constexpr size_t kInterleavedSize = 44;
constexpr size_t kInterleavedStride = 0;
constexpr size_t kInterleavedAttributes = 4;
constexpr size_t kInterleavedData = 36;
// Attribute: u32 attribute, u16 offset, u8 value type, u8 components, ref to a dequantisation
// record (scale x, y, z, offset x, y, z floats: value = stored x scale + offset) or 0.
constexpr size_t kAttributeSize = 12;
constexpr size_t kAttributeOffset = 4;
constexpr size_t kAttributeType = 6;
constexpr size_t kAttributeComponents = 7;
constexpr size_t kAttributeDequantisation = 8;
constexpr size_t kDequantisationSize = 24;
// Mesh buffer: primitive kind, 12 s8 sources by attribute (-1 absent), first vertex, last
// vertex, index count, zeros, ref to the indices (u16, u32 when the last vertex >= 65536),
// runtime slot.
constexpr size_t kBufferSize = 44;
constexpr size_t kBufferSources = 4;
constexpr size_t kSourceCount = 12;
constexpr size_t kBufferFirst = 16;
constexpr size_t kBufferLast = 20;
constexpr size_t kBufferIndexCount = 24;
constexpr size_t kBufferIndices = 36;
constexpr uint32_t kWideIndices = 65536;  // last vertex from which indices are u32
}  // namespace geometry

namespace controller {
constexpr size_t kSize = 12;  // kind (0 skin, 1 morph), id, ref to the skin or morph record
constexpr size_t kKind = 0;
constexpr size_t kIdField = 4;
constexpr size_t kRecord = 8;
constexpr uint32_t kSkin = 0, kMorph = 1;
// Skin: inverse bind matrix count and ref (one 16-float matrix per joint), bind shape matrix,
// source URL string, joint count, ref to the joints' scope id strings, ref to the influence
// records, joint box count and ref, the run-time buffer slot (0), maximum influences.
constexpr size_t kSkinSize = 148;
constexpr size_t kSkinInverseBindCount = 0;
constexpr size_t kSkinInverseBinds = 4;
constexpr size_t kSkinBindShape = 16;
constexpr size_t kSkinSource = 112;
constexpr size_t kSkinJointCount = 116;
constexpr size_t kSkinJoints = 120;
constexpr size_t kSkinInfluences = 128;
constexpr size_t kSkinBoxCount = 132;
constexpr size_t kSkinBoxes = 136;
constexpr size_t kSkinMaxInfluences = 144;
constexpr size_t kSkinIndexBytes = 4;  // per vertex, before its weights
// Morph: source URL string, method, zeros, target count, ref to the target geometry indices,
// 0, ref to the target weights (floats).
constexpr size_t kMorphSize = 32;
constexpr size_t kMorphSource = 0;
constexpr size_t kMorphMethod = 4;
constexpr size_t kMorphTargetCount = 16;
constexpr size_t kMorphTargets = 20;
constexpr size_t kMorphWeights = 28;
}  // namespace controller

namespace effect {
constexpr size_t kSize = 116;
constexpr size_t kProfileCount = 4;
constexpr size_t kProfiles[kProfileCount] = {8, 32, 60, 88};  // techniques vector, params vector
constexpr size_t kProfileParams = 8;
// Technique: name string, pass count, ref to the consecutive pass records. Profile 0
// (fixed-function, also read by the null driver) has fixed passes, profile 1 (programmable)
// programmable passes; the techniques of profiles 2 and 3 have none (count 0, ref 0).
constexpr size_t kTechniqueSize = 12;
constexpr size_t kTechniquePassCount = 4;
constexpr size_t kTechniquePasses = 8;
constexpr size_t kFixedProfile = 0, kProgrammableProfile = 1;
// Render state of a pass: 19 words, the engine's render-state record. Word 3 (offset 12) holds
// the depth function, the polygon modes and one bit each for blend, cull face, front face (21),
// depth test and depth mask.
constexpr size_t kRenderStateWords = 19;
constexpr size_t kRenderStateFlagWord = 3;
constexpr unsigned kBlendBit = 19, kCullFaceBit = 20, kDepthTestBit = 22, kDepthMaskBit = 23;
// The engine's default render state: bytes 01 01 00 FF FF 00 FF FF, the blend, stencil and cull
// word, the depth and flags word, stencil test off, blend colour 0, then the floats 1, 0, 1, 1,
// 1, 0, 1, 1 (line width at 40, point size at 44, polygon offset at 48 and 52, sample coverage
// at 56) and four zero words.
constexpr uint32_t kDefaultRenderState[kRenderStateWords] = {
    0xFF000101, 0xFFFF00FF, 0x001C0F00, 0x01C03007, 0,          0, 0, 0x3F800000, 0, 0x3F800000,
    0x3F800000, 0x3F800000, 0,          0x3F800000, 0x3F800000, 0, 0, 0,          0};
// Fixed pass: 0, vertex-state word, fragment state (four texture environments of 16 bytes, then
// a control word: 17 words), render state, bindings vector.
constexpr size_t kFixedPassSize = 160;
constexpr size_t kFixedVertexState = 4;
constexpr size_t kFixedFragmentState = 8;
constexpr size_t kFragmentStateWords = 17;
constexpr size_t kFixedRenderState = 76;
constexpr size_t kFixedBindings = 152;
// Fixed binding: u16 shader parameter type (0xFF none), u16 occurrence, u16 effect-parameter
// index, u16 stage.
constexpr size_t kFixedBindingSize = 8;
constexpr size_t kFixedBindingOccurrence = 2;
constexpr size_t kFixedBindingParameter = 4;
constexpr size_t kFixedBindingStage = 6;
// Programmable pass: 0, vertex shader file string, 0, vertex shader text string (a header put
// before the file), fragment file, 0, fragment text, render state, 0, bindings vector. An absent
// file name or text is a null ref.
constexpr size_t kProgrammablePassSize = 116;
constexpr size_t kVertexFile = 4;
constexpr size_t kVertexText = 12;
constexpr size_t kFragmentFile = 16;
constexpr size_t kFragmentText = 24;
constexpr size_t kProgrammableRenderState = 28;
constexpr size_t kProgrammableBindings = 108;
// Programmable binding: symbol name string, u16 0, u16 effect-parameter index, u32 stage.
constexpr size_t kShaderBindingSize = 12;
constexpr size_t kShaderBindingParameter = 6;
constexpr size_t kShaderBindingStage = 8;
// Parameter: name, kind, shader parameter type, dimension count, ref to the u32 element count,
// ref to the value. Kind 12: element-count u32 image indices; kind 17 (light): element-count
// URL strings, where an empty string ends the list and "#" alone means none; kind 20 (technique
// selection, material settings only): an 8-byte record, 0 then the technique name string.
constexpr size_t kParamSize = 24;
constexpr size_t kParamKind = 4;
constexpr size_t kParamShaderType = 8;
constexpr size_t kParamDimensions = 12;
constexpr size_t kParamElements = 16;
constexpr size_t kParamValue = 20;
constexpr uint32_t kImageKind = 12, kLightKind = 17, kTechniqueKind = 20;
constexpr size_t kTechniqueValueSize = 8;
constexpr size_t kTechniqueValueName = 4;
}  // namespace effect

namespace material {
constexpr size_t kSize = 64;
constexpr size_t kEffectFile = 8;        // string or 0
constexpr size_t kEffectUrl = 12;        // "#" + effect id
constexpr size_t kSettings = 16;         // vector of settings
constexpr size_t kEffectIndex = 24;      // -1: the effect is external
constexpr size_t kImages[2] = {36, 40};  // image indices
// Setting: name, 0, kind, 0, ref to the u32 element count, ref to the value.
constexpr size_t kSettingSize = 24;
constexpr size_t kSettingKind = 8;
constexpr size_t kSettingElements = 16;
constexpr size_t kSettingValue = 20;
}  // namespace material

namespace animation {
constexpr size_t kSize = 40;
constexpr size_t kSourceCount = 4;  // the sources' count
constexpr size_t kSources = 8;
constexpr size_t kSamplerCount = 12;
constexpr size_t kSamplers = 16;
constexpr size_t kChannelCount = 20;
constexpr size_t kChannels = 24;
constexpr size_t kTrack = 28;  // runtime, 0
constexpr size_t kDefaults = 32;
constexpr size_t kQuantisation = 36;
// Source: value type code (1 u8, 3 u16, 4 s32, 6 float; as the vertex value types), components,
// keys, ref to keys x components elements.
constexpr size_t kSourceSize = 16;
constexpr size_t kSourceType = 0;
constexpr size_t kSourceComponents = 4;
constexpr size_t kSourceKeys = 8;
constexpr size_t kSourceData = 12;
// Sampler: interpolation (0 step), then input, output and two optional source indices.
constexpr size_t kSamplerSize = 20;
constexpr size_t kSamplerInput = 4;
constexpr size_t kSamplerOutput = 8;
constexpr size_t kSamplerOptional[2] = {12, 16};
// Channel: 0, target string, type, parameter (a byte, or for the types 62-67 a string).
constexpr size_t kChannelSize = 16;
constexpr size_t kChannelTarget = 4;
constexpr size_t kChannelType = 8;
constexpr size_t kChannelParameter = 12;
constexpr uint32_t kNamedParameterFirst = 62, kNamedParameterLast = 67;
// Channel types: a node's rotation quaternion, a morph target's weight.
constexpr uint32_t kRotationChannel = 5, kMorphWeightChannel = 14;
// Defaults: component mask, s32 count, ref to the value bytes or 0.
constexpr size_t kDefaultsSize = 12;
constexpr size_t kDefaultsCount = 4;
constexpr size_t kDefaultsValue = 8;
// Quantisation: encoding (0 s8, 1 s16, 2 float), ref to scale floats, ref to offset floats.
constexpr size_t kQuantisationSize = 12;
constexpr size_t kQuantisationScale = 4;
constexpr size_t kQuantisationOffset = 8;
}  // namespace animation

// Value types of vertex streams, attributes and animation sources.
enum ValueType : uint32_t { S8 = 0, U8 = 1, S16 = 2, U16 = 3, S32 = 4, U32 = 5, Float = 6 };
}  // namespace bdae

// Sprite files (the 2D art): the header, then records packed without padding, reached by the
// header's table offsets (byte offsets from the start of the file) and by index. A file whose
// first int32 read little-endian exceeds 0xFFFE is the big-endian copy: every field (colours
// too) in big-endian order, the one-byte palette indices as they are.
namespace sprite {
// Header: seven int32 counts, then the seven int32 table offsets in the same order.
constexpr size_t kHeaderSize = 56;
constexpr size_t kTableCount = 7;
constexpr size_t kCounts = 0;
constexpr size_t kOffsets = 28;
enum Table : size_t { Images = 0, Modules, Rects, Frames, FModules, Anims, AFrames };
constexpr uint32_t kBigEndianAbove = 0xFFFE;  // the first int32, read little-endian
// Record sizes in the order of the tables.
constexpr size_t kRecordSizes[kTableCount] = {20, 10, 16, 28, 8, 12, 9};
// Image: int32 width, height, palCount, palettes (offset of palCount palette records), data
// (offset of width x height one-byte palette indices, by rows).
constexpr size_t kImageWidth = 0;
constexpr size_t kImageHeight = 4;
constexpr size_t kImagePalCount = 8;
constexpr size_t kImagePalettes = 12;
constexpr size_t kImageData = 16;
// Palette: int32 colorCount, colors (offset of colorCount uint32 colours, ARGB).
constexpr size_t kPaletteSize = 8;
constexpr size_t kPaletteColorCount = 0;
constexpr size_t kPaletteColors = 4;
constexpr size_t kColourSize = 4;
// Module: u8 type (0: a rectangle of an image), u8 image, int16 x, y, width, height.
constexpr size_t kModuleType = 0;
constexpr size_t kModuleImage = 1;
constexpr size_t kModuleX = 2;
constexpr size_t kModuleY = 4;
constexpr size_t kModuleWidth = 6;
constexpr size_t kModuleHeight = 8;
// Rect: int32 left, right, top, bottom.
constexpr size_t kRectLeft = 0;
constexpr size_t kRectRight = 4;
constexpr size_t kRectTop = 8;
constexpr size_t kRectBottom = 12;
// Frame: int16 numFModules, numRects, the bounding rect, int16 startFModule, startRect, int32
// desc (offset of the zero-terminated name).
constexpr size_t kFrameNumFModules = 0;
constexpr size_t kFrameNumRects = 2;
constexpr size_t kFrameBound = 4;
constexpr size_t kFrameStartFModule = 20;
constexpr size_t kFrameStartRect = 22;
constexpr size_t kFrameDesc = 24;
// Frame module: u16 moduleIndex, int16 ox, oy, u8 palette, u8 flags (1 mirror x, 2 mirror y, 4
// a quarter turn).
constexpr size_t kFModuleModule = 0;
constexpr size_t kFModuleOx = 2;
constexpr size_t kFModuleOy = 4;
constexpr size_t kFModulePalette = 6;
constexpr size_t kFModuleFlags = 7;
// Animation: int16 numFrames, startFrame, int32 duration, desc (name offset).
constexpr size_t kAnimNumFrames = 0;
constexpr size_t kAnimStartFrame = 2;
constexpr size_t kAnimDuration = 4;
constexpr size_t kAnimDesc = 8;
// Animation frame: u16 frame, u16 time, int16 ox, oy, u8 flags.
constexpr size_t kAFrameFrame = 0;
constexpr size_t kAFrameTime = 2;
constexpr size_t kAFrameOx = 4;
constexpr size_t kAFrameOy = 6;
constexpr size_t kAFrameFlags = 8;
}  // namespace sprite

// Resource 4074, the sprite texture table: int32 n, n int32 sprite ids, int32 m, m int32 texture
// ids; entry j pairs sprite j with texture j.
namespace spritetex {
constexpr size_t kSpriteCount = 0;
constexpr size_t kSprites = 4;
constexpr size_t kIdSize = 4;
constexpr int kResourceId = 4074;
}  // namespace spritetex

// A font's character table: uint16 values, the first skipped, then the codes of the glyphs in
// glyph order, ascending.
namespace chartable {
constexpr size_t kValueSize = 2;
constexpr size_t kCodes = 2;  // the first value is skipped
}  // namespace chartable

// State graph resources (the game's state automata): int32 state count, then one record per
// state. A record: int32 type, int32 sub-automaton (-1 none, -2 / -3 from the id path, else a
// graph id), int32 name length N and N bytes (no terminator), int32 list count n, n lists of an
// int32 length L and L int32 (a prefix condition expression, then the target state index); the
// owner's own fields of the type follow, raw.
namespace stategraph {
constexpr size_t kCount = 0;
constexpr size_t kRecords = 4;
constexpr size_t kType = 0;  // in a record
constexpr size_t kSubAutomat = 4;
constexpr size_t kNameLength = 8;
constexpr size_t kName = 12;  // then the list count
constexpr size_t kMinRecordSize = 16;
}  // namespace stategraph

}  // namespace layout
}  // namespace databuild
