// The stability test's plot: the score of every run against the time since the
// start, drawn from the test's result into a .svg or .png file.
#pragma once

#include <filesystem>
#include <string>

#include "korvex/cli/per_core_session.h"
#include "korvex/cli/stress_session.h"
#include "korvex/plot/chart.h"

namespace korvex::cli {

// "Stability test: 128K on 4 cores, FAILED at run 12" (or "..., under way after
// run 12" while it runs) above one series for the whole machine and the failed
// runs marked.
plot::Chart StressPlot(const StressSettings& settings, const StressResult& result, bool under_way = false);

// "Per-core stability test: 128K on 2 processors, passed, 40 runs Valid" above one
// series per logical processor and the failed runs marked.
plot::Chart StressPlot(const PerCoreSettings& settings, const PerCoreResult& result, bool under_way = false);

// Draws the plot of what ran into `path`; empty on success, else why not.
std::string WriteStressPlot(const StressSettings& settings, const StressResult& result,
                            const std::filesystem::path& path, bool under_way = false);
std::string WriteStressPlot(const PerCoreSettings& settings, const PerCoreResult& result,
                            const std::filesystem::path& path, bool under_way = false);

}  // namespace korvex::cli
