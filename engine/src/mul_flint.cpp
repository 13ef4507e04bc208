/* {rp, an + bn} := {ap, an} * {bp, bn} by FLINT's truncated Schoenhage-Strassen
   FFT (flint_mpn_mul_fft_main), which splits its transforms over the workers of
   FLINT's global pool.  The calling thread always works; it may borrow up to
   threads - 1 idle workers, so a product never keeps more than `threads`
   threads busy, and products running side by side only take what is idle.
   rp must not overlap the operands; an >= bn >= 1. */
#include <flint/flint.h>
#include <flint/fft.h>
#include <flint/thread_support.h>

#include "mul.h"

void mul_flint(mp_limb_t *rp, const mp_limb_t *ap, mp_size_t an, const mp_limb_t *bp, mp_size_t bn,
               int threads)
{
    /* The worker count is per thread in FLINT; set it for this call only. */
    const int previous = flint_get_num_threads() - 1;
    _flint_set_num_workers(threads - 1);
    flint_mpn_mul_fft_main(rp, ap, an, bp, bn);
    _flint_set_num_workers(previous);
}
