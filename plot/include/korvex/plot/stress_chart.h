// The stability test as a picture: the score of every run against the time since
// the start, one series per logical processor when runs name one, failures marked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "korvex/plot/chart.h"

namespace korvex::plot {

struct StressRun {
    double seconds = 0;             // from the start of the test to the end of this run
    std::optional<double> score;    // K/sec.; none when the run gave no result
    bool failed = false;            // NOT Valid, no result or broken off
    std::optional<int> processor;   // the logical processor it ran on; none: the whole machine
};

// The whole-machine runs form one series, and each processor's runs one series
// named "CPU n" (by processor id); failed runs are also marked in the "Failed
// runs" series, at their score or, without one, at zero. No failures: no such series.
Chart StressChart(const std::vector<StressRun>& runs, std::string title);

}  // namespace korvex::plot
