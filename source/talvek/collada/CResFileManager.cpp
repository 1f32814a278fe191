#include "talvek/collada/CResFileManager.h"

namespace talvek {
namespace collada {

CResFileManager* CResFileManager::Inst = nullptr;

CResFileManager::CResFileManager(IDevice* device) : m_device(device)
{
    Inst = this;
}

CResFileManager::~CResFileManager()
{
    if (Inst == this)
        Inst = nullptr;
}

void CResFileManager::addLoadedFile(const char* name, const boost::intrusive_ptr<CResFile>& file)
{
    m_files[core::stringc(name ? name : "")] = file;
}

boost::intrusive_ptr<CResFile> CResFileManager::get(const char* name) const
{
    if (!name)
        return nullptr;
    const auto found = m_files.find(core::stringc(name));
    return found == m_files.end() ? nullptr : found->second;
}

}  // namespace collada
}  // namespace talvek
