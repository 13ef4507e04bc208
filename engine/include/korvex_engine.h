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
   call.

   Memory that runs out ends the run with "**** Not enough memory ******"
   (errno ENOMEM) and no file; the call returns, and the engine serves the next
   call.  For that, GMP's memory functions (mp_set_memory_functions) and
   FLINT's (__flint_set_memory_functions) are the engine's own for the call,
   malloc, realloc and free that throw a C++ exception on failure, and the
   host's are put back when it returns: a host thread that uses GMP or FLINT
   during a call gets those functions too.  What an interrupted GMP or FLINT
   routine held when its memory ran out is not freed: lost once, after such
   an end.  A limit too tight for the run's threads ends it the same way,
   before it starts them. */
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

/* What a host needs to check the digit file against the binary result without
   trusting the conversion to decimal or the file's writing.  The engine forms
   these from its binary result x (about pi) before the digit file is written.
   form: 0 no file was written, 1 text, 2 raw.
   residues: the integer that the file states, modulo each of the primes below:
     text: T = x 10^decimals rounded half up (the decimals after "3.", trailing
     zeros included); raw: the mantissa, x 2^(32 (words - 1)) truncated.
   near_tie: 0, or +1/-1 when x 10^decimals lay so close to a half that the
     conversion may have rounded the other way: T + near_tie is accepted too.
   hex_position n and hex_window: the 64 bits of x after its first 4n bits
     behind the point, floor(frac(16^n x) 2^64); n = floor((B - 72) / 4) for
     the working precision's B = trunc(digits log2(10) + 16) bits: the series
     leaves x within about 2^-(B-16) of pi, so the window's upper half is pi's.
   microseconds: the time the engine spent on these values. */
#define KORVEX_PROOF_PRIME_COUNT 4
#define KORVEX_PROOF_PRIMES {2147483647u, 2147483629u, 2147483587u, 2147483579u}

struct calcpi_proof {
    int32_t form;
    int32_t near_tie;
    int64_t decimals;
    int64_t words;
    uint32_t residues[KORVEX_PROOF_PRIME_COUNT];
    uint64_t hex_position;
    uint64_t hex_window;
    int64_t microseconds;
};

/* Copies the values of the last run of this loaded copy into *out (form 0 when
   that run wrote no file). */
void calcpi_proof_values(struct calcpi_proof *out);

#define KORVEX_PROOF_SYMBOL "calcpi_proof_values"
typedef void (*calcpi_proof_function)(struct calcpi_proof *);

#ifdef __cplusplus
}
#endif

#endif
