/* The pi engine's one entry point.  Loaded at run time (dlopen) by the run
   controller and linked directly by the tests and the bench command. */
#ifndef KORVEX_ENGINE_H
#define KORVEX_ENGINE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Receives every text of a run; the text is valid only during the call.
   Returning 0 at a progress text (".\n" from the series) stops the run. */
typedef int32_t (*progress_callback)(const char *text);

/* Computes pi to `digits` decimals and writes them to `path` (text form, or raw
   binary when the path ends in ".RAW"/".raw"; "", "NONE" and "none" write no
   file).  The series is cut into `cores` blocks.  Blocks until the run is over.
   Each call starts from a fresh run state, so one loaded copy serves many runs. */
void calcpi(int32_t digits, const char *path, int32_t cores, progress_callback callback);

#define KORVEX_CALCPI_SYMBOL "calcpi"
typedef void (*calcpi_function)(int32_t, const char *, int32_t, progress_callback);

#ifdef __cplusplus
}
#endif

#endif
