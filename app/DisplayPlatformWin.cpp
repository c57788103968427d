#include "DisplayPlatform.h"

// Windows has the one platform Qt was built with: nothing to choose before the application
// object.
bool PrepareDisplayPlatform(const char* /*program*/) {
    return true;
}
