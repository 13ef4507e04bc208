/* Fault check of a big product: compares it with the operands modulo a
   63-bit prime.  A wrong product escapes only when the error is a multiple
   of the prime, so a fault that flips bits is caught with near certainty,
   at the cost of three passes of mpn_mod_1 (a few cycles per limb). */
#include "ntt.h"

namespace {

const mp_limb_t check_prime = (mp_limb_t(1) << 63) - 25;

}  // namespace

int product_check(const mp_limb_t *rp, const mp_limb_t *ap, mp_size_t an, const mp_limb_t *bp, mp_size_t bn)
{
    const mp_limb_t a = mpn_mod_1(ap, an, check_prime), b = mpn_mod_1(bp, bn, check_prime);
    const mp_limb_t r = mpn_mod_1(rp, an + bn, check_prime);
    return mp_limb_t((unsigned __int128)a * b % check_prime) == r;
}
