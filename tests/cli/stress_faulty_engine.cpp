// An engine for tests that computes wrongly on one logical processor: loaded on
// the processor named by KORVEX_FAULTY_PROCESSOR, every product it checks comes
// out with a flipped bit, so the run ends with a failed product check.
#include <sched.h>

#include <cstdlib>

#include "mul.h"

__attribute__((constructor)) static void spoil_products_on_the_chosen_processor()
{
    const char *chosen = std::getenv("KORVEX_FAULTY_PROCESSOR");
    if (chosen != nullptr && *chosen != '\0' && std::atoi(chosen) == sched_getcpu()) mul_inject_faults(1);
}
