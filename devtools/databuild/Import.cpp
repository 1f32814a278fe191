#include "databuild/Import.h"

#include "databuild/Bytes.h"

#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>

namespace databuild {
namespace {

namespace L = layout::bdae;

constexpr unsigned kTexcoordSets = 4;
constexpr unsigned kColourSets = 2;
constexpr uint32_t kTexcoordAttribute = 1;  // sets 0-3: attributes 1-4
constexpr uint32_t kNormalAttribute = 5;
constexpr uint32_t kColourAttribute = 6;  // sets 0-1: attributes 6-7

// Ids stay unique within a library: a name met again gets "-1", "-2", ... (the first free one).
class Names {
public:
    std::string take(const std::string& wanted)
    {
        std::string name = wanted;
        for (unsigned k = 1; !m_taken.insert(name).second; ++k)
            name = wanted + "-" + std::to_string(k);
        return name;
    }

private:
    std::set<std::string> m_taken;
};

std::string text(const aiString& name, const char* fallback)
{
    return name.length ? std::string(name.C_Str(), name.length) : std::string(fallback);
}

bdae::Values floats(uint32_t components)
{
    return bdae::Values{L::Float, components, {}};
}

// Three floats a vertex.
bdae::Values vectorStream(const aiVector3D* vectors, unsigned n)
{
    bdae::Values out = floats(3);
    for (unsigned v = 0; v < n; ++v)
        out.values.insert(out.values.end(), {vectors[v].x, vectors[v].y, vectors[v].z});
    return out;
}

// The positions, and their bounding box in `box` (zeros for no vertex).
bdae::Values positionStream(const aiVector3D* positions, unsigned n, std::array<float, 6>& box)
{
    box = {std::numeric_limits<float>::max(),    std::numeric_limits<float>::max(),
           std::numeric_limits<float>::max(),    std::numeric_limits<float>::lowest(),
           std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
    for (unsigned v = 0; v < n; ++v) {
        const float p[3] = {positions[v].x, positions[v].y, positions[v].z};
        for (unsigned c = 0; c < 3; ++c) {
            box[c] = std::min(box[c], p[c]);
            box[3 + c] = std::max(box[3 + c], p[c]);
        }
    }
    if (!n)
        box = {};
    return vectorStream(positions, n);
}

bdae::Geometry geometry(const aiMesh& mesh, const std::string& id)
{
    bdae::Geometry g;
    g.id = id;
    bdae::MeshBuffer buffer;
    auto addStream = [&](uint32_t attribute, bdae::Values values) {
        buffer.sources[attribute] = static_cast<int8_t>(g.streams.size());
        g.streams.push_back(std::move(values));
    };
    const unsigned n = mesh.mNumVertices;

    addStream(0, positionStream(mesh.mVertices, n, g.box));

    if (mesh.mNormals)
        addStream(kNormalAttribute, vectorStream(mesh.mNormals, n));
    for (unsigned set = 0; set < kTexcoordSets; ++set) {
        const aiVector3D* uv = mesh.mTextureCoords[set];
        if (!uv)
            continue;
        const unsigned components = std::clamp(mesh.mNumUVComponents[set], 1u, 3u);
        bdae::Values texcoords = floats(components);
        for (unsigned v = 0; v < n; ++v) {
            // The engine's images are top row first and v = 0 samples that row; assimp's v = 0
            // (COLLADA's, OpenGL's) is the bottom row.
            const float value[3] = {uv[v].x, 1 - uv[v].y, uv[v].z};
            texcoords.values.insert(texcoords.values.end(), value, value + components);
        }
        addStream(kTexcoordAttribute + set, std::move(texcoords));
    }
    for (unsigned set = 0; set < kColourSets; ++set) {
        const aiColor4D* colour = mesh.mColors[set];
        if (!colour)
            continue;
        bdae::Values colours = floats(4);
        for (unsigned v = 0; v < n; ++v)
            colours.values.insert(colours.values.end(),
                                  {colour[v].r, colour[v].g, colour[v].b, colour[v].a});
        addStream(kColourAttribute + set, std::move(colours));
    }

    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices == 3)
            buffer.indices.insert(buffer.indices.end(), face.mIndices, face.mIndices + 3);
    }
    buffer.lastVertex = n ? n - 1 : 0;
    g.buffers.push_back(std::move(buffer));
    return g;
}

// A morph target of `base`: the target's positions and, when the base has normals, its normals,
// over the base's buffers (the engine reads a target at the base's vertex indices). assimp gives
// the target's own vertices (the base's plus any displacement the model stores), so the engine's
// normalized blend, (1 - sum w) base + sum w target, is the model's base + sum w displacement.
bdae::Geometry morphTarget(const bdae::Geometry& base, const aiMesh& mesh, const aiAnimMesh& target,
                           const std::string& id)
{
    bdae::Geometry g;
    g.id = id;
    const unsigned n = mesh.mNumVertices;
    // A target that moves only the normals keeps the base's positions, and the reverse.
    g.streams.push_back(
        positionStream(target.mVertices ? target.mVertices : mesh.mVertices, n, g.box));
    g.buffers = base.buffers;
    for (bdae::MeshBuffer& buffer : g.buffers) {
        buffer.sources.fill(-1);
        buffer.sources[0] = 0;
    }
    if (mesh.mNormals) {
        g.streams.push_back(vectorStream(target.mNormals ? target.mNormals : mesh.mNormals, n));
        for (bdae::MeshBuffer& buffer : g.buffers)
            buffer.sources[kNormalAttribute] = 1;
    }
    return g;
}

// A column-major matrix (the engine's order, translation in elements 12-14) from assimp's
// row-major one.
std::array<float, 16> columnMajor(const aiMatrix4x4& m)
{
    const float rows[4][4] = {{m.a1, m.a2, m.a3, m.a4},
                              {m.b1, m.b2, m.b3, m.b4},
                              {m.c1, m.c2, m.c3, m.c4},
                              {m.d1, m.d2, m.d3, m.d4}};
    std::array<float, 16> out;
    for (unsigned column = 0; column < 4; ++column)
        for (unsigned row = 0; row < 4; ++row)
            out[column * 4 + row] = rows[row][column];
    return out;
}

// A rotation as the engine holds it: a scene node turns by the transpose of its quaternion's
// matrix, the inverse of the quaternion's own turn, so it keeps the conjugate of the model's.
aiQuaternion engineRotation(aiQuaternion rotation)
{
    return rotation.Conjugate();
}

constexpr size_t kMaxJoints = 256;  // joint indices are bytes

// The skin of a mesh with bones: one joint per bone in assimp's order, named by the scope id of
// the node the bone moves (assimp names a bone after it); the bone's offset matrix as the
// joint's inverse bind matrix and the identity as the bind shape (assimp folds a model's bind
// shape into the offset matrices); per vertex its non-zero weights, largest first (equal ones by
// joint), at most the four largest; the maximum influences are the most a vertex keeps (1 for
// a mesh whose vertices have none). False with one line in `error` for more joints than a skin
// addresses.
bool skin(const aiMesh& mesh, const std::string& id, const std::string& source, bdae::Skin& out,
          std::string& error)
{
    if (mesh.mNumBones > kMaxJoints) {
        error = "mesh " + id + ": " + std::to_string(mesh.mNumBones) +
                " joints, a skin holds at most " + std::to_string(kMaxJoints);
        return false;
    }
    out.source = source;
    std::vector<std::vector<std::pair<float, uint8_t>>> influences(mesh.mNumVertices);
    for (unsigned b = 0; b < mesh.mNumBones; ++b) {
        const aiBone& bone = *mesh.mBones[b];
        out.joints.push_back(text(bone.mName, ""));
        out.inverseBinds.push_back(columnMajor(bone.mOffsetMatrix));
        for (unsigned w = 0; w < bone.mNumWeights; ++w) {
            const aiVertexWeight& weight = bone.mWeights[w];
            if (weight.mVertexId < mesh.mNumVertices && weight.mWeight != 0)
                influences[weight.mVertexId].push_back({weight.mWeight, uint8_t(b)});
        }
    }
    constexpr size_t kMostInfluences = layout::bdae::controller::kSkinIndexBytes;
    size_t most = 1;
    for (auto& vertex : influences) {
        std::sort(vertex.begin(), vertex.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        vertex.resize(std::min(vertex.size(), kMostInfluences));
        most = std::max(most, vertex.size());
        bdae::Influence influence;
        for (size_t k = 0; k < vertex.size(); ++k) {
            influence.joints[k] = vertex[k].second;
            influence.weights.push_back(vertex[k].first);
        }
        out.influences.push_back(std::move(influence));
    }
    out.maxInfluences = uint8_t(most);
    return true;
}

// The texture file a material names for its diffuse colour, or "" (none, or embedded).
std::string diffuseFile(const aiMaterial& material)
{
    aiString path;
    if (aiGetMaterialTexture(&material, aiTextureType_DIFFUSE, 0, &path, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr) != aiReturn_SUCCESS)
        return "";
    std::string file = text(path, "");
    if (!file.empty() && file[0] == '*')
        return "";
    while (file.compare(0, 2, "./") == 0)
        file.erase(0, 2);
    return file;
}

std::string fileStem(const std::string& file)
{
    const size_t slash = file.find_last_of("/\\");
    std::string stem = slash == std::string::npos ? file : file.substr(slash + 1);
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0)
        stem.erase(dot);
    return stem.empty() ? "image" : stem;
}

constexpr uint32_t kColourKind = 16;  // four floats r, g, b, a

std::vector<uint8_t> colourBytes(const aiColor4D& colour)
{
    Bytes out;
    for (float component : {colour.r, colour.g, colour.b, colour.a})
        out.f32(component);
    return out.data();
}

constexpr double kDegreesPerRadian = 180 / 3.14159265358979323846;

// assimp's spot keeps the model's cone angle as the inner cone and folds the falloff exponent e
// into the outer cone: outer = inner + acos(0.1^(1/e)), the angle past the cone where cos^e
// falls to a tenth. The exponent comes back from the difference; none (0) when there is none.
float spotFalloff(const aiLight& light)
{
    const double spread = double(light.mAngleOuterCone) - double(light.mAngleInnerCone);
    if (!(spread > 0 && spread < 1.5707963267948966))
        return 0;
    const double exponent = std::log(0.1) / std::log(std::cos(spread));
    return std::isfinite(exponent) ? float(exponent) : 0;
}

// The record's light, or false for a kind it has not (area lights, undefined ones). The colour
// bytes are the colour scaled into [0, 1] by its largest component when that is over 1, and the
// intensity is that scale (1 otherwise): the engine multiplies the bytes by intensity / 255.
bool light(const aiLight& source, const std::string& id, bdae::Light& out)
{
    switch (source.mType) {
    case aiLightSource_AMBIENT:
        out.kind = 0;
        break;
    case aiLightSource_POINT:
        out.kind = 1;
        break;
    case aiLightSource_SPOT:
        out.kind = L::kSpotLight;
        break;
    case aiLightSource_DIRECTIONAL:
        out.kind = 3;
        break;
    default:
        return false;
    }
    out.id = id;
    // assimp puts an ambient light's colour in the ambient colour and zeros in the others.
    const aiColor3D& colour =
        source.mType == aiLightSource_AMBIENT ? source.mColorAmbient : source.mColorDiffuse;
    const float rgb[3] = {colour.r, colour.g, colour.b};
    const float scale = std::max({1.0f, rgb[0], rgb[1], rgb[2]});
    for (unsigned c = 0; c < 3; ++c)
        out.colour[c] = uint8_t(std::lround(std::clamp(rgb[c] / scale, 0.0f, 1.0f) * 255));
    out.colour[3] = 255;
    out.intensity = scale;
    if (out.kind == 1 || out.kind == L::kSpotLight) {
        bdae::LightExtras extras;
        extras.attenuation = {source.mAttenuationConstant, source.mAttenuationLinear,
                              source.mAttenuationQuadratic};
        // The engine's cone is the angle between the axis and the edge in degrees, which is
        // the model's falloff angle: assimp's inner cone in radians.
        extras.cone = float(source.mAngleInnerCone * kDegreesPerRadian);
        extras.falloff = spotFalloff(source);
        out.extras = extras;
    }
    return true;
}

// A COLLADA camera's <optics><technique_common> values as the model gives them.
struct Optics {
    bool orthographic = false;
    std::optional<double> x, y;  // xfov and yfov in degrees, or xmag and ymag
    std::optional<double> aspect, nearPlane, farPlane;
};

// A number of the model; an exporter under a comma-decimal locale writes a decimal comma.
std::optional<double> number(const pugi::xml_node& parent, const char* name)
{
    const pugi::xml_node element = parent.child(name);
    if (!element)
        return std::nullopt;
    std::string value = element.child_value();
    std::replace(value.begin(), value.end(), ',', '.');
    char* end = nullptr;
    const double parsed = std::strtod(value.c_str(), &end);
    if (end == value.c_str() || !std::isfinite(parsed))
        return std::nullopt;
    return parsed;
}

// The cameras' optics of a COLLADA model by the id of the node that instantiates them (the name
// assimp gives the camera; it makes one up for a node without an id), in the node's order;
// empty for another kind of file.
std::map<std::string, std::vector<Optics>> modelOptics(const std::string& path)
{
    std::map<std::string, std::vector<Optics>> out;
    pugi::xml_document xml;
    if (!xml.load_file(path.c_str()))
        return out;
    const pugi::xml_node root = xml.child("COLLADA");
    std::map<std::string, Optics> byId;
    for (const pugi::xml_node& camera : root.child("library_cameras").children("camera")) {
        const pugi::xml_node common = camera.child("optics").child("technique_common");
        Optics optics;
        pugi::xml_node projection = common.child("perspective");
        const char* x = "xfov";
        const char* y = "yfov";
        if (!projection) {
            projection = common.child("orthographic");
            optics.orthographic = true;
            x = "xmag";
            y = "ymag";
        }
        if (!projection)
            continue;
        optics.x = number(projection, x);
        optics.y = number(projection, y);
        optics.aspect = number(projection, "aspect_ratio");
        optics.nearPlane = number(projection, "znear");
        optics.farPlane = number(projection, "zfar");
        byId[camera.attribute("id").value()] = optics;
    }
    if (byId.empty())
        return out;
    std::vector<pugi::xml_node> pending = {root};
    while (!pending.empty()) {
        const pugi::xml_node element = pending.back();
        pending.pop_back();
        for (const pugi::xml_node& child : element.children())
            pending.push_back(child);
        if (std::strcmp(element.name(), "node") != 0)
            continue;
        const std::string name = element.attribute("id").value();
        for (const pugi::xml_node& instance : element.children("instance_camera")) {
            const std::string url = instance.attribute("url").value();
            const auto found = byId.find(url.empty() ? url : url.substr(1));
            if (!url.empty() && url[0] == '#' && found != byId.end())
                out[name].push_back(found->second);
        }
    }
    return out;
}

// The record's camera from the model's optics by the COLLADA rules, as the record holds one
// horizontal value: the field of view is xfov, or else 2 atan(tan(yfov / 2) aspect) (yfov
// itself without an aspect, the view taken square); the magnification is xmag, or else ymag
// aspect (ymag without an aspect); the aspect is the given one, or else the one that xfov and
// yfov (tan(xfov / 2) / tan(yfov / 2)) or xmag and ymag (xmag / ymag) make, or else 0 (the
// viewport's). A field of view or magnification, near or far the model leaves out keeps
// assimp's.
void applyOptics(const Optics& optics, bdae::Camera& out)
{
    std::optional<double> aspect = optics.aspect;
    if (!aspect && optics.x && optics.y && *optics.y != 0)
        aspect = optics.orthographic ? *optics.x / *optics.y
                                     : std::tan(*optics.x / 2 / kDegreesPerRadian) /
                                           std::tan(*optics.y / 2 / kDegreesPerRadian);
    out.orthographic = optics.orthographic;
    out.aspect = float(aspect.value_or(0));
    if (optics.x)
        out.fovOrMag = float(*optics.x);
    else if (optics.y && optics.orthographic)
        out.fovOrMag = float(*optics.y * aspect.value_or(1));
    else if (optics.y)
        out.fovOrMag =
            float(2 * kDegreesPerRadian *
                  std::atan(std::tan(*optics.y / 2 / kDegreesPerRadian) * aspect.value_or(1)));
    out.nearPlane = float(optics.nearPlane.value_or(out.nearPlane));
    out.farPlane = float(optics.farPlane.value_or(out.farPlane));
}

bdae::Camera camera(const aiCamera& source, const std::string& id)
{
    bdae::Camera out;
    out.id = id;
    if (source.mOrthographicWidth > 0) {
        out.orthographic = 1;
        out.fovOrMag = source.mOrthographicWidth;  // half the view's width, as a magnification
    } else {
        // The header calls it a half angle, but assimp's COLLADA reader stores the model's whole
        // horizontal field of view there, in radians; the record wants it whole in degrees.
        out.fovOrMag = float(source.mHorizontalFOV * kDegreesPerRadian);
    }
    out.aspect = source.mAspect;
    out.nearPlane = source.mClipPlaneNear;
    out.farPlane = source.mClipPlaneFar;
    return out;
}

// A morph controller of a node's mesh, and its target count.
struct MorphOfNode {
    std::string id;
    uint32_t targets = 0;
};

// The node channels of every animation the model has, as the engine's node animations: per
// animated node and kind (translation, rotation, scale) one animation "<node>-translation",
// "-rotation" or "-scale" whose channel 0 targets the node's id with type 1, 5 or 10. Source 0
// holds the key times in whole milliseconds (s32, rounded from assimp's ticks and ticks per
// second; a model that gives no rate counts its ticks in milliseconds), source 1 the values as
// floats: 3 a key for translation and scale, the quaternion x, y, z, w (as the node's rotation)
// for rotation. One linear sampler reads them. assimp already turns the model's transform
// animations (matrices, angles about an axis, ...) into these keys. The engine reads key times
// that do not decrease: a time that is not a number, falls outside the s32 milliseconds or lies
// before the one ahead of it fails the model, with one line in `error`.
// The morph weights a model animates become, per morph controller of the animated node's meshes
// and target p, an animation "<controller>-weight-<p>" whose channel 0 targets the controller's
// id with type 14 and parameter p, its values the target's weight at each key (0 where the key
// leaves the target out), keyed and sampled as the node animations.
bool animations(const aiScene& scene, const std::map<std::string, std::vector<MorphOfNode>>& morphs,
                std::vector<bdae::Animation>& out, std::string& error)
{
    constexpr uint32_t kTranslation = 1, kRotation = 5, kScale = 10, kMorphWeight = 14;
    using Key = std::pair<double, std::array<double, 4>>;  // ticks, value
    Names ids;
    auto add = [&](const std::string& target, const std::string& name, uint32_t type,
                   uint32_t parameter, double ticksPerMs, unsigned count, uint32_t components,
                   auto&& key) {
        if (!count)
            return true;
        bdae::Animation a;
        a.id = ids.take(name);
        bdae::Values times{L::S32, 1, {}};
        bdae::Values values = floats(components);
        for (unsigned k = 0; k < count; ++k) {
            const Key keyed = key(k);
            const double ms = std::round(keyed.first / ticksPerMs);
            if (!(ms >= std::numeric_limits<int32_t>::min() &&
                  ms <= std::numeric_limits<int32_t>::max()) ||
                (k && ms < times.values.back())) {
                error = "animation " + a.id + ": key " + std::to_string(k) + " (tick " +
                        std::to_string(keyed.first) +
                        ") lies outside the s32 milliseconds or before the key ahead of it";
                return false;
            }
            times.values.push_back(ms);
            values.values.insert(values.values.end(), keyed.second.begin(),
                                 keyed.second.begin() + components);
        }
        a.sources = {std::move(times), std::move(values)};
        a.samplers.push_back(bdae::AnimationSampler{});
        a.channels.push_back(bdae::AnimationChannel{target, type, parameter, {}});
        out.push_back(std::move(a));
        return true;
    };
    auto vector = [](const aiVectorKey& key) {
        return Key{key.mTime, {key.mValue.x, key.mValue.y, key.mValue.z, 0}};
    };
    for (unsigned i = 0; i < scene.mNumAnimations; ++i) {
        const aiAnimation& animation = *scene.mAnimations[i];
        const double ticksPerMs =
            animation.mTicksPerSecond > 0 ? animation.mTicksPerSecond / 1000 : 1;
        for (unsigned c = 0; c < animation.mNumChannels; ++c) {
            const aiNodeAnim& channel = *animation.mChannels[c];
            const std::string node = text(channel.mNodeName, "");
            const bool added =
                add(node, node + "-translation", kTranslation, 0, ticksPerMs,
                    channel.mNumPositionKeys, 3,
                    [&](unsigned k) { return vector(channel.mPositionKeys[k]); }) &&
                add(node, node + "-rotation", kRotation, 0, ticksPerMs, channel.mNumRotationKeys, 4,
                    [&](unsigned k) {
                        const aiQuaternion q = engineRotation(channel.mRotationKeys[k].mValue);
                        return Key{channel.mRotationKeys[k].mTime, {q.x, q.y, q.z, q.w}};
                    }) &&
                add(node, node + "-scale", kScale, 0, ticksPerMs, channel.mNumScalingKeys, 3,
                    [&](unsigned k) { return vector(channel.mScalingKeys[k]); });
            if (!added)
                return false;
        }
        for (unsigned c = 0; c < animation.mNumMorphMeshChannels; ++c) {
            const aiMeshMorphAnim& channel = *animation.mMorphMeshChannels[c];
            const auto found = morphs.find(text(channel.mName, ""));
            if (found == morphs.end())
                continue;
            for (const MorphOfNode& morph : found->second)
                for (uint32_t p = 0; p < morph.targets; ++p) {
                    const auto weight = [&](unsigned k) {
                        const aiMeshMorphKey& key = channel.mKeys[k];
                        double value = 0;
                        for (unsigned z = 0; z < key.mNumValuesAndWeights; ++z)
                            if (key.mValues[z] == p)
                                value = key.mWeights[z];
                        return Key{key.mTime, {value, 0, 0, 0}};
                    };
                    if (!add(morph.id, morph.id + "-weight-" + std::to_string(p), kMorphWeight, p,
                             ticksPerMs, channel.mNumKeys, 1, weight))
                        return false;
                }
        }
    }
    return true;
}

class Converter {
public:
    // Without `meshes` the scene's meshes and materials are left out. `optics`: the model's
    // cameras by node id (assimp loses some of their values).
    Converter(const aiScene& scene, bdae::Document& document, bool meshes,
              std::map<std::string, std::vector<Optics>> optics)
        : m_scene(scene), m_doc(document), m_meshes(meshes), m_optics(std::move(optics))
    {
    }

    // False with one line in `error` for animations the document cannot hold.
    bool run(std::string& error)
    {
        m_doc = bdae::Document();
        m_doc.upAxis = 1;
        if (m_meshes)
            materials();
        Names geometryIds;
        for (unsigned m = 0; m_meshes && m < m_scene.mNumMeshes; ++m) {
            const aiMesh& mesh = *m_scene.mMeshes[m];
            m_doc.geometries.push_back(geometry(mesh, geometryIds.take(text(mesh.mName, "mesh"))));
        }
        if (m_meshes && !controllers(geometryIds, error))
            return false;
        lightsAndCameras();
        const aiNode& root = *m_scene.mRootNode;
        bdae::VisualScene scene;
        scene.id = scene.name = text(root.mName, "scene");
        scene.nodes.push_back(node(root));
        bdae::Instance instance;
        instance.kind = L::scene::kVisualScene;
        instance.url = "#" + scene.id;
        m_doc.scene.push_back(instance);
        m_doc.visualScenes.push_back(std::move(scene));
        return animations(m_scene, m_morphsOfNodes, m_doc.animations, error);
    }

private:
    // Per mesh with morph targets a morph controller "<geometry>-morph" over the geometry, its
    // targets geometries "<geometry>-target", "-target-1", ... after the model's geometries
    // (normalized, or relative when the model says so, with the targets' weights); per mesh with
    // bones a skin controller "<geometry>-skin" over the morph or the geometry. The nodes then
    // instantiate the last controller of their mesh. False with one line in `error` for a skin
    // the document cannot hold or a target of another vertex count than its base.
    bool controllers(Names& geometryIds, std::string& error)
    {
        namespace C = L::controller;
        m_deformed.assign(m_scene.mNumMeshes, "");
        m_morphs.assign(m_scene.mNumMeshes, MorphOfNode());
        Names controllerIds;
        for (unsigned m = 0; m < m_scene.mNumMeshes; ++m) {
            const aiMesh& mesh = *m_scene.mMeshes[m];
            std::string source = "#" + m_doc.geometries[m].id;
            if (mesh.mNumAnimMeshes) {
                bdae::Controller morph;
                morph.kind = C::kMorph;
                morph.id = controllerIds.take(m_doc.geometries[m].id + "-morph");
                morph.morph.source = source;
                morph.morph.method = mesh.mMethod == aiMorphingMethod_MORPH_RELATIVE;
                for (unsigned t = 0; t < mesh.mNumAnimMeshes; ++t) {
                    const aiAnimMesh& target = *mesh.mAnimMeshes[t];
                    if (target.mNumVertices != mesh.mNumVertices) {
                        error = "mesh " + m_doc.geometries[m].id + ": morph target " +
                                std::to_string(t) + " has " + std::to_string(target.mNumVertices) +
                                " vertices, its base " + std::to_string(mesh.mNumVertices);
                        return false;
                    }
                    morph.morph.targets.push_back(int32_t(m_doc.geometries.size()));
                    morph.morph.weights.push_back(target.mWeight);
                    m_doc.geometries.push_back(
                        morphTarget(m_doc.geometries[m], mesh, target,
                                    geometryIds.take(m_doc.geometries[m].id + "-target")));
                }
                source = "#" + morph.id;
                m_morphs[m] = {morph.id, mesh.mNumAnimMeshes};
                m_doc.controllers.push_back(std::move(morph));
            }
            if (mesh.mNumBones) {
                bdae::Controller controller;
                controller.kind = C::kSkin;
                controller.id = controllerIds.take(m_doc.geometries[m].id + "-skin");
                if (!skin(mesh, m_doc.geometries[m].id, source, controller.skin, error))
                    return false;
                for (const std::string& joint : controller.skin.joints)
                    m_joints.insert(joint);
                source = "#" + controller.id;
                m_doc.controllers.push_back(std::move(controller));
            }
            if (source != "#" + m_doc.geometries[m].id)
                m_deformed[m] = source;
        }
        return true;
    }

    void materials()
    {
        Names materialIds;
        Names imageIds;
        std::map<std::string, int32_t> images;  // by file
        for (unsigned m = 0; m < m_scene.mNumMaterials; ++m) {
            const aiMaterial& source = *m_scene.mMaterials[m];
            aiString name;
            aiGetMaterialString(&source, AI_MATKEY_NAME, &name);
            bdae::Material material;
            material.id = materialIds.take(text(name, "material"));
            bdae::Effect effect;
            effect.id = material.id + "-fx";
            material.effectUrl = "#" + effect.id;
            material.effect = static_cast<int32_t>(m_doc.effects.size());
            std::vector<bdae::Parameter> params;
            aiColor4D diffuse;
            if (aiGetMaterialColor(&source, AI_MATKEY_COLOR_DIFFUSE, &diffuse) ==
                aiReturn_SUCCESS) {
                bdae::Parameter colour;
                colour.name = "diffuseColor";
                colour.kind = kColourKind;
                colour.value = colourBytes(diffuse);
                params.push_back(colour);
            }
            const std::string file = diffuseFile(source);
            if (!file.empty()) {
                auto found = images.find(file);
                if (found == images.end()) {
                    found = images.emplace(file, static_cast<int32_t>(m_doc.images.size())).first;
                    bdae::Image image;
                    image.id = imageIds.take(fileStem(file));
                    image.file = file;
                    m_doc.images.push_back(std::move(image));
                }
                material.images[0] = found->second;
                bdae::Parameter sampler;
                sampler.name = "diffuse";
                sampler.kind = L::effect::kImageKind;
                sampler.images = {found->second};
                params.push_back(sampler);
            }
            // Both profiles declare the values, and the material sets them.
            effect.profiles[0].params = params;
            effect.profiles[1].params = params;
            material.settings = std::move(params);
            m_doc.effects.push_back(std::move(effect));
            m_doc.materials.push_back(std::move(material));
        }
    }

    // assimp names a light or a camera after the node that carries it.
    void lightsAndCameras()
    {
        Names lightIds;
        for (unsigned i = 0; i < m_scene.mNumLights; ++i) {
            const aiLight& source = *m_scene.mLights[i];
            const std::string name = text(source.mName, "light");
            bdae::Light record;
            if (!light(source, lightIds.take(name), record))
                continue;
            m_carried[name].push_back({L::scene::kLight, "#" + record.id, std::nullopt, {}});
            m_doc.lights.push_back(std::move(record));
        }
        Names cameraIds;
        for (unsigned i = 0; i < m_scene.mNumCameras; ++i) {
            const aiCamera& source = *m_scene.mCameras[i];
            const std::string name = text(source.mName, "camera");
            m_doc.cameras.push_back(camera(source, cameraIds.take(name)));
            std::vector<Optics>& optics = m_optics[name];
            if (!optics.empty()) {
                applyOptics(optics.front(), m_doc.cameras.back());
                optics.erase(optics.begin());  // the node's next camera takes the next
            }
            m_carried[name].push_back(
                {L::scene::kCamera, "#" + m_doc.cameras.back().id, std::nullopt, {}});
        }
    }

    bdae::Node node(const aiNode& source)
    {
        bdae::Node n;
        n.id = n.name = text(source.mName, "");
        // A skin finds its joints by their nodes' scope ids.
        if (m_joints.count(n.name))
            n.scopeId = n.name;
        aiVector3D scale, position;
        aiQuaternion rotation;
        aiDecomposeMatrix(&source.mTransformation, &scale, &rotation, &position);
        n.position = {position.x, position.y, position.z};
        rotation = engineRotation(rotation);
        n.rotation = {rotation.x, rotation.y, rotation.z, rotation.w};
        n.scale = {scale.x, scale.y, scale.z};
        for (unsigned i = 0; i < source.mNumMeshes; ++i) {
            const unsigned m = source.mMeshes[i];
            if (m >= m_doc.geometries.size())
                continue;
            bdae::Instance instance;
            const bool deformed = m < m_deformed.size() && !m_deformed[m].empty();
            if (m < m_morphs.size() && !m_morphs[m].id.empty())
                m_morphsOfNodes[n.name].push_back(m_morphs[m]);
            instance.kind = deformed ? L::scene::kController : L::scene::kGeometry;
            instance.url = deformed ? m_deformed[m] : "#" + m_doc.geometries[m].id;
            const unsigned material = m_scene.mMeshes[m]->mMaterialIndex;
            if (material < m_doc.materials.size())
                instance.materials.push_back(
                    {std::nullopt, "#" + m_doc.materials[material].id, int32_t(material)});
            n.instances.push_back(std::move(instance));
        }
        const auto carried = m_carried.find(n.name);
        if (carried != m_carried.end()) {
            n.instances.insert(n.instances.end(), carried->second.begin(), carried->second.end());
            m_carried.erase(carried);  // one node of a name carries them
        }
        for (unsigned i = 0; i < source.mNumChildren; ++i)
            n.children.push_back(node(*source.mChildren[i]));
        return n;
    }

    const aiScene& m_scene;
    bdae::Document& m_doc;
    const bool m_meshes;
    std::map<std::string, std::vector<Optics>> m_optics;
    std::map<std::string, std::vector<bdae::Instance>> m_carried;  // by node name
    std::vector<std::string> m_deformed;  // by mesh: the URL of its last controller, or ""
    std::vector<MorphOfNode> m_morphs;    // by mesh: its morph controller (no id: none)
    std::map<std::string, std::vector<MorphOfNode>> m_morphsOfNodes;  // by node name
    std::set<std::string> m_joints;  // names of the nodes that skins move
};

}  // namespace

bool importModel(const std::string& path, bdae::Document& document, std::string& error)
{
    // Triangulation only: joining identical vertices or any other step would change the
    // model's own vertices.
    const aiScene* scene = aiImportFile(path.c_str(), aiProcess_Triangulate);
    if (!scene) {
        error = "cannot read " + path + ": " + aiGetErrorString();
        return false;
    }
    // assimp calls a model without meshes incomplete and gives it a mesh of its own drawing the
    // node tree; a model of lights or cameras is still converted, without that mesh.
    const bool incomplete = scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE;
    const bool complete =
        scene->mRootNode && (!incomplete || scene->mNumLights || scene->mNumCameras);
    bool converted = false;
    if (complete)
        converted = Converter(*scene, document, !incomplete, modelOptics(path)).run(error);
    else
        error = "no complete scene in " + path;
    aiReleaseImport(scene);
    return converted;
}

}  // namespace databuild
