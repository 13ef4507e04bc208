/* The series' blocks on a thread team, then joined pairwise in passes until
   block 0 holds the whole series. */
#ifndef KORVEX_ENGINE_BLOCK_TEAM_H
#define KORVEX_ENGINE_BLOCK_TEAM_H

#include <cstdint>

#include "korvex_engine.h"
#include "series.h"

struct mul_side_task;

/* The first term of block i of `blocks` over `terms` terms (i = blocks gives
   terms): the blocks carry equal shares of the series' bits, so the early
   ones, whose terms are smaller, take more terms, except that block 0's
   member also runs a task of lead_share (< 1 / blocks) times the series'
   work, and its block is that much smaller.  Increasing in i, every block
   at least one term when there are as many terms as blocks. */
uint32_t block_first_term(int32_t i, int32_t blocks, uint32_t terms, double lead_share = 0.0);

/* Evaluates t's blocks (see block_first_term) on a team of the run's
   threads.  Returns 0 when the team has fewer threads than the runtime
   promised; no block is evaluated then.  A deferred side task `lead` (may be
   null) runs on the member that evaluates block 0, before it, and takes
   lead_share of the series' work off that block. */
int block_worker(block_table *t, progress_callback callback, uint32_t terms, int32_t top_level,
                 mul_side_task *lead, double lead_share);

/* Joins t's blocks in passes of doubling span up to join_span; block 0 holds
   the series after, the others are released. */
void join_passes(block_table *t, int32_t join_span);

#endif
