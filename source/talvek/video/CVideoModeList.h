// The device's list of display modes (width, height, colour depth), kept sorted and free of
// duplicates, with the desktop mode beside it. Owned by the device (one reference at
// construction); renderer thread only.
#pragma once

#include <vector>

#include "talvek/IReferenceCounted.h"
#include "talvek/core/SAllocator.h"
#include "talvek/core/dimension2d.h"

namespace talvek {
namespace video {

class CVideoModeList : public IReferenceCounted {
public:
    CVideoModeList() = default;

    virtual int getVideoModeCount() const;
    // (0, 0) for an index outside the list.
    virtual core::dimension2d<int> getVideoModeResolution(int index) const;
    // 0 for an index outside the list.
    virtual int getVideoModeDepth(int index) const;
    virtual const core::dimension2d<int>& getDesktopResolution() const;
    virtual int getDesktopDepth() const;

    void setDesktop(int depth, const core::dimension2d<int>& size);
    // A mode equal to one in the list is not added again.
    void addMode(const core::dimension2d<int>& size, int depth);

private:
    struct SVideoMode {
        int Width;
        int Height;
        int Depth;
    };

    bool isValidIndex(int index) const;

    // Ascending by width, then height, then depth.
    std::vector<SVideoMode, core::SAllocator<SVideoMode>> m_modes;
    core::dimension2d<int> m_desktopSize;
    int m_desktopDepth = 0;
};

}  // namespace video
}  // namespace talvek
