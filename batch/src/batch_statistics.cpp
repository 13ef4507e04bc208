/*
 * Accumulates a batch's counted scores: AddRun adds to the sum and count and files the score's
 * one-decimal sort key in ascending order, while both add calls merge the run-error and timing
 * flags. Summarize turns that state into summary lines: a rule, then the break or no-result line,
 * or else the average line, the deviations of the lowest and highest key from the rounded average,
 * an accurate line when both stay under the limit and no flag is set, and a timing warning when
 * any run had one.
 */
#include "korvex/batch/batch_statistics.h"

#include <algorithm>

#include "korvex/batch/log_lines.h"
#include "korvex/batch/sort_key.h"
#include "korvex/report_text.h"

namespace korvex::batch {
namespace {

constexpr double kAverageBias = 0.0000001;

void InsertSorted(std::vector<std::string>& keys, std::string key)
{
    // upper_bound places a key after its equals, so keys stay in numeric order with ties in
    // arrival order.
    const auto at = std::upper_bound(keys.begin(), keys.end(), key,
                                     [](const std::string& a, const std::string& b) { return KeyLess(a, b); });
    keys.insert(at, std::move(key));
}

// Deviation in percent of a one-decimal value from the one-decimal average.
double DeviationPercent(double value, double average)
{
    return value * (100.0 / average) - 100.0;
}

}  // namespace

double BatchAverage(double sum, int n)
{
    // The bias keeps n = 0 from dividing by zero (it gives 1, not NaN) and pulls a real average
    // very slightly toward 1: sum 3000 with n 3 gives about 999.99997.
    return (sum + kAverageBias) / (n + kAverageBias);
}

void BatchStatistics::AddRun(double score, bool flagged, bool timing_warning)
{
    sum_ += score;
    ++count_;
    // A flagged run line marks a run error even though its score is still counted.
    run_error_ = run_error_ || flagged;
    timing_faulty_ = timing_faulty_ || timing_warning;
    InsertKey(SortKey(score));
}

void BatchStatistics::AddFailedRun(bool timing_warning)
{
    run_error_ = true;
    timing_faulty_ = timing_faulty_ || timing_warning;
}

void BatchStatistics::InsertKey(std::string key)
{
    InsertSorted(keys_, std::move(key));
}

BatchSummary BatchStatistics::Summarize(std::string_view size, bool broken) const
{
    BatchSummary summary;
    summary.counted_runs = count_;
    summary.broken = broken;
    summary.run_error = run_error_;
    summary.timing_faulty = timing_faulty_;
    summary.lines.push_back(SummaryRule());
    // A break suppresses the average and deviations whatever the runs gave.
    if (broken) {
        summary.lines.push_back(BreakAverageLine(size));
        return summary;
    }
    // count_ is 0 when every run went through AddFailedRun.
    if (count_ == 0) {
        summary.lines.push_back(NoResultAverageLine(size));
        return summary;
    }

    const double average = BatchAverage(sum_, count_);
    summary.average = average;
    summary.lines.push_back(AverageLine(size, average));

    std::vector<std::string> keys = keys_;
    const std::string average_key = SortKey(average);
    // The rounded average key joins the keys, so the front is never above it and the back never
    // below it: low <= 0 <= high.
    InsertSorted(keys, average_key);
    const double a = KeyValue(average_key);
    // An average that rounds to 0.0 would divide by zero; then no deviation line is written and
    // accurate stays false.
    if (a > 0.0) {
        // Scores 990.0, 1000.0 and 1010.0 average to key 0010000, so a = 1000.0, low is -1.0 and
        // high is 1.0; 1.0 is not below 0.99, so the batch is not accurate.
        const double low = DeviationPercent(KeyValue(keys.front()), a);
        const double high = DeviationPercent(KeyValue(keys.back()), a);
        summary.low_percent = low;
        summary.high_percent = high;
        summary.lines.push_back(DeviationsLine(low, high));
        summary.accurate = -low < kAccurateLimitPercent && high < kAccurateLimitPercent &&
                           !run_error_ && !timing_faulty_;
    }
    if (summary.accurate) summary.lines.push_back(AccurateLine(size));
    // The timing warning comes last and is written even when no deviation line was.
    if (timing_faulty_) summary.lines.emplace_back(kTimingWarning);
    return summary;
}

}  // namespace korvex::batch
