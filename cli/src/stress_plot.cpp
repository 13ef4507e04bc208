/*
 * Draws the charts of both stability tests. Each session's timeline of run marks becomes
 * plot::StressRun points (seconds since start, score, failed flag, processor). Each chart is
 * titled with the size, the count of cores or processors, and the outcome. WriteStressPlot renders
 * a chart at 1200×600 through plot::WriteChart and returns that call's string. With under_way set,
 * the title describes a test still in progress instead of its end.
 */
#include "korvex/cli/stress_plot.h"

#include "korvex/plot/stress_chart.h"

namespace korvex::cli {

namespace {

constexpr plot::ImageSize kStressPlotSize{1200, 600};

// under_way takes precedence over the end reason; the run count comes from the timeline's length.
std::string EndText(StressEnd end, std::size_t run_count, bool under_way)
{
    const std::string runs = std::to_string(run_count);
    if (under_way) return "under way after run " + runs;
    switch (end) {
    case StressEnd::TimeUp: return "passed, " + runs + " runs Valid";
    case StressEnd::Stopped: return "stopped after run " + runs;
    case StressEnd::NoResult: return "no verdict at run " + runs;
    case StressEnd::OutputLost: return "output lost after run " + runs;
    case StressEnd::Failed: break;
    }
    return "FAILED at run " + runs;
}

// For example 1 gives "1 core" and 4 gives "4 cores".
std::string CountText(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

plot::Chart TimelinePlot(const std::vector<StressRunMark>& timeline, std::string title)
{
    std::vector<plot::StressRun> runs;
    runs.reserve(timeline.size());
    for (const auto& mark : timeline)
        runs.push_back({static_cast<double>(mark.end_us) / 1e6, mark.score, mark.failed, mark.processor});
    return plot::StressChart(runs, std::move(title));
}

}  // namespace

plot::Chart StressPlot(const StressSettings& settings, const StressResult& result, bool under_way)
{
    return TimelinePlot(result.timeline, "Stability test: " + std::string(settings.size.label) + " on " +
                                             CountText(static_cast<std::size_t>(settings.cores), "core", "cores") +
                                             ", " + EndText(result.end, result.timeline.size(), under_way));
}

plot::Chart StressPlot(const PerCoreSettings& settings, const PerCoreResult& result, bool under_way)
{
    // With --keep-going the time may run out after processors computed wrongly.
    const std::string end = under_way || result.failures.empty()
                                ? EndText(result.end, result.timeline.size(), under_way)
                                : "FAILED, " + CountText(result.failures.size(), "run", "runs") + " computed wrongly";
    return TimelinePlot(result.timeline, "Per-core stability test: " + std::string(settings.size.label) + " on " +
                                             CountText(settings.processors.size(), "processor", "processors") +
                                             ", " + end);
}

std::string WriteStressPlot(const StressSettings& settings, const StressResult& result,
                            const std::filesystem::path& path, bool under_way)
{
    return plot::WriteChart(StressPlot(settings, result, under_way), path, kStressPlotSize);
}

std::string WriteStressPlot(const PerCoreSettings& settings, const PerCoreResult& result,
                            const std::filesystem::path& path, bool under_way)
{
    return plot::WriteChart(StressPlot(settings, result, under_way), path, kStressPlotSize);
}

}  // namespace korvex::cli
