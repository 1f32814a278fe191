/*
 * Answers queries about the stored display modes by position, and inserts new modes in sorted
 * order. An insertion can move the entries behind it, so an index obtained before addMode may
 * afterwards refer to another mode.
 */
#include "talvek/video/CVideoModeList.h"

#include <algorithm>
#include <tuple>

namespace talvek {
namespace video {

int CVideoModeList::getVideoModeCount() const
{
    return static_cast<int>(m_modes.size());
}

bool CVideoModeList::isValidIndex(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < m_modes.size();
}

core::dimension2d<int> CVideoModeList::getVideoModeResolution(int index) const
{
    if (!isValidIndex(index))
        return core::dimension2d<int>(0, 0);
    return core::dimension2d<int>(m_modes[index].Width, m_modes[index].Height);
}

int CVideoModeList::getVideoModeDepth(int index) const
{
    return isValidIndex(index) ? m_modes[index].Depth : 0;
}

const core::dimension2d<int>& CVideoModeList::getDesktopResolution() const
{
    return m_desktopSize;
}

int CVideoModeList::getDesktopDepth() const
{
    return m_desktopDepth;
}

void CVideoModeList::setDesktop(int depth, const core::dimension2d<int>& size)
{
    m_desktopDepth = depth;
    m_desktopSize = size;
}

void CVideoModeList::addMode(const core::dimension2d<int>& size, int depth)
{
    const SVideoMode mode = {size.Width, size.Height, depth};
    // The duplicate test and the sort share this key, so both agree on which modes are equal.
    const auto key = [](const SVideoMode& m) { return std::tie(m.Width, m.Height, m.Depth); };
    for (const SVideoMode& existing : m_modes) {
        if (key(existing) == key(mode))
            return;
    }
    m_modes.push_back(mode);
    // The new mode was appended at the end, so the order has to be restored: 800x600x16 added
    // after 1024x768x16 moves to index 0.
    std::sort(m_modes.begin(), m_modes.end(),
              [&key](const SVideoMode& a, const SVideoMode& b) { return key(a) < key(b); });
}

}  // namespace video
}  // namespace talvek
