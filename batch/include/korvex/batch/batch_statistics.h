// Accounting of one batch: sum, sorted keys, flags, and the summary lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::batch {

// Both deviations must stay strictly below this (in percent) for an accurate result.
inline constexpr double kAccurateLimitPercent = 0.99;

struct BatchSummary {
    std::vector<std::string> lines;  // summary rule through the timing line
    int counted_runs = 0;
    bool broken = false;
    bool run_error = false;
    bool timing_faulty = false;
    bool accurate = false;
    std::optional<double> average;       // unrounded; absent after Break or without results
    std::optional<double> low_percent;   // from the one-decimal keys; <= 0
    std::optional<double> high_percent;  // from the one-decimal keys; >= 0
};

class BatchStatistics {
public:
    // A run that produced a digit file.  `flagged` is the run line's flag.
    void AddRun(double score, bool flagged, bool timing_warning);
    // A run that produced no digit file: it sets the run-error flag and adds
    // nothing to the sum, the keys or the count.
    void AddFailedRun(bool timing_warning);

    // The keys of the counted runs in numeric order.
    const std::vector<std::string>& Keys() const { return keys_; }

    BatchSummary Summarize(std::string_view size, bool broken) const;

private:
    void InsertKey(std::string key);

    double sum_ = 0.0;
    int count_ = 0;
    bool run_error_ = false;
    bool timing_faulty_ = false;
    std::vector<std::string> keys_;
};

// (sum + 0.0000001) / (n + 0.0000001).
double BatchAverage(double sum, int n);

}  // namespace korvex::batch
