// The shader manager of the null driver: makes CNullShader objects by name. Owned by its driver.
// Renderer thread only.
#pragma once

#include "talvek/video/IShaderManager.h"

namespace talvek {
namespace video {

class CNullShaderManager : public IShaderManager {
public:
    // The shader registered under that name, or a new CNullShader with the next free id,
    // registered under its name. Null (logged) for a null name or a full registry.
    boost::intrusive_ptr<IShader> createShader(const char* name);

    // A new unregistered CNullShader with id 0 and an empty name; the name is not used (reading a
    // ".shd" file sets it).
    boost::intrusive_ptr<IShader> createEmptyShader(const char* name) override;
};

}  // namespace video
}  // namespace talvek
