// The data root of the engine tests: empty until a test fills it (the io tests' DataRootTest does).
#include "talvek/AppPath.h"

char m_gAppPath[talvek::APP_PATH_SIZE] = "";
