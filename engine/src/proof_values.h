/* The proof values handed out by calcpi_proof_values (korvex_engine.h). */
#ifndef KORVEX_PROOF_VALUES_H
#define KORVEX_PROOF_VALUES_H

#include <gmp.h>
#include <stdint.h>

/* Forgets the last run's values: a run that writes no file hands out form 0. */
void clear_proof_values();

/* Forms the values from x (about pi), after the digit file of `digits` and
   `words` (the raw form's 32-bit words) was written; raw tells the form. */
void record_proof_values(mpf_t x, int32_t digits, int32_t words, int raw);

#endif
