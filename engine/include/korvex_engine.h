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
   binary when the path ends in ".RAW"/".raw"; NULL, "", "NONE" and "none" write
   no file).  A path that exists and is not a regular file is refused at once
   with "**** File not open ******".  The series is cut into `cores` blocks.
   Blocks until the run is over.  Each call starts from a fresh run state, so
   one loaded copy serves many runs.

   One call at a time per process, across every loaded copy of the library: a
   call made while another runs sends "**** Engine busy ******" (errno EBUSY)
   and returns at once.

   Process-wide state: the OpenMP max-active-levels setting is raised for the
   call and put back; a FLINT thread pool the host made is used as it stands
   and left standing (one the engine makes is ended before it returns).  The
   C library's heap settings M_ARENA_MAX (1) and M_MMAP_THRESHOLD (8 MiB) stay
   changed: the C library cannot report their previous values, and they keep
   the run's peak memory down.  The OpenMP runtime, once the engine has loaded
   it, stays loaded after the engine is unloaded: its idle threads outlive the
   call. */
void calcpi(int32_t digits, const char *path, int32_t cores, progress_callback callback);

/* Asks the running call to stop, from any thread, at any time: the call ends
   soon after with no further texts after the one in progress, no total and
   no file, as a stop by the callback's answer does.  A call that begins later
   starts without the request.  Optional for hosts; a copy without it is only
   stopped through the callback. */
void calcpi_stop(void);

#define KORVEX_CALCPI_SYMBOL "calcpi"
#define KORVEX_CALCPI_STOP_SYMBOL "calcpi_stop"
typedef void (*calcpi_function)(int32_t, const char *, int32_t, progress_callback);
typedef void (*calcpi_stop_function)(void);

#ifdef __cplusplus
}
#endif

#endif
