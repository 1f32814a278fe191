/*
 * Turns a resource id into a name and then a full path, and opens it for reading; a failed lookup
 * or path leaves the stream unopened.
 */
#include "generic/res/ResStream.h"

#include "generic/core/SysLog.h"
#include "generic/res/FileManager.h"
#include "generic/res/ResourcePath.h"

ResStream::ResStream(int id)
{
    const char* name = FileManager::s_mgr ? FileManager::s_mgr->_GetDvdName(id) : nullptr;
    if (!name) {
        sys::println("ResStream: no resource %d", id);
        return;
    }
    char path[512];
    if (ResourcePath(name, path, sizeof path))
        Open(path, kModeRead);
}

ResStream::~ResStream()
{
    Close();
}
