/* Sums of big floats on a team: the Newton steps add a correction to an
   approximation, or subtract two nearly equal numbers, at the full working
   precision between two products; on one thread those passes would keep a
   big machine waiting.

   The sum is formed exactly over the window of both operands' limbs, then
   cut to r's precision as mpf keeps it (the top r->_mp_prec + 1 limbs, the
   rest dropped).  So it is never less accurate than mpf_add or mpf_sub,
   which cut the operands before adding. */
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "float_mul.h"
#include "big_cache.h"
#include "limb_passes.h"

namespace {

/* A float's magnitude as limbs at positions [exp - size, exp) of 2^64. */
struct magnitude {
    const mp_limb_t *d;
    mp_size_t size;
    mp_exp_t exp;
    int sign;

    mp_exp_t low() const { return exp - size; }
};

magnitude magnitude_of(mpf_srcptr x, bool negate)
{
    const int sign = (x->_mp_size > 0) - (x->_mp_size < 0);
    return {x->_mp_d, std::abs(x->_mp_size), x->_mp_exp, negate ? -sign : sign};
}

/* -1, 0 or 1 as |x| is below, equal to or above |y|; both nonzero and normalised. */
int compare_magnitudes(const magnitude &x, const magnitude &y)
{
    if (x.exp != y.exp) return x.exp < y.exp ? -1 : 1;
    mp_size_t i = x.size, j = y.size;
    while (i > 0 && j > 0) {
        --i, --j;
        if (x.d[i] != y.d[j]) return x.d[i] < y.d[j] ? -1 : 1;
    }
    return i > 0 ? 1 : j > 0 ? -1 : 0;
}

/* Windows wider than this many times r's precision go to the library: the
   smaller operand lies far below what r keeps. */
const mp_size_t widest_window = 3;

}  // namespace

/* r := u + s v with s = -1 when `subtract`; see above.  r may be u or v. */
static void float_add_signed(mpf_t r, mpf_t u, mpf_t v, bool subtract, int threads)
{
    magnitude x = magnitude_of(u, false), y = magnitude_of(v, subtract);
    const mp_size_t prec = r->_mp_prec;
    const bool small = prec < limb_pass_team_limbs || threads < 2 || x.sign == 0 || y.sign == 0;
    const mp_exp_t top = std::max(x.exp, y.exp), bottom = std::min(x.low(), y.low());
    if (small || top - bottom > widest_window * (prec + 1)) {
        if (subtract) mpf_sub(r, u, v);
        else mpf_add(r, u, v);
        return;
    }
    const int order = compare_magnitudes(x, y);
    if (order == 0 && x.sign != y.sign) {
        mpf_set_ui(r, 0);
        return;
    }
    if (order < 0) std::swap(x, y);  /* x is the larger: a difference stays positive */
    const mp_size_t window = top - bottom;
    const size_t bytes = size_t(window + 1) * sizeof(mp_limb_t);
    mp_limb_t *t = static_cast<mp_limb_t *>(alloc_big(bytes));
    if (!t) std::abort();
    /* t := x over the window, then t := t +- y where y lies. */
    zero_limbs_team(t, x.low() - bottom, threads);
    copy_limbs_team(t + (x.low() - bottom), x.d, x.size, threads);
    zero_limbs_team(t + (x.exp - bottom), top - x.exp, threads);
    mp_limb_t *at = t + (y.low() - bottom);
    const mp_size_t above = top - y.exp;
    mp_limb_t carry;
    if (x.sign == y.sign) {
        carry = add_n_team(at, at, y.d, y.size, threads);
        if (carry != 0 && above > 0) carry = mpn_add_1(at + y.size, at + y.size, above, carry);
    } else {
        carry = sub_n_team(at, at, y.d, y.size, threads);
        if (carry != 0 && above > 0) carry = mpn_sub_1(at + y.size, at + y.size, above, carry);
        carry = 0;  /* |x| > |y|: no borrow leaves the window */
    }
    t[window] = carry;
    mp_size_t size = window + 1;
    mp_exp_t exp = top + 1;
    while (size > 0 && t[size - 1] == 0) --size, --exp;
    if (size == 0) exp = 0;
    const mp_size_t keep = std::min(size, prec + 1);
    copy_limbs_team(r->_mp_d, t + size - keep, keep, threads);
    r->_mp_size = static_cast<int>(x.sign < 0 ? -keep : keep);
    r->_mp_exp = exp;
    free_big(t, bytes);
}

void float_add(mpf_t r, mpf_t u, mpf_t v, int threads) { float_add_signed(r, u, v, false, threads); }

void float_sub(mpf_t r, mpf_t u, mpf_t v, int threads) { float_add_signed(r, u, v, true, threads); }

void float_ui_sub(mpf_t r, unsigned long a, mpf_t v, int threads)
{
    mp_limb_t one_limb = a;
    __mpf_struct value{1, a != 0, 1, &one_limb};
    float_add_signed(r, &value, v, true, threads);
}
