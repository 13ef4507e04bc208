/* A stop the host asks for at any time, beside the callback's answer at the
   progress texts. */
#include <atomic>

#include "korvex_engine.h"
#include "run_state.h"
#include "stop_request.h"

extern "C" __attribute__((visibility("default"))) void calcpi_stop(void)
{
    run.stop_asked.store(1, std::memory_order_relaxed);
}

int stop_requested() { return run.stop_asked.load(std::memory_order_relaxed); }

void clear_stop_request() { run.stop_asked.store(0, std::memory_order_relaxed); }
