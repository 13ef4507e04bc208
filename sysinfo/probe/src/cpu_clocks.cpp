/*
 * Builds one clock entry for each logical CPU listed in a cpuinfo text. ParseCpuInfo splits the
 * text into CPUs at each processor line. CurrentClockMhz then asks that kernel id's cpufreq files
 * for a live kHz reading and falls back to the cpuinfo MHz figure. ReadCpuClocks rounds the result
 * to whole MHz.
 */
#include "korvex/probe/cpu_clocks.h"

#include "korvex/platform/files.h"
#include "korvex/text.h"

#include <charconv>
#include <cmath>
#include <sstream>

namespace korvex::probe {

namespace {

// Accepts only a whole, finite, positive number after trimming. " 3400.000\n" gives 3400.0, while
// "", "3400 MHz", "0" and "-1" give nullopt.
std::optional<double> ReadNumber(std::string_view raw)
{
    const std::string text = Trim(raw);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        value <= 0)
        return std::nullopt;
    return value;
}

std::optional<double> ReadKhzFile(const std::filesystem::path& path)
{
    const auto text = platform::ReadWholeFile(path);
    if (!text) return std::nullopt;
    const auto khz = ReadNumber(*text);
    if (!khz) return std::nullopt;
    // The files hold kHz, so 3400000 becomes 3400.0 MHz.
    return *khz / 1000.0;
}

}  // namespace

std::vector<LogicalCpu> ParseCpuInfo(std::string_view text)
{
    std::vector<LogicalCpu> cpus;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        // Lines without a colon, such as the blank lines between CPUs, are skipped.
        if (colon == std::string::npos) continue;
        const auto key = Trim(std::string_view(line).substr(0, colon));
        const auto value = Trim(std::string_view(line).substr(colon + 1));
        // Each processor line opens a new CPU. The empty checks below ignore any fields that come
        // before the first one.
        if (key == "processor") {
            LogicalCpu cpu;
            int id = -1;
            // A non-numeric id leaves -1, which makes CurrentClockMhz skip sysfs.
            std::from_chars(value.data(), value.data() + value.size(), id);
            cpu.kernel_id = id;
            cpus.push_back(cpu);
        } else if (!cpus.empty() && key == "model name") {
            cpus.back().model_name = std::string(value);
        } else if (!cpus.empty() && key == "cpu MHz") {
            cpus.back().cpuinfo_mhz = ReadNumber(value);
        }
    }
    return cpus;
}

std::optional<double> CurrentClockMhz(const LogicalCpu& cpu, const std::filesystem::path& cpu_sys_dir)
{
    if (cpu.kernel_id >= 0) {
        const auto dir = cpu_sys_dir / ("cpu" + std::to_string(cpu.kernel_id)) / "cpufreq";
        // scaling_cur_freq is tried first, then cpuinfo_cur_freq. An unreadable or unparseable
        // file falls through to the next source.
        for (const char* name : {"scaling_cur_freq", "cpuinfo_cur_freq"})
            if (const auto mhz = ReadKhzFile(dir / name)) return mhz;
    }
    return cpu.cpuinfo_mhz;
}

std::vector<CpuClock> ReadCpuClocks(const std::filesystem::path& cpuinfo, const std::filesystem::path& cpu_sys_dir)
{
    std::vector<CpuClock> clocks;
    // An unreadable cpuinfo is parsed as empty text and yields no clocks.
    for (const auto& cpu : ParseCpuInfo(platform::ReadWholeFile(cpuinfo).value_or(""))) {
        CpuClock clock{cpu.model_name, std::nullopt};
        // lround rounds to nearest, so 3399.6 gives 3400.
        if (const auto mhz = CurrentClockMhz(cpu, cpu_sys_dir)) clock.mhz = std::lround(*mhz);
        clocks.push_back(clock);
    }
    return clocks;
}

}  // namespace korvex::probe
