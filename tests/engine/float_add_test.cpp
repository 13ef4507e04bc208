// Team sums of big floats against the exact sum cut to r's precision (the
// top r->_mp_prec + 1 limbs, as mpf_set keeps them): long carries and
// borrows across the team's ranges, cancellation, results over an operand.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "float_mul.h"
#include "limb_passes.h"
#include "mul_pool.h"

namespace {

const mp_size_t kBig = 2 * limb_pass_team_limbs;

// Three limb patterns: random limbs, all-ones limbs that carry through, and zeros under a top limb
// of one that borrow through.
enum class Fill { random, ones, zeros_then_one };

std::vector<mp_limb_t> Limbs(mp_size_t n, Fill fill, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::vector<mp_limb_t> v(static_cast<size_t>(n));
    // Each random limb is or-ed with 1, so no random limb is zero: the top limb is nonzero, as a
    // normalised float needs, and the lowest limb is too.
    for (mp_limb_t& x : v) x = fill == Fill::ones ? ~mp_limb_t{0} : fill == Fill::random ? random() | 1 : 0;
    // Limbs run lowest first, so the last one is the top: a lone 1 above zeros makes any
    // subtraction below it borrow through every limb.
    if (fill == Fill::zeros_then_one) v.back() = 1;
    return v;
}

// A float with exactly these limbs (lowest first), exponent and sign, and
// room for `room` limbs.
void SetFloat(mpf_t x, mp_size_t room, const std::vector<mp_limb_t>& limbs, mp_exp_t exp, int sign)
{
    // Limbs are written straight into x->_mp_d, so `room` must be at least limbs.size(); callers
    // add 2 to the largest size to keep that.
    mpf_init2(x, static_cast<mp_bitcnt_t>(room) * GMP_NUMB_BITS);
    std::copy(limbs.begin(), limbs.end(), x->_mp_d);
    // mpf keeps the sign in _mp_size, so sign -1 stores a negative size.
    x->_mp_size = sign * static_cast<int>(limbs.size());
    x->_mp_exp = exp;
}

struct SumCase {
    const char* what;
    mp_size_t u_size;
    Fill u_fill;
    mp_exp_t u_exp;
    int u_sign;
    mp_size_t v_size;
    Fill v_fill;
    mp_exp_t v_exp;
    int v_sign;
    bool subtract;
    // Exponents and this precision count whole limbs, not bits.
    mp_size_t r_prec;  // limbs
};

TEST(FloatAdd, ExactSumCutToPrecision)
{
    // mul_prepare(8) comes before the first float_add and mul_finish after the last.
    mul_prepare(8);
    const mp_size_t n = kBig;
    const std::vector<SumCase> cases = {
        {"correction below the approximation", n, Fill::random, 5, 1, n, Fill::random, 5 - n / 2, 1, false, 2 * n},
        {"negative correction", n, Fill::random, 5, 1, n, Fill::random, 5 - n / 2, -1, false, 2 * n},
        {"carry through all ones to a new limb", n, Fill::ones, 0, 1, 1, Fill::random, -n + 1, 1, false, n},
        {"borrow through zeros", n, Fill::zeros_then_one, 3, 1, n / 3, Fill::random, -n, 1, true, 2 * n},
        {"operands cut by the precision", 2 * n, Fill::random, 0, -1, 2 * n, Fill::random, -3, -1, false, n},
        {"near-equal difference", n, Fill::ones, 1, 1, n, Fill::random, 1, 1, true, n},
        {"larger second operand", n, Fill::random, 0, 1, n, Fill::random, 2, 1, true, n},
        {"far below the precision", n, Fill::random, 0, 1, n, Fill::random, -8 * n, 1, false, n},
    };
    for (const SumCase& c : cases) {
        for (int alias = 0; alias < 3; ++alias) {  // r fresh, r over u, r over v
            mpf_t u, v, r, exact, want;
            const mp_size_t room = std::max({c.u_size, c.v_size, c.r_prec}) + 2;
            SetFloat(u, room, Limbs(c.u_size, c.u_fill, 1), c.u_exp, c.u_sign);
            SetFloat(v, room, Limbs(c.v_size, c.v_fill, 2), c.v_exp, c.v_sign);
            // 20n limbs hold every exact sum here: the widest case, exponent 0 over n limbs plus v
            // ending at -9n, spans about 9n limbs.
            mpf_init2(exact, static_cast<mp_bitcnt_t>(20 * n) * GMP_NUMB_BITS);
            if (c.subtract) mpf_sub(exact, u, v);
            else mpf_add(exact, u, v);
            mpf_init2(want, static_cast<mp_bitcnt_t>(c.r_prec) * GMP_NUMB_BITS);
            mpf_set_prec_raw(want, static_cast<mp_bitcnt_t>(c.r_prec) * GMP_NUMB_BITS);
            mpf_set(want, exact);
            mpf_init2(r, static_cast<mp_bitcnt_t>(room) * GMP_NUMB_BITS);
            __mpf_struct* target = alias == 0 ? r : alias == 1 ? u : v;
            // Only the precision field shrinks; the allocation stays `room` limbs, so the result
            // must be cut to r_prec while space for more is there.
            mpf_set_prec_raw(target, static_cast<mp_bitcnt_t>(c.r_prec) * GMP_NUMB_BITS);
            if (c.subtract) float_sub(target, u, v, 8);
            else float_add(target, u, v, 8);
            EXPECT_EQ(mpf_cmp(target, want), 0) << c.what << ", alias " << alias;
            // The result may keep at most _mp_prec + 1 limbs, the same bound mpf_set applies to
            // want.
            EXPECT_LE(std::abs(target->_mp_size), target->_mp_prec + 1) << c.what;
            // The original precision must be restored before mpf_clear, which frees by the
            // precision field.
            mpf_set_prec_raw(target, static_cast<mp_bitcnt_t>(room) * GMP_NUMB_BITS);
            mpf_clears(u, v, r, exact, want, nullptr);
        }
    }
    mul_finish();
}

TEST(FloatAdd, OneLessANumberNearOne)
{
    mul_prepare(8);
    const mp_size_t n = kBig;
    for (int above : {0, 1}) {
        // c = 1 - 2^-64n ... (all ones below 1), or 1 + a few low bits
        mpf_t c, r, exact, want;
        std::vector<mp_limb_t> limbs = above ? Limbs(n, Fill::zeros_then_one, 0) : Limbs(n, Fill::ones, 0);
        // With exponent 1 the top limb 1 is the units limb, so c = 1 + 77 B^-(n-1) with B =
        // 2^GMP_NUMB_BITS, and 1 - c is the single limb -77 B^-(n-1).
        if (above) limbs.front() = 77;
        SetFloat(c, n + 2, limbs, above ? 1 : 0, 1);
        mpf_init2(r, static_cast<mp_bitcnt_t>(n) * GMP_NUMB_BITS);
        mpf_init2(exact, static_cast<mp_bitcnt_t>(4 * n) * GMP_NUMB_BITS);
        mpf_ui_sub(exact, 1, c);
        mpf_init2(want, static_cast<mp_bitcnt_t>(n) * GMP_NUMB_BITS);
        mpf_set(want, exact);
        float_ui_sub(r, 1, c, 8);
        EXPECT_EQ(mpf_cmp(r, want), 0) << (above ? "above one" : "below one");
        // Cancellation of all the leading limbs must still leave the one nonzero limb.
        EXPECT_NE(mpf_sgn(r), 0);
        // c has two more limbs of precision than want, but both exact differences are a single
        // limb, so the comparison still holds.
        float_ui_sub(c, 1, c, 8);  // over its operand
        EXPECT_EQ(mpf_cmp(c, want), 0);
        mpf_clears(c, r, exact, want, nullptr);
    }
    mul_finish();
}

}  // namespace
