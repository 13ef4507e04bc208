// What the running Linux system tells about itself, for the header.
#pragma once

#include "korvex/sysinfo/summary.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvex::sysinfo {

// PRETTY_NAME of an os-release text, unquoted; nothing when it has none.
std::optional<std::string> PrettyNameFromOsRelease(std::string_view os_release_text);

// PRETTY_NAME of the first readable os-release file among `candidates`; "Linux"
// (the name os-release itself defaults to) when none has one.
std::string OsVersionText(std::initializer_list<std::filesystem::path> candidates);

// "model name" of the first processor in a /proc/cpuinfo text; empty when missing.
std::string ProcessorBrandFromCpuInfo(std::string_view cpuinfo_text);

// 64-bit means a 64-bit kernel (by its machine name) running a 64-bit process.
bool Is64BitSystem(std::string_view kernel_machine, unsigned pointer_bits);

// True when one of the power supplies under `power_supply_dir` is of type Battery.
bool HasBattery(const std::filesystem::path& power_supply_dir);

// Where the facts are read from; tests point these at fixtures.
struct LinuxSources {
    std::filesystem::path os_release = "/etc/os-release";
    std::filesystem::path os_release_fallback = "/usr/lib/os-release";
    std::filesystem::path cpuinfo = "/proc/cpuinfo";
    std::filesystem::path power_supply = "/sys/class/power_supply";
};

// The facts of this machine: brand string, processor count, memory, os-release
// name, kernel release (in the service-pack slot), bitness and battery.
SystemFacts ReadSystemFacts(const LinuxSources& sources = {});

}  // namespace korvex::sysinfo
