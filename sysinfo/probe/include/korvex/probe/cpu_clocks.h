// Per-processor clocks from /proc/cpuinfo and cpufreq.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::probe {

struct LogicalCpu {
    int kernel_id = -1;                 // the "processor" number, names its cpufreq directory
    std::string model_name;
    std::optional<double> cpuinfo_mhz;  // "cpu MHz", where the architecture reports it
};

// The processor blocks of a /proc/cpuinfo text, in file order.
std::vector<LogicalCpu> ParseCpuInfo(std::string_view text);

// The current clock in MHz of one processor: cpufreq's scaling_cur_freq, then
// cpuinfo_cur_freq (both in kHz) under `cpu_sys_dir`/cpu<id>/cpufreq, then the
// cpuinfo figure. Nothing when no source knows it.
std::optional<double> CurrentClockMhz(const LogicalCpu& cpu, const std::filesystem::path& cpu_sys_dir);

struct CpuClock {
    std::string name;
    std::optional<long> mhz;  // whole MHz
};

// Reads the cpuinfo file and every processor's clock.
std::vector<CpuClock> ReadCpuClocks(const std::filesystem::path& cpuinfo, const std::filesystem::path& cpu_sys_dir);

}  // namespace korvex::probe
