// The stability test's plot as drawn from a test's result.
#include "korvex/cli/stress_plot.h"

#include <gtest/gtest.h>

#include "korvex/plot/chart.h"
#include "scratch_dir.h"

namespace korvex::cli {
namespace {

using namespace std::chrono_literals;

// Fills only the ending and the timeline; the tally stays empty, as the plot needs neither.
StressResult Result(StressEnd end, std::vector<StressRunMark> timeline)
{
    StressResult result;
    result.end = end;
    result.timeline = std::move(timeline);
    return result;
}

// 128K on 4 cores for one minute.
const StressSettings kSettings{*FindDigitSize("128K"), 4, 1min};

TEST(StressPlotTest, TitleSaysHowTheTestEnded)
{
    // Each mark holds its end in microseconds, its score, whether it failed and its processor; {}
    // leaves the processor unset.
    const std::vector<StressRunMark> two{{1'000'000, 100.0, false, {}}, {2'000'000, 99.0, false, {}}};
    const struct {
        StressEnd end;
        const char* title;
    } cases[] = {
        {StressEnd::TimeUp, "Stability test: 128K on 4 cores, passed, 2 runs Valid"},
        {StressEnd::Stopped, "Stability test: 128K on 4 cores, stopped after run 2"},
        {StressEnd::Failed, "Stability test: 128K on 4 cores, FAILED at run 2"},
        {StressEnd::NoResult, "Stability test: 128K on 4 cores, no verdict at run 2"},
        {StressEnd::OutputLost, "Stability test: 128K on 4 cores, output lost after run 2"},
    };
    for (const auto& c : cases) EXPECT_EQ(StressPlot(kSettings, Result(c.end, two)).title, c.title);
    // The third argument marks a session still under way, which overrides the ending in the title.
    EXPECT_EQ(StressPlot(kSettings, Result(StressEnd::TimeUp, two), true).title,
              "Stability test: 128K on 4 cores, under way after run 2");
    // With a single core the title uses the singular "core".
    const StressSettings one_core{kSettings.size, 1, 1min};
    EXPECT_EQ(StressPlot(one_core, Result(StressEnd::TimeUp, two)).title,
              "Stability test: 128K on 1 core, passed, 2 runs Valid");
}

// x is the run's end converted from microseconds to seconds (1'500'000 becomes 1.5). The first
// series holds every run, failed or not; the second, drawn with the failures look, holds only the
// failed run.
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

// Runs that name a processor give one series per processor, ordered by processor number, so CPU 0
// comes first even though CPU 1 ran first.
TEST(StressPlotTest, RunsThatNameAProcessorGiveOneSeriesEach)
{
    const auto chart = StressPlot(kSettings, Result(StressEnd::TimeUp, {{1, 10.0, false, 1}, {2, 11.0, false, 0},
                                                                        {3, 12.0, false, 1}}));
    ASSERT_EQ(chart.series.size(), 2u);
    EXPECT_EQ(chart.series[0].name, "CPU 0");
    EXPECT_EQ(chart.series[1].points.size(), 2u);
}

// The failures vector is only resized to the count of runs computed wrongly; runs is the
// timeline's length.
PerCoreResult PerCore(StressEnd end, int computed_wrongly, std::vector<StressRunMark> timeline)
{
    PerCoreResult result;
    result.end = end;
    result.failures.resize(static_cast<std::size_t>(computed_wrongly));
    result.runs = static_cast<int>(timeline.size());
    result.timeline = std::move(timeline);
    return result;
}

// Two places, processor 0 on core 0 and processor 1 on core 1, with keep_going set.
const PerCoreSettings kPerCore{*FindDigitSize("128K"), 1min, 20s, {{0, 0, 0}, {1, 1, 0}}, true};

// The title counts processors from the settings' places. Any run computed wrongly makes it FAILED,
// even when the time ran out, and a single such run is written in the singular.
TEST(StressPlotTest, PerCoreTitleCountsProcessorsAndRunsComputedWrongly)
{
    const std::vector<StressRunMark> three{{1, 10.0, false, 0}, {2, std::nullopt, true, 1}, {3, 12.0, false, 0}};
    const struct {
        PerCoreResult result;
        bool under_way;
        const char* title;
    } cases[] = {
        {PerCore(StressEnd::TimeUp, 0, three), false,
         "Per-core stability test: 128K on 2 processors, passed, 3 runs Valid"},
        {PerCore(StressEnd::TimeUp, 1, three), false,
         "Per-core stability test: 128K on 2 processors, FAILED, 1 run computed wrongly"},
        {PerCore(StressEnd::Failed, 2, three), false,
         "Per-core stability test: 128K on 2 processors, FAILED, 2 runs computed wrongly"},
        {PerCore(StressEnd::Stopped, 0, three), false,
         "Per-core stability test: 128K on 2 processors, stopped after run 3"},
        {PerCore(StressEnd::TimeUp, 1, three), true,
         "Per-core stability test: 128K on 2 processors, under way after run 3"},
    };
    for (const auto& c : cases) EXPECT_EQ(StressPlot(kPerCore, c.result, c.under_way).title, c.title);
}

// The failed run on CPU 1 has no score, so CPU 1's series holds only its Valid run at 3 s, while a
// separate failure series is added after the processor series.
TEST(StressPlotTest, PerCoreRunsGiveOneSeriesPerProcessor)
{
    const auto result = PerCore(StressEnd::TimeUp, 1, {{1'000'000, 10.0, false, 0}, {2'000'000, std::nullopt, true, 1},
                                                       {3'000'000, 12.0, false, 1}, {4'000'000, 11.0, false, 0}});
    const auto chart = StressPlot(kPerCore, result);
    ASSERT_EQ(chart.series.size(), 3u);
    EXPECT_EQ(chart.series[0].name, "CPU 0");
    EXPECT_EQ(chart.series[0].points.size(), 2u);
    EXPECT_EQ(chart.series[1].name, "CPU 1");
    ASSERT_EQ(chart.series[1].points.size(), 1u);
    EXPECT_DOUBLE_EQ(chart.series[1].points[0].x, 3);
    EXPECT_EQ(chart.series[2].look, plot::Look::Failures);
    const testing::ScratchDir dir;
    // An empty returned text means the picture was written; the file must start as XML.
    EXPECT_EQ(WriteStressPlot(kPerCore, result, dir.Path() / "per-core.svg"), "");
    EXPECT_TRUE(testing::FileText(dir.Path() / "per-core.svg").starts_with("<?xml"));
}

// A lone failed run without a score still gives a picture. A directory that does not exist makes
// WriteStressPlot return a non-empty reason instead.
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
