/* Linear passes over limbs by ranges (see limb_passes.h).  A range's carry
   (or borrow) out is added (or taken) where the next range begins once the
   team is done; that stops after a limb or two except on runs of all-ones
   (or zero) limbs. */
#include "limb_passes.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "team.h"
#include "trace.h"

namespace {

enum class pass_kind { copy, zero, mul_1, addmul_1, add_n, sub_n };

const int max_ranges = 64;

struct limb_pass {
    pass_kind kind;
    mp_limb_t *rp;
    const mp_limb_t *up, *vp;
    mp_size_t n;
    mp_limb_t c;
    int region;
    mp_limb_t carry[max_ranges];  /* carried out of range r */
};

/* [lo, hi) of range r of n limbs in `ranges` ranges. */
void range_of(mp_size_t n, int r, int ranges, mp_size_t &lo, mp_size_t &hi)
{
    const mp_size_t chunk = (n + ranges - 1) / ranges;
    lo = std::min(n, chunk * r);
    hi = std::min(n, lo + chunk);
}

void run_range(limb_pass &pass, int r, int ranges)
{
    mp_size_t lo, hi;
    range_of(pass.n, r, ranges, lo, hi);
    if (lo >= hi) {
        pass.carry[r] = 0;
        return;
    }
    switch (pass.kind) {
    case pass_kind::copy:
        std::memcpy(pass.rp + lo, pass.up + lo, size_t(hi - lo) * sizeof(mp_limb_t));
        pass.carry[r] = 0;
        break;
    case pass_kind::zero:
        std::memset(pass.rp + lo, 0, size_t(hi - lo) * sizeof(mp_limb_t));
        pass.carry[r] = 0;
        break;
    case pass_kind::add_n:
        pass.carry[r] = mpn_add_n(pass.rp + lo, pass.up + lo, pass.vp + lo, hi - lo);
        break;
    case pass_kind::sub_n:
        pass.carry[r] = mpn_sub_n(pass.rp + lo, pass.up + lo, pass.vp + lo, hi - lo);
        break;
    case pass_kind::mul_1:
        pass.carry[r] = mpn_mul_1(pass.rp + lo, pass.up + lo, hi - lo, pass.c);
        break;
    case pass_kind::addmul_1:
        pass.carry[r] = mpn_addmul_1(pass.rp + lo, pass.up + lo, hi - lo, pass.c);
        break;
    }
}

void pass_member(void *argument, const team_sync &team)
{
    limb_pass &pass = *static_cast<limb_pass *>(argument);
    trace_item traced(pass.region);
    run_range(pass, team.member, team.members);
}

/* Runs the pass on up to `threads` threads and returns the carry out of
   the whole vector. */
mp_limb_t run_pass(limb_pass &pass, int threads)
{
    int ranges = 1;
    if (pass.n >= limb_pass_team_limbs && threads > 1) {
        const mp_size_t most = pass.n / (limb_pass_team_limbs / 4);
        ranges = int(std::min<mp_size_t>({mp_size_t(threads), mp_size_t(max_ranges), most}));
    }
    if (ranges == 1) {
        run_range(pass, 0, 1);
        return pass.carry[0];
    }
    pass.region = trace_region_begin(ranges);
    const int members = team_run(ranges, pass_member, &pass);
    trace_region_end(pass.region);
    /* The pool may give fewer members than ranges: the ranges were cut for
       the members that came. */
    assert(members <= ranges);
    mp_limb_t out = pass.carry[members - 1];
    for (int r = 0; r + 1 < members; ++r) {
        mp_size_t lo, hi;
        range_of(pass.n, r, members, lo, hi);
        mp_limb_t *rest = pass.rp + hi;
        const mp_size_t left = pass.n - hi;
        if (pass.carry[r] == 0 || left == 0) out += pass.carry[r];
        else if (pass.kind == pass_kind::sub_n) out += mpn_sub_1(rest, rest, left, pass.carry[r]);
        else out += mpn_add_1(rest, rest, left, pass.carry[r]);
    }
    return out;
}

}  // namespace

void copy_limbs_team(mp_limb_t *dst, const mp_limb_t *src, mp_size_t n, int threads)
{
    limb_pass pass{pass_kind::copy, dst, src, nullptr, n, 0, -1, {}};
    run_pass(pass, threads);
}

void zero_limbs_team(mp_limb_t *dst, mp_size_t n, int threads)
{
    limb_pass pass{pass_kind::zero, dst, nullptr, nullptr, n, 0, -1, {}};
    run_pass(pass, threads);
}

mp_limb_t add_n_team(mp_limb_t *rp, const mp_limb_t *up, const mp_limb_t *vp, mp_size_t n, int threads)
{
    limb_pass pass{pass_kind::add_n, rp, up, vp, n, 0, -1, {}};
    return run_pass(pass, threads);
}

mp_limb_t sub_n_team(mp_limb_t *rp, const mp_limb_t *up, const mp_limb_t *vp, mp_size_t n, int threads)
{
    limb_pass pass{pass_kind::sub_n, rp, up, vp, n, 0, -1, {}};
    return run_pass(pass, threads);
}

mp_limb_t mul_1_team(mp_limb_t *rp, const mp_limb_t *up, mp_size_t n, mp_limb_t c, int threads)
{
    limb_pass pass{pass_kind::mul_1, rp, up, nullptr, n, c, -1, {}};
    return run_pass(pass, threads);
}

mp_limb_t addmul_1_team(mp_limb_t *rp, const mp_limb_t *up, mp_size_t n, mp_limb_t c, int threads)
{
    limb_pass pass{pass_kind::addmul_1, rp, up, nullptr, n, c, -1, {}};
    return run_pass(pass, threads);
}

/* q := q + p c on up to `threads` threads (q >= p > 0; otherwise as
   mpz_addmul_ui does it). */
void integer_add_multiple(mpz_ptr q, mpz_srcptr p, unsigned long c, int threads)
{
    const mp_size_t pn = static_cast<mp_size_t>(mpz_size(p)), qn = static_cast<mp_size_t>(mpz_size(q));
    if (mpz_sgn(p) <= 0 || mpz_sgn(q) <= 0 || qn < pn) {
        mpz_addmul_ui(q, p, c);
        return;
    }
    mp_limb_t *qp = mpz_limbs_modify(q, qn + 1);
    mp_limb_t carry = addmul_1_team(qp, mpz_limbs_read(p), pn, c, threads);
    if (carry != 0 && pn < qn) carry = mpn_add_1(qp + pn, qp + pn, qn - pn, carry);
    qp[qn] = carry;
    mpz_limbs_finish(q, qn + (carry != 0));
}

/* p := p c on up to `threads` threads (as mpz_mul_ui does it when p <= 0). */
void integer_scale(mpz_ptr p, unsigned long c, int threads)
{
    const mp_size_t pn = static_cast<mp_size_t>(mpz_size(p));
    if (mpz_sgn(p) <= 0) {
        mpz_mul_ui(p, p, c);
        return;
    }
    mp_limb_t *pp = mpz_limbs_modify(p, pn + 1);
    pp[pn] = mul_1_team(pp, pp, pn, c, threads);
    mpz_limbs_finish(p, pn + (pp[pn] != 0));
}
