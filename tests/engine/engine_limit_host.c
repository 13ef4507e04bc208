/* A plain C host whose address space is short: loads the engine, runs it
   under RLIMIT_AS set to its own size now plus EXTRA MiB, then with the limit
   put back runs it again into PATH.  Prints what the first call ended with
   ("out-of-memory", "total" or "other"), "file left" when an out-of-memory
   end left PATH behind, and "second total" when the second call finished.
   Exit status 0 when the process is alive at the end and both lines are
   sound.  Usage: engine_limit_host LIBRARY DIGITS EXTRA PATH */
#include <dlfcn.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include "engine_host_load.h"

static int out_of_memory, totals, out_of_memory_errno;

static int32_t record(const char *text)
{
    if (strcmp(text, "**** Not enough memory ******") == 0) {
        ++out_of_memory;
        out_of_memory_errno = errno;
    }
    if (strncmp(text, "total   cputime =", 17) == 0) ++totals;
    return 1;
}

/* The process's address space now, in bytes (VmSize); 0 when unknown. */
static unsigned long long address_space(void)
{
    FILE *status = fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    unsigned long long kib = 0;
    while (fgets(line, sizeof line, status))
        if (sscanf(line, "VmSize: %llu kB", &kib) == 1) break;
    fclose(status);
    return kib * 1024;
}

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: %s LIBRARY DIGITS EXTRA PATH\n", argv[0]);
        return 2;
    }
    const int32_t digits = (int32_t)atol(argv[2]);
    const char *path = argv[4];
    unlink(path);
    void *engine = NULL;
    const calcpi_function calcpi_entry = load_engine(argv[1], &engine);
    if (!calcpi_entry) return 2;

    struct rlimit previous, tight;
    if (getrlimit(RLIMIT_AS, &previous) != 0 || address_space() == 0) return 2;
    tight = previous;
    tight.rlim_cur = (rlim_t)(address_space() + strtoull(argv[3], NULL, 10) * 1024 * 1024);
    if (setrlimit(RLIMIT_AS, &tight) != 0) return 2;
    calcpi_entry(digits, path, 2, record);
    if (setrlimit(RLIMIT_AS, &previous) != 0) return 2;

    int sound = out_of_memory + totals == 1 && (!out_of_memory || out_of_memory_errno == ENOMEM);
    printf("%s\n", out_of_memory ? "out-of-memory" : totals ? "total" : "other");
    if (out_of_memory && access(path, F_OK) == 0) {
        printf("file left\n");
        sound = 0;
    }
    unlink(path);
    totals = out_of_memory = 0;
    calcpi_entry(digits, path, 2, record);
    if (totals == 1) printf("second total\n");
    else sound = 0;
    dlclose(engine);
    return sound ? 0 : 1;
}
