#include "BuildStamp.h"

std::string BuildStamp() {
    return __DATE__ ", " __TIME__;
}
