// The factory of the built-in node types. It names all of them and makes every one but the
// shadow volume, which is named and never made here.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/io/IFileSystem.h"
#include "talvek/scene/ISceneNodeFactory.h"

namespace talvek {
namespace gui {
class ICursorControl;
}

namespace scene {

class CSceneManager;

class CDefaultSceneNodeFactory : public ISceneNodeFactory {
public:
    // Neither the manager nor the cursor control is held; the cursor control goes to the
    // animators of the "cameraFPS" and "cameraMaya" cameras, which hold it.
    CDefaultSceneNodeFactory(CSceneManager* manager, gui::ICursorControl* cursorControl,
                             const boost::intrusive_ptr<io::IFileSystem>& fileSystem);

    // Id -1, default placement. The node belongs to parent when given; with a null parent the
    // caller receives the creator's reference. A camera (also one with an animator) becomes the
    // manager's active camera.
    ISceneNode* addSceneNode(E_SCENE_NODE_TYPE type, ISceneNode* parent) override;
    // Names compare exactly.
    ISceneNode* addSceneNode(const char* typeName, ISceneNode* parent) override;
    unsigned getCreatableSceneNodeTypeCount() const override;
    // ESNT_UNKNOWN out of range.
    E_SCENE_NODE_TYPE getCreateableSceneNodeType(unsigned index) const override;
    const char* getCreateableSceneNodeTypeName(unsigned index) const override;
    const char* getCreateableSceneNodeTypeName(E_SCENE_NODE_TYPE type) const override;

    // ESNT_UNKNOWN for a name not in the table.
    static E_SCENE_NODE_TYPE getTypeFromName(const char* name);

private:
    // With the creator's reference; null for the types made elsewhere.
    ISceneNode* makeSceneNode(E_SCENE_NODE_TYPE type) const;
    // The camera at the origin looking along +Z, made active; it takes over the creator's
    // reference on the animator (null: none).
    ISceneNode* makeCamera(ISceneNodeAnimator* animator) const;

    CSceneManager* m_manager;
    gui::ICursorControl* m_cursorControl;
    boost::intrusive_ptr<io::IFileSystem> m_fileSystem;
};

}  // namespace scene
}  // namespace talvek
