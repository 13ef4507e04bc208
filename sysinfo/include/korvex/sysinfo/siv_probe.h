// Running the machine probe tool: write it into a private directory, keep some
// processors busy, run it hidden with a time limit, read its report, clean up.
// Every failure ends in an empty report, which the header shows as placeholders.
#pragma once

#include "korvex/sysinfo/siv_report.h"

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
void WaitWithMessages(std::chrono::milliseconds ms, const std::function<void()>& dispatch_events = {});

// Runs `program` with the space-separated words of `parameters` as its arguments
// (no shell), hidden, in `work_dir`, and waits until it ends; after `limit` it is
// killed. True when it ended on its own within the limit.
bool RunHiddenAndWait(const std::filesystem::path& program, std::string_view parameters,
                      const std::filesystem::path& work_dir, std::chrono::milliseconds limit = kProbeTimeLimit);

// Removes the probe program from `work_dir`; never reports an error.
void DeleteSivFiles(const std::filesystem::path& work_dir) noexcept;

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
std::string RunSivProbe(const std::filesystem::path& work_dir, SivReport& report, unsigned processor_count,
                 const ProbeSettings& settings = DefaultProbeSettings()) noexcept;

}  // namespace korvex::sysinfo
