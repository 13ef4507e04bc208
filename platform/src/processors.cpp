#include "korvex/platform/processors.h"

#include <cstdlib>
#include <string_view>

#include <unistd.h>

namespace korvex::platform {

int LogicalProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}

namespace {

// The leading whole number of `text` up to a comma (OMP_NUM_THREADS may list one per
// nesting level), or 0.
int LeadingCount(std::string_view text)
{
    const std::string_view first = text.substr(0, text.find(','));
    if (first.empty() || first.size() > 6 || first.find_first_not_of("0123456789") != std::string_view::npos) return 0;
    return std::atoi(std::string(first).c_str());
}

}  // namespace

std::optional<ThreadLimit> OpenMpThreadLimit()
{
    std::optional<ThreadLimit> limit;
    for (const char* name : {"OMP_THREAD_LIMIT", "OMP_NUM_THREADS"}) {
        const char* value = std::getenv(name);
        const int count = value ? LeadingCount(value) : 0;
        if (count > 0 && (!limit || count < limit->threads))
            limit = ThreadLimit{count, std::string(name) + "=" + value};
    }
    return limit;
}

}  // namespace korvex::platform
