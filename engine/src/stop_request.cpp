/* A stop the host asks for at any time, beside the callback's answer at the
   progress texts. */
#include <atomic>

#include "korvex_engine.h"
#include "stop_request.h"

namespace {
std::atomic<int> stop_asked{0};
}

extern "C" __attribute__((visibility("default"))) void calcpi_stop(void)
{
    stop_asked.store(1, std::memory_order_relaxed);
}

int stop_requested() { return stop_asked.load(std::memory_order_relaxed); }

void clear_stop_request() { stop_asked.store(0, std::memory_order_relaxed); }
