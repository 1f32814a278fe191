/*
 * Exposes a modular skinned mesh's categories as enumeration attributes and reads them back.
 * Writing lists a category's module names and marks the current one; reading hands the stored
 * literal to setCategoryModule, which rebuilds the buffers at once for each named category. Both
 * directions use the category name as key, so an unnamed category is skipped.
 */
#include "talvek/collada/CModularSkinnedMeshSceneNode.h"

#include <vector>

#include "talvek/io/IAttributes.h"

namespace talvek {
namespace collada {

CModularSkinnedMeshSceneNode::CModularSkinnedMeshSceneNode(
    const boost::intrusive_ptr<CModularSkinnedMesh>& mesh, const SNode* record, int id,
    const core::vector3d<float>& position, const core::quaternion& rotation,
    const core::vector3d<float>& scale)
    : CSkinnedMeshSceneNode(mesh, record, id, position, rotation, scale), m_modular(mesh.get())
{
}

void CModularSkinnedMeshSceneNode::serializeAttributes(
    io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    scene::ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    std::vector<const char*> literals;
    for (int i = 0; i < m_modular->getCategoryCount(); ++i) {
        const char* name = m_modular->getCategoryName(i);
        if (!name)
            continue;
        const int count = m_modular->getCategoryModuleCount(i);
        literals.clear();
        for (int k = 0; k < count; ++k) {
            const char* module = m_modular->getModuleName(i, k);
            // A nameless module still takes a place, so index k stays equal to the module id.
            literals.push_back(module ? module : "");
        }
        // With modules a and b the array is a, b, NOT_USED, null; the null ends the list.
        literals.push_back(NOT_USED);
        literals.push_back(nullptr);
        const int current = m_modular->getCurrentModuleId(i);
        // An id of -1 must not index the array.
        out->addEnum(name, current >= 0 && current < count ? literals[current] : NOT_USED,
                     literals.data());
    }
}

void CModularSkinnedMeshSceneNode::deserializeAttributes(io::IAttributes* in,
                                                         io::SAttributeReadWriteOptions* options)
{
    scene::ISceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    for (int i = 0; i < m_modular->getCategoryCount(); ++i) {
        if (const char* name = m_modular->getCategoryName(i))
            setCategoryModule(name, in->getEnum(name));
    }
}

}  // namespace collada
}  // namespace talvek
