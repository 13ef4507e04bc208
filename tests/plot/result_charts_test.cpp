// The charts of the stability test and the span report, built from their results.
#include <gtest/gtest.h>

#include "korvex/plot/span_chart.h"
#include "korvex/plot/stress_chart.h"

namespace korvex::plot {
namespace {

std::vector<std::string> Names(const Chart& chart)
{
    std::vector<std::string> names;
    for (const auto& series : chart.series) names.push_back(series.name);
    return names;
}

std::vector<double> Ys(const Series& series)
{
    std::vector<double> ys;
    for (const auto& point : series.points) ys.push_back(point.y);
    return ys;
}

// Each run gives a time, an optional score, a failed flag and a processor; here no processor is
// set, so all runs share one timeline.
TEST(StressChartTest, WholeMachineRunsFormOneTimelineWithFailuresMarked)
{
    const Chart chart = StressChart({{10, 100.0, false, {}}, {20, 98.0, false, {}}, {30, 70.0, true, {}},
                                     {40, std::nullopt, true, {}}},
                                    "Stability test");
    ASSERT_EQ(Names(chart), (std::vector<std::string>{"Score", "Failed runs"}));
    // The failed run that has a score of 70 stays in the score series; the run without a score is
    // left out.
    EXPECT_EQ(Ys(chart.series[0]), (std::vector<double>{100, 98, 70}));
    EXPECT_EQ(chart.series[0].points[2].x, 30);
    EXPECT_EQ(chart.series[1].look, Look::Failures);
    EXPECT_EQ(Ys(chart.series[1]), (std::vector<double>{70, 0}));  // no score: at zero
    EXPECT_EQ(chart.series[1].points[1].x, 40);
    EXPECT_EQ(chart.title, "Stability test");
}

TEST(StressChartTest, PerProcessorRunsFormOneSeriesEachInProcessorOrder)
{
    const Chart chart = StressChart({{1, 50.0, false, 3}, {2, 51.0, false, 0}, {3, 52.0, false, 3},
                                     {4, std::nullopt, true, 12}, {5, 49.0, false, 0}},
                                    "t");
    // Series are ordered by processor number (0, 3, 12), not by first appearance (3 comes first)
    // and not as text ("12" before "3").
    ASSERT_EQ(Names(chart), (std::vector<std::string>{"CPU 0", "CPU 3", "CPU 12", "Failed runs"}));
    // CPU 0 holds runs 2 and 5.
    EXPECT_EQ(Ys(chart.series[0]), (std::vector<double>{51, 49}));
    EXPECT_EQ(Ys(chart.series[1]), (std::vector<double>{50, 52}));
    EXPECT_TRUE(chart.series[2].points.empty());  // its only run failed without a score
}

TEST(StressChartTest, NoRunsYetIsAnEmptyTimeline)
{
    const Chart chart = StressChart({}, "t");
    // With no runs there is a single empty Score series and no Failed runs series.
    ASSERT_EQ(Names(chart), std::vector<std::string>{"Score"});
    EXPECT_TRUE(chart.series[0].points.empty());
}

TEST(SpanChartTest, OneCurvePerSizeMeasuredMarksAndTheIdealLine)
{
    // Each size has a curve and a list of measured points; the measured points of both sizes are
    // merged into one Marks series, 2 + 2 = 4.
    const Chart chart = SpanChart({{"8M", {{1, 1}, {2, 1.9}, {4, 3.5}, {16, 9}}, {{1, 1}, {2, 1.85}}},
                                   {"64M", {{1, 1}, {2, 1.95}, {4, 3.8}, {32, 20}}, {{1, 1}, {2, 1.97}}}});
    ASSERT_EQ(Names(chart), (std::vector<std::string>{"8M", "64M", "Measured (1 and 2 threads)", "Ideal"}));
    EXPECT_EQ(chart.series[1].points.size(), 4u);
    EXPECT_EQ(chart.series[2].look, Look::Marks);
    EXPECT_EQ(chart.series[2].points.size(), 4u);
    const Series& ideal = chart.series[3];
    EXPECT_EQ(ideal.look, Look::Reference);
    ASSERT_EQ(ideal.points.size(), 2u);
    // The ideal line goes from (1,1) to (32,32), where 32 is the largest x of all curves (16 and
    // 32).
    EXPECT_EQ(ideal.points[0].x, 1);
    EXPECT_EQ(ideal.points[1].x, 32);  // over all the cores shown
    EXPECT_EQ(ideal.points[1].y, 32);
    EXPECT_FALSE(chart.x_title.empty());
    EXPECT_FALSE(chart.y_title.empty());
}

}  // namespace
}  // namespace korvex::plot
