#include "korvex/platform/processors.h"

#include <unistd.h>

namespace korvex::platform {

int LogicalProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}

}  // namespace korvex::platform
