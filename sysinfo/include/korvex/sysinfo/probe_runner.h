// Running the machine probe tool: write it into a private directory, keep some
// processors busy, run it hidden with a time limit, read its report, clean up.
// Every failure ends in an empty report, which the header shows as placeholders.
#pragma once

#include "korvex/sysinfo/report_parser.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

namespace korvex::sysinfo {

inline constexpr std::string_view kProbeProgramName = "SivKVX";
inline constexpr std::string_view kProbeParameters = "-ms_wait=666 -NOSIVREG -TAGS=DIM:CPU:MCH -save=cpuidkvx.txt";
inline constexpr std::string_view kReportFileName = "cpuidkvx.txt";
inline constexpr std::string_view kDmiDumpFileName = "cpuidkvx.dmi";
inline constexpr std::chrono::milliseconds kProbeTimeLimit{30000};
inline constexpr std::chrono::milliseconds kProbeWarmUp{333};

// Load threads the probe starts: 1 for 1-2 processors, 2 for 3-4, 4 for 6 or 8,
// 5 above 8, none for 0, 5 and 7.
int ProbeLoadThreadCount(unsigned processor_count);

// Waits `ms` milliseconds, calling `dispatch_events` (if any) about every
// millisecond so that a window stays responsive.
void WaitDispatchingEvents(std::chrono::milliseconds ms, const std::function<void()>& dispatch_events = {});

// Removes the probe program from `work_dir`; never reports an error.
void DeleteProbeTool(const std::filesystem::path& work_dir) noexcept;

struct ProbeSettings {
    std::span<const unsigned char> tool;  // the program to write; the embedded probe by default
    std::chrono::milliseconds time_limit = kProbeTimeLimit;
    std::function<void()> dispatch_events;  // the window's event pump, called while waiting
};

// The embedded probe tool and the standard limits.
ProbeSettings DefaultProbeSettings();

// The whole probe in `work_dir` (a private directory the caller owns): the report
// is emptied, then filled from the tool's report when everything worked. Never
// throws; the load threads have stopped and the tool's files are gone on return.
// Returns "" or one line naming why the tool could not start at all (a temporary
// folder mounted noexec where memory files are refused too), for a front end that
// can tell it.
std::string RunProbe(const std::filesystem::path& work_dir, ParsedReport& report, unsigned processor_count,
                 const ProbeSettings& settings = DefaultProbeSettings()) noexcept;

}  // namespace korvex::sysinfo
