// The test every name taken from data files passes before it is opened: the data root lives on
// shared storage, so no such name may reach above it.
#pragma once

namespace talvek {
namespace io {

// True when one of the name's components (between '/' or '\') is "..".
bool leavesDataRoot(const char* name);

}  // namespace io
}  // namespace talvek
