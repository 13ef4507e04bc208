// How many busy threads put load on the processor just before a run.
#pragma once

namespace korvex {

// 1 thread with up to 2 processors, 2 with 3 or 4, 3 with more.
int LoadThreadCount(int processors);

}  // namespace korvex
