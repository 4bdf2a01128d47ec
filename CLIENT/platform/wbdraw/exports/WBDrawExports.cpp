#include "WhiteBoardLibrary.h"

// The library's one export; nothing else leaves it. Load it with RTLD_NODELETE: Qt keeps pointers into a
// library that made widgets.
extern "C" __attribute__((visibility("default"))) IWhiteBoard* GetWBInterface()
{
    return &TheWhiteBoardLibrary();
}
