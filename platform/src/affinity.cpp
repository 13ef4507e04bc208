/*
 * Lists the processors the process may use, reads each one's core and package numbers from sysfs,
 * and pins the calling thread to one processor with ThreadPin, which saves the thread's earlier
 * affinity set and restores it on destruction.
 */
#include "korvex/platform/affinity.h"

#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

namespace korvex::platform {

namespace {

int ReadId(const std::filesystem::path& file)
{
    std::ifstream in(file);
    int id = -1;
    // A missing file, unreadable text or negative number all give -1, the unknown value of
    // ProcessorPlace.
    if (!(in >> id) || id < 0) return -1;
    return id;
}

}  // namespace

std::vector<int> AllowedProcessors()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    std::vector<int> processors;
    // On failure the list is empty rather than an error.
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return processors;
    for (int processor = 0; processor < CPU_SETSIZE; ++processor)
        if (CPU_ISSET(processor, &allowed)) processors.push_back(processor);
    return processors;
}

ProcessorPlace PlaceOf(int processor, const std::filesystem::path& cpu_dir)
{
    const auto topology = cpu_dir / ("cpu" + std::to_string(processor)) / "topology";
    return {processor, ReadId(topology / "core_id"), ReadId(topology / "physical_package_id")};
}

ThreadPin::ThreadPin(int processor)
{
    if (processor < 0 || processor >= CPU_SETSIZE)
        throw std::system_error(EINVAL, std::generic_category(), "no processor " + std::to_string(processor));
    // Saved before narrowing so the destructor can restore it; pid 0 means the calling thread.
    if (sched_getaffinity(0, sizeof previous_, &previous_) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot read the processors of this thread");
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot run on processor " + std::to_string(processor));
}

ThreadPin::~ThreadPin() { sched_setaffinity(0, sizeof previous_, &previous_); }

}  // namespace korvex::platform
