/* The texts a run hands to its caller's callback, and the progress rule. */
#ifndef KORVEX_ENGINE_MESSAGES_H
#define KORVEX_ENGINE_MESSAGES_H

#include <cstdint>

/* Formats into the run's message buffer and hands the text to the callback;
   the callback's answer is ignored. */
void send_text(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* Sends a constant text without touching the message buffer ("exit"). */
void send_constant(const char *text);

/* The progress rule at the end of the leaf for term b: returns 0 when the
   callback asked to stop at a progress text that fell due here, else 1. */
int progress_check(uint32_t b);

#endif
