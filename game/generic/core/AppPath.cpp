// The data root the engine opens disk files below; the host fills it before the device is made.
#include "talvek/AppPath.h"

char m_gAppPath[talvek::APP_PATH_SIZE] = "";
