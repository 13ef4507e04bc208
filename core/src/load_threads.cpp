/*
 * Picks 1, 2 or 3 threads from the processor count.
 */
#include "korvex/load_threads.h"

namespace korvex {

int LoadThreadCount(int processors)
{
    if (processors <= 2) return 1;
    if (processors <= 4) return 2;
    return 3;
}

}  // namespace korvex
