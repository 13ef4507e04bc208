/*
 * Turns span curves into a chart. It makes one marked line per size, in input order. Then comes
 * one marks series pooling the measured points of every size, and last a dashed ideal line.
 */
#include "korvex/plot/span_chart.h"

#include <algorithm>

namespace korvex::plot {

Chart SpanChart(const std::vector<SpanCurve>& curves)
{
    Chart chart{"Projected speed-up by size", "Cores (threads)", "Speed-up over one core", {}};
    Series measured{"Measured (1 and 2 threads)", {}, Look::Marks};
    // Starting at 2 makes the ideal line reach two cores even when no point goes further. With
    // points up to 16 cores it runs from (1,1) to (16,16).
    double most_cores = 2;
    for (const auto& curve : curves) {
        chart.series.push_back({curve.size_label, curve.projected, Look::LineAndMarks});
        measured.points.insert(measured.points.end(), curve.measured.begin(), curve.measured.end());
        for (const auto& point : curve.projected) most_cores = std::max(most_cores, point.x);
        for (const auto& point : curve.measured) most_cores = std::max(most_cores, point.x);
    }
    if (!measured.points.empty()) chart.series.push_back(std::move(measured));
    chart.series.push_back({"Ideal", {{1, 1}, {most_cores, most_cores}}, Look::Reference});
    return chart;
}

}  // namespace korvex::plot
