// The transform multiplication at its exactness bound and across the largest
// transform lengths, against GMP's mpn_mul, for every kernel set the CPU can
// run.  All-ones operands give the largest coefficients the bound allows.
#include <gtest/gtest.h>

#include <gmp.h>

#include <random>
#include <string>
#include <vector>

#include "ntt.h"

namespace {

using limbs = std::vector<mp_limb_t>;

struct big_case {
    mp_size_t an, bn;
    bool ones;
};

// an + bn = the bound, its largest lengths of each shape (2^21 limbs give 2^22
// coefficients, 3 * 2^19 give three quarters of 2^22, 5 * 2^18 and 9 * 2^17
// five eighths and nine sixteenths), and one past each.
const big_case cases[] = {
    {ntt_mul_max_limbs / 2, ntt_mul_max_limbs / 2, true},
    {ntt_mul_max_limbs - 1, 1, true},
    {ntt_mul_max_limbs - 3000, 3000, false},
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

TEST_P(NttMulLong, MatchesGmpUpToTheExactnessBound)
{
    std::mt19937_64 rng(17);
    for (const big_case &c : cases) {
        ASSERT_LE(c.an + c.bn, ntt_mul_max_limbs);
        limbs a(static_cast<size_t>(c.an)), b(static_cast<size_t>(c.bn));
        for (auto &x : a) x = c.ones ? ~mp_limb_t(0) : rng();
        for (auto &x : b) x = c.ones ? ~mp_limb_t(0) : rng();
        limbs want(a.size() + b.size()), got(a.size() + b.size());
        mpn_mul(want.data(), a.data(), c.an, b.data(), c.bn);
        ntt_mul(got.data(), a.data(), c.an, b.data(), c.bn, 2);
        EXPECT_TRUE(want == got) << c.an << " x " << c.bn;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, NttMulLong,
                         testing::Values(&ntt_kernels_portable, &ntt_kernels_avx2, &ntt_kernels_avx512),
                         [](const testing::TestParamInfo<const ntt_kernels *> &info) {
                             return std::string(info.param->name);
                         });

}  // namespace
