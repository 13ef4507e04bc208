// The transform multiplication at its exactness bound, across the largest
// transform lengths and past them (products of pieces), against GMP's mpn_mul,
// FLINT's FFT and the closed form of all-ones products, for every kernel set
// the CPU can run.  All-ones operands give the largest coefficients.
#include <gtest/gtest.h>

#include <gmp.h>

#include <random>
#include <string>
#include <vector>

#include "mul.h"
#include "ntt.h"

namespace {

using limbs = std::vector<mp_limb_t>;

struct big_case {
    mp_size_t an, bn;
    bool ones;
};

// an + bn = one transform's most, its largest lengths of each shape (2^21 limbs give 2^22
// coefficients, 3 * 2^19 give three quarters of 2^22, 5 * 2^18 and 9 * 2^17
// five eighths and nine sixteenths), and one past each.
const big_case cases[] = {
    {ntt_one_transform_limbs / 2, ntt_one_transform_limbs / 2, true},
    {ntt_one_transform_limbs - 1, 1, true},
    {ntt_one_transform_limbs - 3000, 3000, false},
    {ntt_one_transform_limbs / 2 + 1, ntt_one_transform_limbs / 2, true},  // just past: pieces
    {ntt_one_transform_limbs + 5, 60000, false},                          // b whole beside pieces
    {1 << 20, 1 << 20, false},
    {(1 << 20) + 1, 1 << 20, true},
    {3 << 18, 3 << 18, false},
    {(3 << 18) + 1, 3 << 18, true},
    {5 << 17, 5 << 17, true},
    {(5 << 17) + 1, 5 << 17, false},
    {9 << 16, 9 << 16, true},
    {(9 << 16) + 1, 9 << 16, false},
};

class NttMulLong : public testing::TestWithParam<const ntt_kernels *> {
protected:
    void SetUp() override
    {
        if (!ntt_kernels_supported(*GetParam())) GTEST_SKIP() << "CPU lacks " << GetParam()->name;
        ntt_force_kernels(GetParam());
    }
    void TearDown() override
    {
        ntt_force_kernels(nullptr);
        ntt_release_tables();
    }
};

TEST_P(NttMulLong, MatchesGmpAcrossTheLargestTransforms)
{
    std::mt19937_64 rng(17);
    for (const big_case &c : cases) {
        ASSERT_LE(c.an + c.bn, ntt_mul_max_limbs);  // the exactness bound of products of pieces
        limbs a(static_cast<size_t>(c.an)), b(static_cast<size_t>(c.bn));
        for (auto &x : a) x = c.ones ? ~mp_limb_t(0) : rng();
        for (auto &x : b) x = c.ones ? ~mp_limb_t(0) : rng();
        limbs want(a.size() + b.size()), got(a.size() + b.size());
        mpn_mul(want.data(), a.data(), c.an, b.data(), c.bn);
        ntt_mul(got.data(), a.data(), c.an, b.data(), c.bn, 2);
        EXPECT_TRUE(want == got) << c.an << " x " << c.bn;
    }
}

// At the exactness bound itself, 2^25 limbs: all ones against the closed form
// (B^m - 1)(B^n - 1) = B^(m+n) - B^m - B^n + 1, random operands against
// FLINT's FFT, b whole beside pieces of a, and a square.
TEST_P(NttMulLong, ProductsOfPiecesAtTheExactnessBound)
{
    const mp_size_t half = ntt_mul_max_limbs / 2;
    {
        const limbs ones(static_cast<size_t>(half), ~mp_limb_t(0));
        limbs got(2 * ones.size());
        ntt_mul(got.data(), ones.data(), half, ones.data(), half, 2);
        mpz_t want;
        mpz_init(want);
        mpz_setbit(want, 128 * half);
        mpz_t t;
        mpz_init(t);
        mpz_setbit(t, 64 * half + 1);
        mpz_sub(want, want, t);
        mpz_add_ui(want, want, 1);
        ASSERT_EQ(mpz_size(want), size_t(2 * half));
        EXPECT_EQ(0, mpn_cmp(mpz_limbs_read(want), got.data(), 2 * half)) << "square of all ones";
        mpz_clear(t);
        mpz_clear(want);
    }
    std::mt19937_64 rng(41);
    for (const mp_size_t bn : {half, mp_size_t(700000)}) {
        const mp_size_t an = ntt_mul_max_limbs - bn;
        limbs a(static_cast<size_t>(an)), b(static_cast<size_t>(bn));
        for (auto &x : a) x = rng();
        for (auto &x : b) x = rng();
        limbs want(a.size() + b.size()), got(a.size() + b.size());
        mul_flint(want.data(), a.data(), an, b.data(), bn, 2);
        ntt_mul(got.data(), a.data(), an, b.data(), bn, 2);
        EXPECT_TRUE(want == got) << an << " x " << bn;
        EXPECT_TRUE(product_check(got.data(), a.data(), an, b.data(), bn, 2));
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, NttMulLong,
                         testing::Values(&ntt_kernels_portable, &ntt_kernels_avx2, &ntt_kernels_avx512),
                         [](const testing::TestParamInfo<const ntt_kernels *> &info) {
                             return std::string(info.param->name);
                         });

}  // namespace
