/* Fault check of a big product: compares it with the operands modulo a
   63-bit prime.  A wrong product escapes only when the error is a multiple
   of the prime, so a fault that flips bits is caught with near certainty,
   at the cost of one pass of mpn_mod_1 over each operand and the result (a
   few cycles per limb).  A team shares the pass: each member reduces whole
   spans, and span s of x weighs in as its residue times 2^(64 start) mod p. */
#include <atomic>

#include <vector>

#include "ntt.h"
#include "team.h"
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

struct residue_spans {
    const operand *x;
    mp_size_t spans[3];
    mp_size_t total;
    std::vector<mp_limb_t> weighted;
    std::atomic<mp_size_t> next{0};
    int trace_region;
};

/* Spans handed out one at a time: each span's residue times its weight. */
void residue_member(void *argument, const team_sync &)
{
    residue_spans &r = *static_cast<residue_spans *>(argument);
    for (mp_size_t s = r.next++; s < r.total; s = r.next++) {
        trace_item traced(r.trace_region);
        int k = 0;
        mp_size_t j = s;
        while (j >= r.spans[k]) j -= r.spans[k++];
        const operand &x = r.x[k];
        const mp_size_t start = j * span_limbs, len = x.n - start < span_limbs ? x.n - start : span_limbs;
        r.weighted[static_cast<size_t>(s)] =
            mul_mod(mpn_mod_1(x.p + start, len, check_prime), pow_mod(limb_base, uint64_t(start)));
    }
}

/* {x[k].p, x[k].n} mod p for the three numbers, spans shared by `threads`. */
void residues(const operand *x, mp_limb_t *out, int threads)
{
    residue_spans r;
    r.x = x;
    r.total = 0;
    for (int k = 0; k < 3; ++k) r.total += r.spans[k] = (x[k].n + span_limbs - 1) / span_limbs;
    r.weighted.resize(static_cast<size_t>(r.total));
    r.trace_region = trace_region_begin(threads);
    team_run(threads, residue_member, &r);
    trace_region_end(r.trace_region);
    mp_size_t s = 0;
    for (int k = 0; k < 3; ++k) {
        unsigned __int128 sum = 0;
        for (mp_size_t j = 0; j < r.spans[k]; ++j) sum += r.weighted[static_cast<size_t>(s++)];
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
