/* A stop the host asks for at any time (calcpi_stop). */
#ifndef KORVEX_ENGINE_STOP_REQUEST_H
#define KORVEX_ENGINE_STOP_REQUEST_H

/* Whether the host asked for a stop since the call began; the run checks it
   between products, join passes and Newton steps. */
int stop_requested();

/* Forgets a request: at the start of a call and after it. */
void clear_stop_request();

#endif
