// The stability test's plot: the score of every run against the time since the
// start, drawn from the test's result into a .svg or .png file.
#pragma once

#include <filesystem>
#include <string>

#include "korvex/cli/stress_session.h"
#include "korvex/plot/chart.h"

namespace korvex::cli {

// "Stability test: 128K on 4 cores, FAILED at run 12" (or "..., under way after
// run 12" while it runs) above one series for the whole machine (or one per
// logical processor) and the failed runs marked.
plot::Chart StressPlot(const StressSettings& settings, const StressResult& result, bool under_way = false);

// Draws the plot of what ran into `path`; empty on success, else why not.
std::string WriteStressPlot(const StressSettings& settings, const StressResult& result,
                            const std::filesystem::path& path, bool under_way = false);

}  // namespace korvex::cli
