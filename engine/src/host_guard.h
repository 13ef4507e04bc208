/* One engine call at a time per process, across copies of the library. */
#ifndef KORVEX_ENGINE_HOST_GUARD_H
#define KORVEX_ENGINE_HOST_GUARD_H

/* Takes the process's one engine call; returns 0 when another call, of this
   copy of the library or of another one, is running. */
int engine_call_begin();

/* Gives the call back. */
void engine_call_end();

#endif
