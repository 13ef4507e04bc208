/* A plain C host as a third-party program would write it: loads the engine,
   runs it on its main thread, unloads it, three times, and then goes on
   working for a while.  Exit status 0 when every run sent its total and the
   process is still alive at the end; a worker left running in unmapped code
   kills it first.  Usage: engine_host LIBRARY */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "engine_host_load.h"

static int totals;

static int32_t count_totals(const char *text)
{
    if (strncmp(text, "total   cputime =", 17) == 0) ++totals;
    return 1;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    for (int round = 0; round < 3; ++round) {
        void *engine = NULL;
        const calcpi_function calcpi_entry = load_engine(argv[1], &engine);
        if (!calcpi_entry) return 2;
        calcpi_entry(20479, NULL, 2, count_totals);
        dlclose(engine);
    }
    /* Idle a while: the runtime's workers spin for some time after a run. */
    const struct timespec pause = {0, 400 * 1000 * 1000};
    nanosleep(&pause, NULL);
    printf("%d runs with a total\n", totals);
    return totals == 3 ? 0 : 1;
}
