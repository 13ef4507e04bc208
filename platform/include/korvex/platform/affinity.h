// Which logical processors a thread runs on, and where each one sits.
#pragma once

#include <filesystem>
#include <vector>

#include <sched.h>

namespace korvex::platform {

// The logical processors this process may run on, lowest first.
std::vector<int> AllowedProcessors();

// A logical processor's core and package, as the kernel numbers them; -1 where
// the kernel does not say.
struct ProcessorPlace {
    int processor = 0;
    int core_id = -1;
    int package_id = -1;
};

// Reads topology/core_id and topology/physical_package_id of cpu<N> under `cpu_dir`.
ProcessorPlace PlaceOf(int processor, const std::filesystem::path& cpu_dir = "/sys/devices/system/cpu");

// Keeps the calling thread on one logical processor for its lifetime; threads it
// starts meanwhile inherit that. Puts the thread's previous set back at the end.
// Throws std::system_error when the processor cannot be used.
class ThreadPin {
public:
    explicit ThreadPin(int processor);
    ~ThreadPin();
    ThreadPin(const ThreadPin&) = delete;
    ThreadPin& operator=(const ThreadPin&) = delete;

private:
    cpu_set_t previous_{};
};

}  // namespace korvex::platform
