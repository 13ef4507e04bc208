// float_mul against mpf_mul: the same bytes (size, exponent, every limb) for
// operands longer and shorter than r's precision, squares and r over an operand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "float_mul.h"
#include "mul.h"
#include "mul_pool.h"

namespace {

struct FloatCase {
    mp_bitcnt_t r_bits, u_bits, v_bits;
    bool same_operand;  // v is u
    bool r_is_u;        // the result goes over u
};

std::string Describe(const FloatCase& c, int threads)
{
    return std::to_string(c.r_bits) + " bits from " + std::to_string(c.u_bits) + " x " +
           std::to_string(c.v_bits) + (c.same_operand ? " square" : "") + (c.r_is_u ? " r=u" : "") + " on " +
           std::to_string(threads);
}

std::vector<mp_limb_t> Limbs(const mpf_t x)
{
    const mp_limb_t* d = x->_mp_d;
    return std::vector<mp_limb_t>(d, d + std::abs(x->_mp_size));
}

TEST(FloatMul, SameBytesAsMpfMul)
{
    mul_prepare(2);
    const mp_bitcnt_t big = static_cast<mp_bitcnt_t>(mul_flint_limbs_threaded) * GMP_NUMB_BITS * 3 / 2;
    const std::vector<FloatCase> cases = {
        {64, 64, 64, false, false},        {200, 1000, 130, false, false},  {1000, 300, 300, true, false},
        {big, big, big, false, false},     {big, 2 * big, big / 2, false, true},
        {big, 4 * big, 4 * big, false, false},  // operands cut to r's precision
        {big, big, big, true, true},       {big / 3, big, big, false, false},
    };
    gmp_randstate_t random;
    gmp_randinit_mt(random);
    gmp_randseed_ui(random, 7);
    for (const auto& c : cases) {
        for (int threads : {1, 2}) {
            for (int sign = 0; sign < 2; ++sign) {
                mpf_t u, v, expected, r;
                mpf_init2(u, c.u_bits);
                mpf_init2(v, c.v_bits);
                mpf_init2(expected, c.r_bits);
                // With r over u, u is r itself: allocated for the longer of the two,
                // read at r's precision as the Newton steps do.
                const mp_bitcnt_t r_room = c.r_is_u && c.u_bits > c.r_bits ? c.u_bits : c.r_bits;
                mpf_init2(r, r_room);
                mpf_urandomb(u, random, c.u_bits);
                mpf_urandomb(v, random, c.v_bits);
                mpf_mul_2exp(u, u, 77);
                if (sign) mpf_neg(v, v);
                mpf_ptr left = u;
                if (c.r_is_u) {
                    mpf_set(r, u);
                    mpf_set_prec_raw(r, c.r_bits);
                    left = r;
                }
                mpf_ptr right = c.same_operand ? left : v;
                mpf_mul(expected, left, right);
                float_mul(r, left, right, threads);
                const std::string what = Describe(c, threads);
                EXPECT_EQ(r->_mp_size, expected->_mp_size) << what;
                EXPECT_EQ(r->_mp_exp, expected->_mp_exp) << what;
                EXPECT_EQ(Limbs(r), Limbs(expected)) << what;
                mpf_set_prec_raw(r, r_room);
                mpf_clears(u, v, expected, r, nullptr);
            }
        }
    }
    gmp_randclear(random);
}

}  // namespace
