/*
 * Sorts stress runs into series by processor. Scores feed the series of their run. Failed runs are
 * copied into one more series, which is added last so it is drawn over the others.
 */
#include "korvex/plot/stress_chart.h"

#include <map>

namespace korvex::plot {

Chart StressChart(const std::vector<StressRun>& runs, std::string title)
{
    Chart chart{std::move(title), "Time since the start (s)", "Score (K/sec.)", {}};
    Series machine{"Score", {}, Look::LineAndMarks};
    // With no runs at all, the chart still gets the empty "Score" series instead of none.
    bool machine_runs = runs.empty();
    std::map<int, Series> processors;  // by id, so the legend lists them in order
    Series failures{"Failed runs", {}, Look::Failures};
    for (const auto& run : runs) {
        Series* series = &machine;
        if (run.processor) {
            series = &processors[*run.processor];
            // A fresh map entry has an empty name, which marks the processor's first run.
            if (series->name.empty()) *series = {"CPU " + std::to_string(*run.processor), {}, Look::LineAndMarks};
        } else {
            machine_runs = true;
        }
        // A run without a score adds no point to its line, but if it failed it still shows among
        // failures at zero.
        if (run.score) series->points.push_back({run.seconds, *run.score});
        if (run.failed) failures.points.push_back({run.seconds, run.score.value_or(0)});
    }
    if (machine_runs) chart.series.push_back(std::move(machine));
    // std::map iterates by ascending id, so "CPU 2" comes before "CPU 10".
    for (auto& [id, series] : processors) chart.series.push_back(std::move(series));
    if (!failures.points.empty()) chart.series.push_back(std::move(failures));
    return chart;
}

}  // namespace korvex::plot
