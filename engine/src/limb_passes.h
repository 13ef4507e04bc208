/* Passes of one or two linear steps over long limb vectors, split into
   ranges over a team of the multiplication layer's pool.  The final steps
   of a run meet them between their products; on one thread, a big
   machine's other threads would wait for each pass as long as for a
   product. */
#ifndef KORVEX_ENGINE_LIMB_PASSES_H
#define KORVEX_ENGINE_LIMB_PASSES_H

#include <gmp.h>

/* Below this many limbs a pass runs on the calling thread alone. */
constexpr mp_size_t limb_pass_team_limbs = mp_size_t(1) << 15;

/* {dst, n} := {src, n}; the two do not overlap. */
void copy_limbs_team(mp_limb_t *dst, const mp_limb_t *src, mp_size_t n, int threads);

/* {dst, n} := 0. */
void zero_limbs_team(mp_limb_t *dst, mp_size_t n, int threads);

/* {rp, n} := {up, n} + {vp, n}, returning the carry out; rp may be up or vp. */
mp_limb_t add_n_team(mp_limb_t *rp, const mp_limb_t *up, const mp_limb_t *vp, mp_size_t n, int threads);

/* {rp, n} := {up, n} - {vp, n}, returning the borrow out; rp may be up or vp. */
mp_limb_t sub_n_team(mp_limb_t *rp, const mp_limb_t *up, const mp_limb_t *vp, mp_size_t n, int threads);

/* {rp, n} := {up, n} * c, returning the limb carried out; rp may be up. */
mp_limb_t mul_1_team(mp_limb_t *rp, const mp_limb_t *up, mp_size_t n, mp_limb_t c, int threads);

/* {rp, n} := {rp, n} + {up, n} * c, returning the limb carried out. */
mp_limb_t addmul_1_team(mp_limb_t *rp, const mp_limb_t *up, mp_size_t n, mp_limb_t c, int threads);

/* q := q + p c, as mpz_addmul_ui; on up to `threads` threads when q >= p > 0. */
void integer_add_multiple(mpz_ptr q, mpz_srcptr p, unsigned long c, int threads);

/* p := p c, as mpz_mul_ui; on up to `threads` threads when p > 0. */
void integer_scale(mpz_ptr p, unsigned long c, int threads);

#endif
