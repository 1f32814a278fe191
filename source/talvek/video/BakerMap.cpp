#include "talvek/video/BakerMap.h"

namespace talvek {

BakerMapType BakerMap;

}  // namespace talvek
