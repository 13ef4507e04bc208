#include "korvex/cli/stress_plot.h"

#include "korvex/plot/stress_chart.h"

namespace korvex::cli {

namespace {

constexpr plot::ImageSize kStressPlotSize{1200, 600};

std::string EndText(const StressResult& result, bool under_way)
{
    const std::string runs = std::to_string(result.timeline.size());
    if (under_way) return "under way after run " + runs;
    switch (result.end) {
    case StressEnd::TimeUp: return "passed, " + runs + " runs Valid";
    case StressEnd::Stopped: return "stopped after run " + runs;
    case StressEnd::Failed: break;
    }
    return "FAILED at run " + runs;
}

}  // namespace

plot::Chart StressPlot(const StressSettings& settings, const StressResult& result, bool under_way)
{
    std::vector<plot::StressRun> runs;
    runs.reserve(result.timeline.size());
    for (const auto& mark : result.timeline)
        runs.push_back({static_cast<double>(mark.end_us) / 1e6, mark.score, mark.failed, mark.processor});
    std::string title = "Stability test: ";
    title += settings.size.label;
    title += " on " + std::to_string(settings.cores) + (settings.cores == 1 ? " core, " : " cores, ");
    return plot::StressChart(runs, title + EndText(result, under_way));
}

std::string WriteStressPlot(const StressSettings& settings, const StressResult& result,
                            const std::filesystem::path& path, bool under_way)
{
    return plot::WriteChart(StressPlot(settings, result, under_way), path, kStressPlotSize);
}

}  // namespace korvex::cli
