// A grey-scale height map drawn as a square grid with a level of detail per square patch, chosen
// from the camera distance; the borders of neighbouring patches at different levels are stitched
// so that no cracks open. The node keeps the source grid (X = row, Z = column, Y = brightness) in
// its mesh and draws a render buffer of the same layout whose positions carry the terrain's own
// scale, position and rotation about its pivot; the scene-node transformation is not used for
// drawing (the world transformation is the identity).
//
// Created with one reference for the creator; holds its mesh, render buffer and file system.
// Usable after a successful loadHeightMap; a failed load logs one line and keeps the old data.
// Renderer thread only.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/aabbox3d.h"
#include "talvek/core/quaternion.h"
#include "talvek/core/vector3d.h"
#include "talvek/scene/CMesh.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/ISceneNode.h"
#include "talvek/video/SColor.h"

namespace talvek {
namespace io {
class IFileSystem;
class IReadFile;
}  // namespace io

namespace scene {
class ICameraSceneNode;

// Vertices per patch side.
enum E_TERRAIN_PATCH_SIZE { ETPS_9 = 9, ETPS_17 = 17, ETPS_33 = 33, ETPS_65 = 65, ETPS_129 = 129 };

class CTerrainSceneNode : public ISceneNode {
public:
    struct STerrainData {
        int Size = 0;
        core::vector3d<float> Position;
        core::quaternion Rotation;
        core::vector3d<float> RotationPivot;
        core::vector3d<float> Scale;
        core::vector3d<float> Center;
        int PatchSize = 0;
        int CalcPatchSize = 0;
        int PatchCount = 0;
        int MaxLOD = 0;
        core::aabbox3d<float> BoundingBox;
        // Squared camera distances, one per level.
        std::vector<double> LODDistanceThreshold;
    };

    struct SPatch {
        int CurrentLOD = -1;
        core::aabbox3d<float> BoundingBox{-1, -1, -1, 1, 1, 1};
        core::vector3d<float> Center{0, 0, 0};
        SPatch* Top = nullptr;
        SPatch* Bottom = nullptr;
        SPatch* Right = nullptr;
        SPatch* Left = nullptr;
    };

    // `attributeMask` is an E_VERTEX_ATTRIBUTE bit mask: position is always present and the
    // texture-coordinate bits count the sets. Automatic culling is off.
    CTerrainSceneNode(const boost::intrusive_ptr<io::IFileSystem>& fileSystem, int id,
                      unsigned attributeMask, int maxLOD, E_TERRAIN_PATCH_SIZE patchSize,
                      const core::vector3d<float>& position, const core::quaternion& rotation,
                      const core::vector3d<float>& scale);
    ~CTerrainSceneNode() override;

    // The image's width is the grid size; brightness 0.3 R + 0.59 G + 0.11 B is the height.
    // Needs the scene manager (for its driver). False (logged) for a null file, an unreadable
    // image, a size below 2 or buffers that do not fit; the node then keeps its data.
    bool loadHeightMap(io::IReadFile* file, video::SColor vertexColor, int smoothFactor);
    // Raw height maps are not read.
    bool loadHeightMapRAW(io::IReadFile* file, int bitsPerPixel, video::SColor vertexColor,
                          int smoothFactor);

    // The height at world (x, z); -999999.9 outside the grid, 0 before a load.
    float getHeight(float x, float z) const;
    // Texture coordinates repeat `resolution` (set 0) and `resolution2` (set 1; 0: as set 0)
    // times across the terrain.
    void scaleTexture(float resolution, float resolution2);
    // Freezes the thresholds against later changes, even when lod is out of range (false).
    bool overrideLODDistance(int lod, double distance);

    int getCurrentLODOfPatches(std::vector<int>& lods) const;
    void setCurrentLODOfPatches(int lod);
    // One value per patch; a short vector sets the patches it reaches.
    void setCurrentLODOfPatches(const std::vector<int>& lods);
    // Ignored outside the patches.
    void setLODOfPatch(int patchX, int patchZ, int lod);
    // The indices patch (patchX, patchZ) draws at `lod` (-1: its current level, the others as
    // they are; else every patch at lod while the indices are made). -1 for arguments out of
    // range, -2 for a level that draws nothing; else the count written from the start of
    // `indices` (resized to PatchSize² x 6).
    int getIndicesForPatch(std::vector<unsigned>& indices, int patchX, int patchZ, int lod = -1);
    // Picks every patch's level for the camera when it moved or turned by more than the deltas,
    // changed its field of view, or a transformation change forces it (registration runs this);
    // false when the levels stand.
    bool updatePatchLevels(const ICameraSceneNode& camera);
    // The box of one patch; the terrain's box outside the patches.
    const core::aabbox3d<float>& getBoundingBox(int patchX, int patchZ) const;
    void setRotationPivot(const core::vector3d<float>& pivot);

    const STerrainData& getTerrainData() const { return m_terrainData; }
    // The indices the last registration made.
    unsigned getIndexCount() const { return m_indicesToRender; }
    const boost::intrusive_ptr<CMesh>& getMesh() const { return m_mesh; }
    const char* getHeightmapFile() const { return m_heightmapFile.c_str(); }

    // The base attributes, then "Heightmap", "TextureScale1" and "TextureScale2".
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    // The height map (opened through the file system when its name is new; a name leaving the
    // data root is refused) and the texture scales first, then the base attributes.
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;
    // With an active camera: registers, picks the patch levels when the camera moved or turned
    // enough (or a transformation change forces it), and rebuilds the index list.
    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    const core::aabbox3d<float>& getBoundingBox() const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(unsigned i) const override;
    unsigned getMaterialCount() const override;
    const core::vector3d<float>& getScale() const override { return m_terrainData.Scale; }
    void setScale(const core::vector3d<float>& scale) override;
    const core::quaternion& getRotation() const override { return m_terrainData.Rotation; }
    void setRotation(const core::quaternion& rotation) override;
    const core::vector3d<float>& getPosition() const override { return m_terrainData.Position; }
    void setPosition(const core::vector3d<float>& position) override;
    E_SCENE_NODE_TYPE getType() const override { return ESNT_TERRAIN; }
    // Without parent (one reference for the caller).
    ISceneNode* clone() override;

    // Added to newParent (null: this node's parent), which then holds it; without either the
    // caller holds the one reference.
    virtual ISceneNode* clone(ISceneNode* newParent);
    virtual boost::intrusive_ptr<CMeshBuffer> getRenderBuffer() const { return m_renderBuffer; }

private:
    void applyTransformation();
    void calculateDistanceThresholds();
    void createPatches();
    void calculatePatchData();
    void generateIndices();
    // Appends the indices of patch `index` at its (clamped) level to `out`; returns the count.
    template <class T> unsigned writePatchIndices(T* out, int index) const;
    // The mask that rounds a border coordinate down to the neighbour's spacing; all ones when
    // the neighbour is missing or not coarser than `level`.
    int snapMask(const SPatch* neighbour, int level) const;
    // The level a patch is drawn with: -1..MaxLOD-1 (0 while MaxLOD is 0).
    int drawnLevel(const SPatch& patch) const;
    void smoothTerrain(int smoothFactor);
    void calculateNormals();
    // Height of source vertex (r, c).
    float sourceHeight(int r, int c) const;

    STerrainData m_terrainData;
    std::vector<SPatch> m_patches;
    boost::intrusive_ptr<CMesh> m_mesh;
    boost::intrusive_ptr<CMeshBuffer> m_renderBuffer;
    // Source heights, row-major: getHeight reads these without mapping the buffer.
    std::vector<float> m_heights;
    unsigned m_indicesToRender = 0;
    bool m_overrideDistanceThreshold = false;
    bool m_useDefaultRotationPivot = true;
    bool m_forceRecalculation = false;
    core::vector3d<float> m_oldCameraPosition{-99999.9f, -99999.9f, -99999.9f};
    core::vector3d<float> m_oldCameraRotation{-99999.9f, -99999.9f, -99999.9f};
    float m_oldCameraFOV = 0;
    float m_cameraMovementDelta = 10.0f;
    float m_cameraRotationDelta = 1.0f;
    float m_cameraFOVDelta = 0.1f;
    float m_textureScale1 = 1.0f;
    float m_textureScale2 = 1.0f;
    core::stringc m_heightmapFile;
    boost::intrusive_ptr<io::IFileSystem> m_fileSystem;
};

}  // namespace scene
}  // namespace talvek
