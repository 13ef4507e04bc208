// Passes over limbs by ranges against GMP's own one-thread routines, with
// limbs of all ones so that the carries between ranges run far.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "float_mul.h"
#include "limb_passes.h"
#include "mul_pool.h"

namespace {

// One run of the range passes: n limbs split among `threads` members and multiplied by the limb c,
// with operands either random or filled with the largest limb value.
struct PassCase {
    mp_size_t n;
    int threads;
    mp_limb_t c;
    bool all_ones;
};

std::string Describe(const PassCase& p)
{
    return std::to_string(p.n) + " limbs on " + std::to_string(p.threads) + " by " + std::to_string(p.c) +
           (p.all_ones ? " all ones" : "");
}

// Seeded, so two calls with one seed give the same limbs; all_ones ignores the seed entirely,
// which makes u and r0 equal in those cases.
std::vector<mp_limb_t> Limbs(mp_size_t n, bool all_ones, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::vector<mp_limb_t> v(static_cast<size_t>(n));
    for (mp_limb_t& x : v) x = all_ones ? ~mp_limb_t{0} : random();
    return v;
}

std::vector<PassCase> Cases()
{
    // Lengths of 1, one short of a team range, exactly one range and three ranges plus 7 limbs
    // cover no split, an exact split and a ragged last range; multipliers 1, a mid-size value and
    // the largest limb make 4 * 4 * 3 * 2 = 96 cases.
    const mp_size_t team = limb_pass_team_limbs;
    std::vector<PassCase> cases;
    for (mp_size_t n : {mp_size_t{1}, team - 1, team, 3 * team + 7})
        for (int threads : {1, 2, 3, 8})
            for (mp_limb_t c : {mp_limb_t{1}, mp_limb_t{13591409}, ~mp_limb_t{0}})
                for (bool ones : {false, true}) cases.push_back({n, threads, c, ones});
    return cases;
}

class LimbPasses : public ::testing::Test {
protected:
    // Every test runs between mul_prepare(8) and mul_finish, and 8 is also the largest thread
    // count Cases asks for.
    void SetUp() override { mul_prepare(8); }
    void TearDown() override { mul_finish(); }
};

TEST_F(LimbPasses, MulAndAddmulMatchGmp)
{
    for (const PassCase& p : Cases()) {
        const std::vector<mp_limb_t> u = Limbs(p.n, p.all_ones, 1);
        const std::vector<mp_limb_t> r0 = Limbs(p.n, p.all_ones, 2);
        std::vector<mp_limb_t> want(r0), got(r0);
        // The returned high limb is compared as well as the limbs, since mpn_mul_1 reports the
        // carry out of the top limb that way.
        EXPECT_EQ(mul_1_team(got.data(), u.data(), p.n, p.c, p.threads), mpn_mul_1(want.data(), u.data(), p.n, p.c))
            << Describe(p);
        EXPECT_EQ(got, want) << "mul_1 " << Describe(p);
        // Both buffers restart from r0 so that addmul_1 adds u c onto identical starting limbs,
        // not onto the previous mul_1 results.
        want = got = r0;
        EXPECT_EQ(addmul_1_team(got.data(), u.data(), p.n, p.c, p.threads),
                  mpn_addmul_1(want.data(), u.data(), p.n, p.c))
            << Describe(p);
        EXPECT_EQ(got, want) << "addmul_1 " << Describe(p);
        got = u;
        // Output overlapping input is the case where a range could read a limb another range has
        // already overwritten.
        mul_1_team(got.data(), got.data(), p.n, p.c, p.threads);  // in place
        want = u;
        mpn_mul_1(want.data(), want.data(), p.n, p.c);
        EXPECT_EQ(got, want) << "mul_1 in place " << Describe(p);
        std::vector<mp_limb_t> copy(u.size());
        copy_limbs_team(copy.data(), u.data(), p.n, p.threads);
        EXPECT_EQ(copy, u) << "copy " << Describe(p);
    }
}

// q + p c and p c as mpz_addmul_ui and mpz_mul_ui give them, where the team
// takes them (q >= p > 0) and where GMP does (signs, q shorter than p).
TEST_F(LimbPasses, IntegerStepsMatchGmp)
{
    // Operands of four team ranges' worth of bits, so every integer call spans several ranges.
    const mp_bitcnt_t big = 4 * limb_pass_team_limbs * GMP_NUMB_BITS;
    struct IntegerCase {
        mp_bitcnt_t q_bits, p_bits;
        int q_sign, p_sign;
        bool ones;
    };
    const std::vector<IntegerCase> cases = {
        {big, big, 1, 1, true},       {big + 70, big, 1, 1, false}, {2 * big, big, 1, 1, true},
        {big, 2 * big, 1, 1, false},  {big, big, -1, 1, false},     {big, big, 1, -1, true},
        {64, 64, 1, 1, true},
    };
    gmp_randstate_t state;
    gmp_randinit_default(state);
    for (const IntegerCase& k : cases) {
        for (unsigned long c : {1UL, 13591409UL, 53360UL, ~0UL}) {
            mpz_t q, p, want_q, want_p;
            mpz_inits(q, p, want_q, want_p, nullptr);
            // Setting bit k and subtracting 1 gives 2^k - 1, k one-bits, the largest value of that
            // length.
            if (k.ones) {
                mpz_setbit(q, k.q_bits);
                mpz_sub_ui(q, q, 1);
                mpz_setbit(p, k.p_bits);
                mpz_sub_ui(p, p, 1);
            } else {
                mpz_urandomb(q, state, k.q_bits);
                mpz_urandomb(p, state, k.p_bits);
            }
            if (k.q_sign < 0) mpz_neg(q, q);
            if (k.p_sign < 0) mpz_neg(p, p);
            mpz_set(want_q, q);
            mpz_set(want_p, p);
            // want_q is formed before want_p is scaled, because q + p c needs the unscaled p; the
            // team calls keep the same order for the same reason.
            mpz_addmul_ui(want_q, want_p, c);
            mpz_mul_ui(want_p, want_p, c);
            integer_add_multiple(q, p, c, 8);
            integer_scale(p, c, 8);
            const std::string what = std::to_string(k.q_bits) + "/" + std::to_string(k.p_bits) + " by " + std::to_string(c);
            EXPECT_EQ(mpz_cmp(q, want_q), 0) << "q + p c, " << what;
            EXPECT_EQ(mpz_cmp(p, want_p), 0) << "p c, " << what;
            mpz_clears(q, p, want_q, want_p, nullptr);
        }
    }
    gmp_randclear(state);
}

// The same bytes as mpf_set_z: integers shorter and longer than the precision.
TEST_F(LimbPasses, FloatFromIntegerAsMpfSetZ)
{
    const mp_bitcnt_t big = 4 * limb_pass_team_limbs * GMP_NUMB_BITS;
    for (mp_bitcnt_t prec : {mp_bitcnt_t{64}, big / 2, big, 2 * big})
        for (mp_bitcnt_t bits : {mp_bitcnt_t{0}, mp_bitcnt_t{100}, big, 2 * big + 3})
            for (int sign : {1, -1}) {
                mpz_t z;
                mpz_init(z);
                // With bits 0, z stays zero and the float must come out with size 0; otherwise z
                // is 2^bits - 12345, for example 2^100 - 12345.
                if (bits) {
                    mpz_setbit(z, bits);
                    mpz_sub_ui(z, z, 12345);
                }
                if (sign < 0) mpz_neg(z, z);
                mpf_t got, want;
                mpf_init2(got, prec);
                mpf_init2(want, prec);
                mpf_set_z(want, z);
                float_set_integer(got, z, 8);
                const std::string what = std::to_string(bits) + " bits at " + std::to_string(prec);
                // Raw fields are compared: _mp_size is the signed limb count and _mp_exp the
                // exponent in limbs, so rounding to the precision must match limb for limb.
                EXPECT_EQ(got->_mp_size, want->_mp_size) << what;
                EXPECT_EQ(got->_mp_exp, want->_mp_exp) << what;
                // The magnitude of the size bounds the compare, so a zero result compares no
                // limbs.
                const size_t n = static_cast<size_t>(std::abs(want->_mp_size));
                EXPECT_TRUE(std::equal(got->_mp_d, got->_mp_d + n, want->_mp_d)) << what;
                mpf_clears(got, want, nullptr);
                mpz_clear(z);
            }
}

}  // namespace
