/* Exact division of big integers by an odd divisor, for the strips of common
   factors: a := a / d and b := b / d with both quotients exact.

   Hensel's method in chunks of the divisor's length m: with i = d^-1 mod B^m,
   each chunk of the quotient, from the lowest, is (the remainder's next m
   limbs) * i mod B^m, and comes off the remainder as one product by d, which
   clears those m limbs.  Every chunk multiplies by the same two numbers, so
   i and d are transformed once (ntt_prepare) and each product costs the
   transforms of its other operand only; the two dividends share them too.
   Small divisors, where GMP's own division wins, go to mpz_divexact.

   The quotient is checked as a whole: n = q d modulo the fault-check prime
   (product_check), which covers every product inside. */
#include <cstdlib>
#include <cstring>

#include "mul.h"
#include "ntt.h"
#include "out_of_memory.h"
#include "stop_request.h"
#include "word_inverse.h"

/* Divisors from this many limbs divide faster here than by two
   mpz_divexact calls, timed at the strips' shapes (dividends about ten
   times the divisor). */
const mp_size_t divexact_min_limbs = 400;
/* Quotient chunks are at least this long: below it the transforms lose to
   GMP, and a short divisor's products are cheap beside the chunk's. */
const mp_size_t divexact_min_chunk = 1000;

namespace {

mp_limb_t *scratch(mp_size_t n)
{
    mp_limb_t *p = static_cast<mp_limb_t *>(std::malloc(static_cast<size_t>(n) * sizeof(mp_limb_t)));
    if (!p) throw_out_of_memory();
    return p;
}

/* {ip, m} := {dp, dn}^-1 mod B^m (d odd) by Newton's iteration on 2-adic
   numbers:
   from i correct to k limbs, d i = 1 + B^k h mod B^t gives the t-limb
   inverse i - B^k (i h mod B^(t-k)). */
void invert_divisor(mp_limb_t *ip, const mp_limb_t *dp, mp_size_t dn, mp_size_t m)
{
    mp_size_t sizes[64];
    int steps = 0;
    for (mp_size_t t = m; t > 1; t = (t + 1) / 2) sizes[steps++] = t;
    ip[0] = word_inverse(dp[0]);
    mp_size_t k = 1;
    mp_limb_t *e = scratch(2 * m + 1);
    mp_limb_t *f = scratch(2 * m + 1);
    while (steps > 0) {
        const mp_size_t t = sizes[--steps];
        const mp_size_t dt = dn < t ? dn : t;
        mul_limbs(e, dp, dt, ip, k, 1);
        if (dt + k < t) std::memset(e + dt + k, 0, static_cast<size_t>(t - dt - k) * sizeof(mp_limb_t));
        /* e = d i mod B^t = 1 + B^k h with h in e[k, t). */
        mul_limbs(f, ip, k, e + k, t - k, 1);
        mpn_neg(ip + k, f, t - k);
        k = t;
    }
    std::free(e);
    std::free(f);
}

/* {qp, nn - dn + 1} := {np, nn} / d exactly in chunks of m limbs, i (m
   limbs) prepared for products of 2m limbs and d for m + dn. */
void divide_prepared(mp_limb_t *qp, const mp_limb_t *np, mp_size_t nn, mp_size_t dn, mp_size_t m,
                     const ntt_operand *inverse, const ntt_operand *divisor)
{
    const mp_size_t qn = nn - dn + 1;
    mp_limb_t *r = scratch(nn);
    std::memcpy(r, np, static_cast<size_t>(nn) * sizeof(mp_limb_t));
    mp_limb_t *t = scratch(m + (m > dn ? m : dn));
    for (mp_size_t s = 0; s < qn; s += m) {
        const mp_size_t len = qn - s < m ? qn - s : m;
        ntt_mul_prepared(t, r + s, len, inverse);
        std::memcpy(qp + s, t, static_cast<size_t>(len) * sizeof(mp_limb_t));
        if (s + len == qn) break;
        ntt_mul_prepared(t, qp + s, len, divisor);
        /* The low len limbs cancel; what the product has beyond n is zero. */
        const mp_size_t span = len + dn < nn - s ? len + dn : nn - s;
        mpn_sub(r + s, r + s, nn - s, t, span);
    }
    std::free(t);
    std::free(r);
}

/* a := a / d with the transforms of i and d; a's sign is kept. */
void divide_integer(mpz_ptr a, mpz_srcptr d, mp_size_t m, const ntt_operand *inverse, const ntt_operand *divisor)
{
    const mp_size_t nn = mpz_size(a), dn = mpz_size(d);
    if (nn < dn) {
        mpz_set_ui(a, 0);
        return;
    }
    const bool negative = mpz_sgn(a) < 0;
    const mp_size_t qn = nn - dn + 1;
    mpz_t q;
    mpz_init(q);
    mp_limb_t *qp = mpz_limbs_write(q, qn);
    divide_prepared(qp, mpz_limbs_read(a), nn, dn, m, inverse, divisor);
    const mp_size_t size = qn - (qp[qn - 1] == 0);
    /* n = q d: with q d's top limb zero, n has one limb less than the product. */
    mp_limb_t *n = scratch(size + dn);
    std::memcpy(n, mpz_limbs_read(a), static_cast<size_t>(nn) * sizeof(mp_limb_t));
    if (size + dn > nn) n[nn] = 0;
    mul_record_check(size + dn >= nn && product_check(n, qp, size, mpz_limbs_read(d), dn));
    std::free(n);
    mpz_limbs_finish(q, negative ? -size : size);
    mpz_swap(a, q);
    mpz_clear(q);
}

}  // namespace

void divexact_pair(mpz_ptr a, mpz_ptr b, mpz_srcptr d)
{
    if (stop_requested()) return; /* d may be a skipped product; the numbers are thrown away */
    const mp_size_t dn = mpz_size(d);
    const mp_size_t most = mpz_size(a) > mpz_size(b) ? mpz_size(a) : mpz_size(b);
    const mp_size_t m = dn > divexact_min_chunk ? dn : divexact_min_chunk;
    if (dn < divexact_min_limbs || most < dn + m || mpz_even_p(d) || 2 * m > ntt_one_transform_limbs) {
        mpz_divexact(a, a, d);
        mpz_divexact(b, b, d);
        return;
    }
    mp_limb_t *ip = scratch(m);
    invert_divisor(ip, mpz_limbs_read(d), dn, m);
    ntt_operand inverse, divisor;
    ntt_prepare(&inverse, ip, m, 2 * m);
    ntt_prepare(&divisor, mpz_limbs_read(d), dn, m + dn);
    divide_integer(a, d, m, &inverse, &divisor);
    divide_integer(b, d, m, &inverse, &divisor);
    ntt_release(&inverse);
    ntt_release(&divisor);
    std::free(ip);
}
