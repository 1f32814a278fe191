/*
 * Handles the end and the copying of a mesh buffer; its driver binding is notified in onDelete and
 * freed in the destructor.
 */
#include "talvek/scene/CMeshBuffer.h"

#include "talvek/TalvekAlloc.h"
#include "talvek/video/CDriverBinding.h"

namespace talvek {
namespace scene {

CMeshBuffer::~CMeshBuffer()
{
    delete m_driverBinding;
}

boost::intrusive_ptr<CMeshBuffer> CMeshBuffer::clone() const
{
    CMeshBuffer* copy = new (memory::EMH_DEFAULT)
        CMeshBuffer(m_vertexStreams ? m_vertexStreams->clone() : nullptr, m_primitiveStream);
    copy->m_flag = m_flag;
    // False takes over the creation reference instead of adding another.
    return boost::intrusive_ptr<CMeshBuffer>(copy, false);
}

void CMeshBuffer::onDelete()
{
    if (m_driverBinding)
        m_driverBinding->onDelete();
}

}  // namespace scene
}  // namespace talvek
