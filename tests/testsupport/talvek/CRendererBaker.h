// The position baker of CPositionBaker.h with batches that break where the material renderer
// changes: a material joins the batch when it belongs to the renderer of the last batch material
// asked for, as materials of one effect share a batch.
#pragma once

#include "testsupport/talvek/CPositionBaker.h"

namespace testsupport {

class CRendererBaker : public CPositionBaker {
public:
    boost::intrusive_ptr<talvek::video::CMaterial>
    getBatchMaterial(const talvek::video::CMaterial* material,
                     unsigned char technique) const override
    {
        m_renderer = material ? material->getMaterialRenderer().get() : nullptr;
        return CPositionBaker::getBatchMaterial(material, technique);
    }
    bool isCompatible(const talvek::video::CMaterial* material, unsigned char) const override
    {
        return material && material->getMaterialRenderer().get() == m_renderer;
    }

private:
    mutable const talvek::video::CMaterialRenderer* m_renderer = nullptr;
};

}  // namespace testsupport
