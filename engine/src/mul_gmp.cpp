/* {rp, an + bn} := {ap, an} * {bp, bn} by GMP: mpn_sqr for a square, mpn_mul
   otherwise.  Any size; one thread.  rp must not overlap the operands. */
#include "mul.h"

void mul_gmp(mp_limb_t *rp, const mp_limb_t *ap, mp_size_t an, const mp_limb_t *bp, mp_size_t bn)
{
    if (ap == bp && an == bn)
        mpn_sqr(rp, ap, an);
    else
        mpn_mul(rp, ap, an, bp, bn);
}
