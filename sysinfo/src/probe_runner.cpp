/*
 * Runs an embedded probe program in a work folder while background threads load the processors,
 * then loads the report file the probe writes. RunProbe clears the report, starts low-priority
 * busy threads sized by ProbeLoadThreadCount and waits kProbeWarmUp while pumping the caller's
 * event callback. It then starts the tool, first from an in-memory file and then from a copy
 * written into the folder. The tool copy, the report and the kDmiDumpFileName file are deleted
 * afterwards, even when a step threw. The only result besides the report is a note when the folder
 * forbids running programs.
 */
#include "korvex/sysinfo/probe_runner.h"

#include "korvex/platform/busy_threads.h"
#include "korvex/platform/files.h"
#include "korvex/platform/memory_file.h"
#include "korvex/platform/process.h"

#include <optional>
#include <sstream>

namespace korvex::embedded {
std::span<const unsigned char> probe_tool();
}

namespace korvex::sysinfo {

namespace {

// Splits on whitespace by stream extraction, so runs of blanks and leading or trailing blanks give
// no empty words; an empty text gives an empty list.
std::vector<std::string> Words(std::string_view text)
{
    std::istringstream in{std::string(text)};
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace

int ProbeLoadThreadCount(unsigned processor_count)
{
    // Counts without a case (0, 5, 7) give no load threads, and anything above 8 is capped at 5,
    // e.g. 16 processors give 5.
    switch (processor_count) {
    case 1:
    case 2: return 1;
    case 3:
    case 4: return 2;
    case 6:
    case 8: return 4;
    default: return processor_count > 8 ? 5 : 0;
    }
}

void WaitDispatchingEvents(std::chrono::milliseconds ms, const std::function<void()>& dispatch_events)
{
    const auto start = std::chrono::steady_clock::now();
    // The dispatch before the loop makes the callback run even for a zero duration; the loop then
    // polls about every millisecond until the time has passed.
    if (dispatch_events) dispatch_events();
    while (std::chrono::steady_clock::now() - start <= ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (dispatch_events) dispatch_events();
    }
}

void DeleteProbeTool(const std::filesystem::path& work_dir) noexcept
{
    platform::RemoveQuietly(work_dir / kProbeProgramName);
}

ProbeSettings DefaultProbeSettings()
{
    ProbeSettings settings;
    settings.tool = embedded::probe_tool();
    return settings;
}

namespace {

// True when the tool started (whether or not it finished in time).
bool StartedAndWaited(const std::filesystem::path& program, const std::filesystem::path& work_dir,
                      std::chrono::milliseconds limit)
{
    const auto result = platform::RunAndWait(program, Words(kProbeParameters), work_dir, limit);
    return result.outcome != platform::ProcessOutcome::StartFailed;
}

// The tool runs from memory, so a temporary folder mounted noexec does not stop
// it; where the kernel refuses that, a copy in the folder serves. Returns the
// line that names why neither could start, or "".
std::string RunTool(const std::filesystem::path& work_dir, const ProbeSettings& settings)
{
    // When creating the MemoryFile throws, in_memory stays empty and the copy on disk is tried
    // instead.
    std::optional<platform::MemoryFile> in_memory;
    try {
        in_memory.emplace(std::string(kProbeProgramName), settings.tool);
    } catch (const std::exception&) {
    }
    if (in_memory && StartedAndWaited(in_memory->Path(), work_dir, settings.time_limit)) return {};
    const auto program = work_dir / kProbeProgramName;
    platform::WriteNewFile(program, settings.tool, 0700);
    if (StartedAndWaited(program, work_dir, settings.time_limit)) return {};
    // An empty note is returned on success and also when the copy failed to start for a reason
    // other than the folder forbidding programs.
    if (platform::FolderForbidsPrograms(work_dir))
        return "the machine probe cannot run: " + platform::NoexecLine(work_dir.parent_path());
    return {};
}

}  // namespace

std::string RunProbe(const std::filesystem::path& work_dir, ParsedReport& report, unsigned processor_count,
                        const ProbeSettings& settings) noexcept
{
    const auto report_file = work_dir / kReportFileName;
    std::string note;
    try {
        // Removes any tool copy left by an earlier run before a new one is written.
        DeleteProbeTool(work_dir);
        report.Clear();
        {
            // The inner scope ends the busy-thread load as soon as the tool returns, before the
            // report is read.
            platform::BusyThreads load(ProbeLoadThreadCount(processor_count), platform::LoadPriority::Lowest);
            WaitDispatchingEvents(kProbeWarmUp, settings.dispatch_events);
            if (settings.dispatch_events) settings.dispatch_events();
            note = RunTool(work_dir, settings);
        }
        DeleteProbeTool(work_dir);
        report.Load(report_file);
    } catch (...) {
        // The header shows placeholders for whatever the probe could not deliver.
    }
    // Cleanup repeats here because an exception skips the deletion inside the try block; the
    // report file is removed only after Load has read it.
    DeleteProbeTool(work_dir);
    platform::RemoveQuietly(report_file);
    platform::RemoveQuietly(work_dir / kDmiDumpFileName);
    return note;
}

}  // namespace korvex::sysinfo
