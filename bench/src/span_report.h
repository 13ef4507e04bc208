// korvex-bench --span: each size run as machines of P processors (KORVEX_PROCS=P, the
// engine's work tree in KORVEX_TRACE), projected onto P dedicated cores, beside real
// runs on 1 and 2 threads that check the model on this machine.
#pragma once

#include "measurements.h"
#include "span.h"

#include <optional>
#include <string>
#include <vector>

namespace korvex::bench {

struct SpanPoint {
    int processors = 1;
    Projection projection;
    double speedup = 0;  // the 1-processor projection over this one
    bool valid = false;  // the traced run's digits
    double peak_mib = 0; // the traced run's peak memory, its P threads sharing this machine's cores
};

struct SpanResult {
    DigitSize size;
    std::optional<double> measured_one;  // real runs: median calc_wall of the rounds
    std::optional<double> measured_two;
    std::vector<SpanPoint> points;       // ascending processors, 1 always among them
};

// Runs `size` traced for every count in `processors` (and 1), then `rounds` real runs
// on 1 and 2 threads.  A run that fails leaves its point out and says so in the log.
SpanResult MeasureSpan(const DigitSize& size, std::vector<int> processors, const BenchTools& tools,
                       const InterruptWatch& watch, const ProgressLog& log, int rounds);

// Fills each point's speed-up from the 1-processor point.
void SetSpeedups(SpanResult& result);

std::string FormatSpanTable(const std::vector<SpanResult>& results);
// One JSON record per size and line:
// {"size":"32M","measured":{"1":s,"2":s},"span":{"1":{"seconds":s,"speedup":x},...}}
std::string FormatSpanJson(const std::vector<SpanResult>& results);

bool AllSpanRunsValid(const std::vector<SpanResult>& results);

// The curves of the span picture: projected speed-up per size, measured 1 and 2 threads.
struct SpanCurveData {
    std::string size_label;
    std::vector<std::pair<double, double>> projected;
    std::vector<std::pair<double, double>> measured;
};
std::vector<SpanCurveData> SpanCurves(const std::vector<SpanResult>& results);

}  // namespace korvex::bench
