/* Fault check of a big product: compares it with the operands modulo a
   63-bit prime.  A wrong product escapes only when the error is a multiple
   of the prime, so a fault that flips bits is caught with near certainty,
   at the cost of one pass of mpn_mod_1 over each operand and the result (a
   few cycles per limb).  A team shares the pass: each member reduces whole
   spans, and span s of x weighs in as its residue times 2^(64 start) mod p. */
#include <omp.h>

#include <vector>

#include "ntt.h"
#include "trace.h"

namespace {

const mp_limb_t check_prime = (mp_limb_t(1) << 63) - 25;

/* Spans below this many limbs are not worth a thread. */
const mp_size_t span_limbs = mp_size_t(1) << 16;

mp_limb_t mul_mod(mp_limb_t a, mp_limb_t b) { return mp_limb_t((unsigned __int128)a * b % check_prime); }

mp_limb_t pow_mod(mp_limb_t b, uint64_t e)
{
    mp_limb_t r = 1;
    for (; e; e >>= 1, b = mul_mod(b, b))
        if (e & 1) r = mul_mod(r, b);
    return r;
}

/* 2^64 mod p. */
const mp_limb_t limb_base = mp_limb_t(((unsigned __int128)1 << 64) % check_prime);

struct operand {
    const mp_limb_t *p;
    mp_size_t n;
};

/* {x[k].p, x[k].n} mod p for the three numbers, spans shared by `threads`. */
void residues(const operand *x, mp_limb_t *out, int threads)
{
    mp_size_t spans[3], total = 0;
    for (int k = 0; k < 3; ++k) total += spans[k] = (x[k].n + span_limbs - 1) / span_limbs;
    std::vector<mp_limb_t> weighted(static_cast<size_t>(total));
    const int region = trace_region_begin(threads);
#pragma omp parallel for num_threads(threads) schedule(dynamic)
    for (mp_size_t s = 0; s < total; ++s) {
        trace_item traced(region);
        int k = 0;
        mp_size_t j = s;
        while (j >= spans[k]) j -= spans[k++];
        const mp_size_t start = j * span_limbs, len = x[k].n - start < span_limbs ? x[k].n - start : span_limbs;
        weighted[s] = mul_mod(mpn_mod_1(x[k].p + start, len, check_prime), pow_mod(limb_base, uint64_t(start)));
    }
    trace_region_end(region);
    mp_size_t s = 0;
    for (int k = 0; k < 3; ++k) {
        unsigned __int128 sum = 0;
        for (mp_size_t j = 0; j < spans[k]; ++j) sum += weighted[s++];
        out[k] = mp_limb_t(sum % check_prime);
    }
}

}  // namespace

int product_check(const mp_limb_t *rp, const mp_limb_t *ap, mp_size_t an, const mp_limb_t *bp, mp_size_t bn,
                  int threads)
{
    if (threads <= 1 || an + bn < 2 * span_limbs) {
        const mp_limb_t a = mpn_mod_1(ap, an, check_prime), b = mpn_mod_1(bp, bn, check_prime);
        return mul_mod(a, b) == mpn_mod_1(rp, an + bn, check_prime);
    }
    const operand x[3] = {{ap, an}, {bp, bn}, {rp, an + bn}};
    mp_limb_t r[3];
    residues(x, r, threads);
    return mul_mod(r[0], r[1]) == r[2];
}
