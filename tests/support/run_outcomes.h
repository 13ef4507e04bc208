// A 1M run's outcome with the report lines the run controller writes for it, for
// suites that feed outcomes to the batch and to the terminal's records.
#pragma once

#include <cstdint>

#include "korvex/report_text.h"
#include "korvex/run_frontend.h"

namespace korvex::testing {

inline RunOutcome Outcome1M(Verdict verdict, std::int64_t calc_time_us = 829512)
{
    RunOutcome outcome;
    outcome.verdict = verdict;
    outcome.report = ResetReport("1M", "4");
    if (verdict == Verdict::NoResult) return outcome;
    outcome.digit_file = true;
    outcome.calc_time_us = calc_time_us;
    outcome.score = Score(1048575, calc_time_us);
    outcome.crc = verdict == Verdict::Valid ? "48f34a93" : "00000000";
    outcome.report.calculated = CalculatedLine(calc_time_us);
    outcome.report.checksum = ChecksumLine(outcome.crc, "1M");
    outcome.report.score = ScoreLine("1M", outcome.score);
    return outcome;
}

}  // namespace korvex::testing
