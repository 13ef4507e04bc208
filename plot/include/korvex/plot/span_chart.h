// The span report as a picture: projected speed-up against cores, one curve per
// size, beside the measured points and the ideal line.
#pragma once

#include <string>
#include <vector>

#include "korvex/plot/chart.h"

namespace korvex::plot {

struct SpanCurve {
    std::string size_label;         // "32M"
    std::vector<Point> projected;   // (cores, projected speed-up over one core)
    std::vector<Point> measured;    // (1, s1) and (2, s2) as timed
};

// One line per size with its points marked, the measured points of all sizes as
// marks, and the ideal speed-up y = x over the cores shown; axes titled.
Chart SpanChart(const std::vector<SpanCurve>& curves);

}  // namespace korvex::plot
