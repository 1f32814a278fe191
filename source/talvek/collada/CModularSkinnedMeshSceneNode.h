// Shows a modular skinned mesh and exposes its categories: each category is an enumeration
// attribute named after it whose literals are the category's module names, then "not used (-1)";
// its value is the module shown. Loading the attributes back selects the module of each name (the
// last literal, or a name no module has, empties the slot).
//
// Created with one reference for the creator; holds one on its mesh, which must be a
// CModularSkinnedMesh (the factory checks its type). Renderer thread only.
#pragma once

#include "talvek/collada/CModularSkinnedMesh.h"
#include "talvek/collada/CSceneNode.h"
#include "talvek/collada/CSkinnedMeshSceneNode.h"

namespace talvek {
namespace collada {

class CModularSkinnedMeshSceneNode : public CSkinnedMeshSceneNode {
public:
    // The literal of an empty slot.
    static constexpr const char* NOT_USED = "not used (-1)";

    CModularSkinnedMeshSceneNode(const boost::intrusive_ptr<CModularSkinnedMesh>& mesh,
                                 const SNode* record, int id, const core::vector3d<float>& position,
                                 const core::quaternion& rotation,
                                 const core::vector3d<float>& scale);

    scene::E_SCENE_NODE_TYPE getType() const override { return ESNT_COLLADA_MODULAR_SKINNED_MESH; }
    // The scene node's attributes, then one enumeration per category.
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    int getCategoryCount() const { return m_modular->getCategoryCount(); }
    const char* getCategoryName(int category) const { return m_modular->getCategoryName(category); }
    int getCategoryId(const char* name) const { return m_modular->getCategoryId(name); }
    int getCategoryModuleCount(int category) const
    {
        return m_modular->getCategoryModuleCount(category);
    }
    const char* getModuleName(int category, int module) const
    {
        return m_modular->getModuleName(category, module);
    }
    int getModuleId(const char* name) const { return m_modular->getModuleId(name); }
    int getCurrentModuleId(int slot) const { return m_modular->getCurrentModuleId(slot); }
    const char* getCurrentModuleName(int slot) const
    {
        return m_modular->getCurrentModuleName(slot);
    }
    // Select and rebuild the buffers at once.
    void setCategoryModule(int slot, int module)
    {
        m_modular->setCategoryModule(slot, module, true);
    }
    void setCategoryModule(const char* category, const char* module)
    {
        m_modular->setCategoryModule(category, module, true);
    }

private:
    CModularSkinnedMesh* m_modular;
};

}  // namespace collada
}  // namespace talvek
