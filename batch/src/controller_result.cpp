/*
 * Copies a controller RunOutcome into a batch RunResult: the report texts become the log lines,
 * any verdict but NoResult counts as a produced digit file, and a missing score becomes quiet NaN.
 */
#include "korvex/batch/controller_result.h"

#include <limits>

namespace korvex::batch {

RunResult FromControllerOutcome(const korvex::RunOutcome& outcome)
{
    RunResult result;
    result.lines.score_line = outcome.report.score;
    result.lines.time_line = outcome.report.calculated;
    result.lines.checksum_line = outcome.report.checksum;
    result.lines.warning = outcome.report.warning;
    result.digit_file_produced = outcome.verdict != korvex::Verdict::NoResult;
    result.score = outcome.score.value_or(std::numeric_limits<double>::quiet_NaN());
    result.finished_at = outcome.report.status_time;
    return result;
}

}  // namespace korvex::batch
