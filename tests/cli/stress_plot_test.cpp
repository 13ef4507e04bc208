// The stability test's plot as drawn from a test's result.
#include "korvex/cli/stress_plot.h"

#include <gtest/gtest.h>

#include "korvex/plot/chart.h"
#include "scratch_dir.h"

namespace korvex::cli {
namespace {

using namespace std::chrono_literals;

StressResult Result(StressEnd end, std::vector<StressRunMark> timeline)
{
    StressResult result;
    result.end = end;
    result.timeline = std::move(timeline);
    return result;
}

const StressSettings kSettings{*FindDigitSize("128K"), 4, 1min, false};

TEST(StressPlotTest, TitleSaysHowTheTestEnded)
{
    const std::vector<StressRunMark> two{{1'000'000, 100.0, false, {}}, {2'000'000, 99.0, false, {}}};
    const struct {
        StressEnd end;
        const char* title;
    } cases[] = {
        {StressEnd::TimeUp, "Stability test: 128K on 4 cores, passed, 2 runs Valid"},
        {StressEnd::Stopped, "Stability test: 128K on 4 cores, stopped after run 2"},
        {StressEnd::Failed, "Stability test: 128K on 4 cores, FAILED at run 2"},
    };
    for (const auto& c : cases) EXPECT_EQ(StressPlot(kSettings, Result(c.end, two)).title, c.title);
    EXPECT_EQ(StressPlot(kSettings, Result(StressEnd::TimeUp, two), true).title,
              "Stability test: 128K on 4 cores, under way after run 2");
    const StressSettings one_core{kSettings.size, 1, 1min, false};
    EXPECT_EQ(StressPlot(one_core, Result(StressEnd::TimeUp, two)).title,
              "Stability test: 128K on 1 core, passed, 2 runs Valid");
}

TEST(StressPlotTest, RunsArePlacedInSecondsWithTheFailureMarked)
{
    const auto chart = StressPlot(kSettings, Result(StressEnd::Failed, {{1'500'000, 100.0, false, {}},
                                                                        {3'000'000, 80.0, true, {}}}));
    ASSERT_EQ(chart.series.size(), 2u);
    ASSERT_EQ(chart.series[0].points.size(), 2u);
    EXPECT_DOUBLE_EQ(chart.series[0].points[0].x, 1.5);
    EXPECT_DOUBLE_EQ(chart.series[0].points[1].y, 80);
    EXPECT_EQ(chart.series[1].look, plot::Look::Failures);
    ASSERT_EQ(chart.series[1].points.size(), 1u);
    EXPECT_DOUBLE_EQ(chart.series[1].points[0].x, 3);
}

TEST(StressPlotTest, RunsThatNameAProcessorGiveOneSeriesEach)
{
    const auto chart = StressPlot(kSettings, Result(StressEnd::TimeUp, {{1, 10.0, false, 1}, {2, 11.0, false, 0},
                                                                        {3, 12.0, false, 1}}));
    ASSERT_EQ(chart.series.size(), 2u);
    EXPECT_EQ(chart.series[0].name, "CPU 0");
    EXPECT_EQ(chart.series[1].points.size(), 2u);
}

TEST(StressPlotTest, WritesThePictureOrSaysWhyNot)
{
    const testing::ScratchDir dir;
    const auto result = Result(StressEnd::Failed, {{1'000'000, std::nullopt, true, {}}});
    EXPECT_EQ(WriteStressPlot(kSettings, result, dir.Path() / "stress.svg"), "");
    EXPECT_TRUE(testing::FileText(dir.Path() / "stress.svg").starts_with("<?xml"));
    EXPECT_NE(WriteStressPlot(kSettings, result, dir.Path() / "gone" / "stress.svg"), "");
}

}  // namespace
}  // namespace korvex::cli
