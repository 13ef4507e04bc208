// A finished Calculate of the run controller, as the batch runner reads it.
#pragma once

#include "korvex/batch/batch_runner.h"
#include "korvex/run_frontend.h"

namespace korvex::batch {

// The result lines and score of a controller run.  A run without a verdict
// counts as one that produced no digit file; a missing score is not averaged.
RunResult FromControllerOutcome(const korvex::RunOutcome& outcome);

}  // namespace korvex::batch
