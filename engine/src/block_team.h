/* The series' blocks on a thread team, then joined pairwise in passes until
   block 0 holds the whole series. */
#ifndef KORVEX_ENGINE_BLOCK_TEAM_H
#define KORVEX_ENGINE_BLOCK_TEAM_H

#include <cstdint>

#include "korvex_engine.h"
#include "series.h"

struct mul_side_task;

/* Evaluates t's blocks of `block_size` terms, the last one up to `terms`, on
   a team of the run's threads.  Returns 0 when the team has fewer threads than
   the runtime promised; no block is evaluated then.  A deferred side task
   `lead` (may be null) runs on the member that evaluates block 0, before it. */
int block_worker(block_table *t, progress_callback callback, uint32_t terms, uint32_t block_size,
                 int32_t top_level, mul_side_task *lead);

/* Joins t's blocks in passes of doubling span up to join_span; block 0 holds
   the series after, the others are released. */
void join_passes(block_table *t, int32_t join_span);

#endif
