// The transform multiplication against GMP's mpn_mul, for every kernel set the
// CPU can run, at sizes on both sides of each transform length and shape.
#include <gtest/gtest.h>

#include <gmp.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "mul_pool.h"
#include "ntt.h"

namespace {

using limbs = std::vector<mp_limb_t>;

enum class kind { random, ones, power_of_two, sparse };

limbs make_operand(mp_size_t n, kind k, std::mt19937_64 &rng)
{
    limbs x(static_cast<size_t>(n), 0);
    switch (k) {
    case kind::random:
        for (auto &l : x) l = rng();
        x.back() |= 1;  // keep the size exact
        break;
    case kind::ones:
        for (auto &l : x) l = ~mp_limb_t(0);
        break;
    case kind::power_of_two:
        x.back() = mp_limb_t(1) << (rng() % 64);
        break;
    case kind::sparse:  // long runs of zero words between full words
        for (size_t i = 0; i < x.size(); i += 1 + rng() % 97) x[i] = ~mp_limb_t(0) - (rng() & 0xffff);
        x.back() = ~mp_limb_t(0);
        break;
    }
    return x;
}

struct kernel_param {
    const ntt_kernels *kernels;
};

void PrintTo(const kernel_param &p, std::ostream *os) { *os << p.kernels->name; }

std::string kernel_name(const testing::TestParamInfo<kernel_param> &info) { return info.param.kernels->name; }

class NttMul : public testing::TestWithParam<kernel_param> {
protected:
    void SetUp() override
    {
        if (!ntt_kernels_supported(*GetParam().kernels)) GTEST_SKIP() << "CPU lacks " << GetParam().kernels->name;
        ntt_force_kernels(GetParam().kernels);
    }
    void TearDown() override { ntt_force_kernels(nullptr); }

    static void expect_product(const limbs &a, const limbs &b, int threads)
    {
        const mp_size_t an = mp_size_t(a.size()), bn = mp_size_t(b.size());
        limbs want(a.size() + b.size()), got(a.size() + b.size(), 0x5a5a5a5a5a5a5a5aULL);
        mpn_mul(want.data(), a.data(), an, b.data(), bn);
        ntt_mul(got.data(), a.data(), an, b.data(), bn, threads);
        ASSERT_EQ(want, got) << "an=" << an << " bn=" << bn << " threads=" << threads;
        EXPECT_TRUE(product_check(got.data(), a.data(), an, b.data(), bn));
    }

    static void expect_square(const limbs &a, int threads)
    {
        const mp_size_t n = mp_size_t(a.size());
        limbs want(2 * a.size()), got(2 * a.size(), 1);
        mpn_sqr(want.data(), a.data(), n);
        ntt_mul(got.data(), a.data(), n, a.data(), n, threads);
        ASSERT_EQ(want, got) << "square n=" << n << " threads=" << threads;
    }
};

// an + bn limbs give 2 (an + bn) - 1 coefficients; the transform lengths are
// 2, 3, 5 and 9 pieces of 2^k words, so these sums sit at and just above them.
const mp_size_t length_sums[] = {2, 3, 24, 25, 32, 33, 48, 49, 64, 65, 96, 97, 384, 385, 512, 513,
                                 640, 641, 768, 769, 1152, 1153, 1536, 1537, 2560, 2561, 3072, 3073,
                                 4096, 4097, 4608, 4609, 6144, 6145, 8192, 8193, 10240, 10241};

TEST_P(NttMul, RandomOperandsAcrossTransformLengths)
{
    std::mt19937_64 rng(13);
    for (mp_size_t sum : length_sums)
        for (mp_size_t bn : {mp_size_t(1), sum / 3, sum / 2}) {
            if (bn < 1) continue;
            const mp_size_t an = sum - bn;
            if (an < bn) continue;
            expect_product(make_operand(an, kind::random, rng), make_operand(bn, kind::random, rng), 1);
        }
}

TEST_P(NttMul, WorstCaseOperands)
{
    std::mt19937_64 rng(7);
    struct shape {
        mp_size_t an, bn;
        kind ka, kb;
    };
    const shape shapes[] = {
        {4000, 4000, kind::ones, kind::ones},          // largest coefficients for the size
        {6000, 2000, kind::ones, kind::ones},
        {3000, 3000, kind::power_of_two, kind::ones},
        {5000, 7, kind::power_of_two, kind::power_of_two},
        {2048, 2048, kind::sparse, kind::ones},
        {20000, 1, kind::random, kind::ones},          // very unbalanced, one-limb operand
        {20000, 3, kind::ones, kind::random},
        {1, 1, kind::ones, kind::ones},
        {12289, 4097, kind::sparse, kind::random},
    };
    for (const shape &s : shapes)
        expect_product(make_operand(s.an, s.ka, rng), make_operand(s.bn, s.kb, rng), 1);
}

TEST_P(NttMul, SquaresMatchGmp)
{
    std::mt19937_64 rng(3);
    for (mp_size_t n : {1, 16, 17, 767, 768, 1025, 3000})
        for (kind k : {kind::random, kind::ones}) expect_square(make_operand(n, k, rng), 1);
}

TEST_P(NttMul, TeamOfThreadsGivesTheSameProduct)
{
    std::mt19937_64 rng(5);
    // Big enough that the threads share the top levels and split the carries.
    for (mp_size_t n : {16384, 24577})
        for (int threads : {2, 3}) {
            expect_product(make_operand(n, kind::ones, rng), make_operand(n - 5, kind::ones, rng), threads);
            expect_product(make_operand(n, kind::random, rng), make_operand(n / 3, kind::random, rng), threads);
            expect_square(make_operand(n, kind::random, rng), threads);
        }
}

// A team of eight or more threads takes products from 2^14 transform words, a
// quarter of the smallest a smaller team takes: few units for many members,
// run on a pool of real workers.  Sizes just under, at and over that bound.
TEST_P(NttMul, BigTeamOnSmallProducts)
{
    std::mt19937_64 rng(31);
    mul_prepare(16);
    for (mp_size_t n : {2040, 4100, 7000, 12000})
        for (int threads : {8, 16, 64}) {
            expect_product(make_operand(n, kind::ones, rng), make_operand(n - 3, kind::ones, rng), threads);
            expect_product(make_operand(n, kind::random, rng), make_operand(n / 2 + 1, kind::random, rng), threads);
            expect_square(make_operand(n, kind::random, rng), threads);
        }
    mul_prepare(2);
}

// Past 2^18 transform words the leaf blocks are twisted onto the root tables'
// top, and from 2^22 words per buffer a team forms the primes one after the
// other with the first residue parked in the result (taking the top two
// levels each way in one pass, the operands' ends falling anywhere in a
// row): both shapes of each.
TEST_P(NttMul, BeyondTheRootTablesAndPrimeByPrimeInATeam)
{
    std::mt19937_64 rng(23);
    struct shape {
        mp_size_t an, bn;
        int threads;
        kind k;
    };
    const shape shapes[] = {
        {65537, 65536, 1, kind::ones},               // 2^19 words, cyclic
        {(3 << 15) + 5, 3 << 15, 1, kind::random},   // 3 * 2^17 words
        {500000, 3, 1, kind::random},                // very unbalanced
        {262144, 262143, 2, kind::ones},             // 2^20 words, a team prime by prime
        {3 << 17, (3 << 17) - 7, 2, kind::random},   // 3 * 2^19 words
        {300001, 200000, 3, kind::random},           // a team of three
        {1 << 20, (1 << 20) - 12345, 2, kind::random},  // 2^22 words, prime by prime in a team
        {(1 << 21) - 200, 77, 2, kind::ones},        // one operand ends in the first quarter
        {1600003, 1500001, 2, kind::random},         // 3 * 2^21 words, folded, prime by prime
    };
    for (const shape &s : shapes)
        expect_product(make_operand(s.an, s.k, rng), make_operand(s.bn, s.k, rng), s.threads);
    expect_square(make_operand(262144, kind::ones, rng), 2);
    expect_square(make_operand(70000, kind::random, rng), 1);
}

// A big team takes its units several levels below the top, so that every
// member has two or more: each depth, in every shape (2, 3, 5 and 9 pieces),
// side by side (up to four members) and prime by prime, with member counts
// that do not divide the units.
TEST_P(NttMul, BigTeamsSplitTheUnitsDeeper)
{
    std::mt19937_64 rng(29);
    struct shape {
        mp_size_t an, bn;
        int threads;
    };
    const shape shapes[] = {
        {16384, 16380, 4},           // 2^16 words side by side, one level deeper
        {24577, 24000, 4},           // 3 * 2^15 words, folded, side by side
        {16384, 16383, 64},          // prime by prime, as deep as the unit size allows
        {24577, 24000, 16},          // 3 * 2^15 words, folded
        {262144, 262000, 64},        // 2^20 words
        {1 << 20, (1 << 20) - 9, 64},  // 2^22 words, prime by prime, six levels deeper
        {1600003, 1500001, 12},      // 3 * 2^21 words, folded, prime by prime
        {20000, 20000, 2},           // 5 * 2^14 words, side by side
        {17000, 17000, 3},           // 9 * 2^13 words, side by side
        {20000, 19000, 64},          // 5 * 2^14 words, prime by prime, deep units
        {1100000, 1050000, 2},       // 9 * 2^19 words, prime by prime, beyond the root tables
        {1300000, 1250000, 12},      // 5 * 2^20 words, at the roots' order
    };
    for (const shape &s : shapes)
        expect_product(make_operand(s.an, kind::random, rng), make_operand(s.bn, kind::random, rng), s.threads);
    expect_square(make_operand(1 << 19, kind::ones, rng), 24);
    expect_square(make_operand(17000, kind::ones, rng), 4);
}

// One operand transformed once, then multiplied by several others: shorter
// and longer than it, filling the prepared length or leaving room, in both
// shapes and beyond the root tables; the operand itself stays unchanged.
TEST_P(NttMul, PreparedOperandServesSeveralProducts)
{
    std::mt19937_64 rng(29);
    struct shape {
        mp_size_t bn, product_limbs;
        std::vector<mp_size_t> an;
    };
    const shape shapes[] = {
        {1000, 3000, {2000, 1, 1999, 500}},              // 2^12 words
        {3001, 5000, {1999, 1000}},                      // 3 * 2^10 + a little: the three-quarter shape
        {40000, 100000, {60000, 40000, 7}},              // 2^18 words
        {70000, 140000, {70000, 69999}},                 // nine pieces, the last beyond the root tables
        {20000, 40000, {20000, 19999, 5}},               // five pieces
    };
    for (const shape &s : shapes) {
        const limbs b = make_operand(s.bn, kind::random, rng), b_copy = b;
        ntt_operand prepared;
        ntt_prepare(&prepared, b.data(), s.bn, s.product_limbs);
        for (mp_size_t an : s.an)
            for (kind k : {kind::random, kind::ones}) {
                const limbs a = make_operand(an, k, rng);
                limbs want(a.size() + b.size()), got(a.size() + b.size(), 0x5a5a5a5a5a5a5a5aULL);
                if (an >= s.bn) mpn_mul(want.data(), a.data(), an, b.data(), s.bn);
                else mpn_mul(want.data(), b.data(), s.bn, a.data(), an);
                ntt_mul_prepared(got.data(), a.data(), an, &prepared);
                ASSERT_EQ(want, got) << "bn=" << s.bn << " an=" << an;
            }
        ntt_release(&prepared);
        EXPECT_EQ(b_copy, b);
    }
}

// Each kernel set orders a transformed block's words its own way, so an
// operand must be multiplied by the set that prepared it, whatever is chosen
// meanwhile.
TEST_P(NttMul, PreparedOperandKeepsTheKernelsThatPreparedIt)
{
    std::mt19937_64 rng(31);
    const mp_size_t an = 30000, bn = 20000;
    const limbs a = make_operand(an, kind::random, rng), b = make_operand(bn, kind::random, rng);
    limbs want(an + bn);
    mpn_mul(want.data(), a.data(), an, b.data(), bn);
    for (const ntt_kernels *other : {&ntt_kernels_portable, &ntt_kernels_avx2, &ntt_kernels_avx512}) {
        if (!ntt_kernels_supported(*other)) continue;
        ntt_force_kernels(GetParam().kernels);
        ntt_operand prepared;
        ntt_prepare(&prepared, b.data(), bn, an + bn);
        ntt_force_kernels(other);
        limbs got(an + bn, 0);
        ntt_mul_prepared(got.data(), a.data(), an, &prepared);
        ntt_release(&prepared);
        EXPECT_EQ(want, got) << "prepared by " << GetParam().kernels->name << ", multiplied under " << other->name;
    }
}

// Beyond one transform a product is summed from products of pieces.  Small
// transform lengths give many pieces: b whole beside pieces of a (the stride
// then no power of two, so ranges wrap round the third prime's ring), both
// in halves of a transform, b just past half of one, squares, pieces that
// end mid-row, teams of every depth, and leaves beyond the root tables.
TEST_P(NttMul, ProductsOfPiecesMatchGmp)
{
    std::mt19937_64 rng(37);
    struct shape {
        mp_size_t an, bn;
        int log, threads;
        kind ka, kb;
    };
    const shape shapes[] = {
        {5000, 100, 10, 1, kind::ones, kind::ones},        // b whole: stride 824 words
        {5000, 255, 10, 2, kind::random, kind::ones},      // b whole, just under half a transform
        {5000, 256, 10, 1, kind::ones, kind::ones},        // b exactly half a transform
        {5000, 257, 10, 3, kind::ones, kind::random},      // b in two pieces
        {3000, 3000, 10, 1, kind::ones, kind::ones},       // 12 by 12 pieces, largest sums
        {3001, 2999, 11, 2, kind::random, kind::random},   // pieces ending mid-row
        {4099, 1027, 12, 8, kind::sparse, kind::ones},
        {20000, 19000, 12, 64, kind::random, kind::random},  // deep pair levels
        {9000, 1, 10, 2, kind::ones, kind::ones},          // one-limb b
        {1 << 19, (1 << 19) - 3, 20, 2, kind::random, kind::random},  // leaves beyond the tables
        {300000, 7000, 19, 1, kind::ones, kind::random},
    };
    for (const shape &s : shapes) {
        const limbs a = make_operand(s.an, s.ka, rng), b = make_operand(s.bn, s.kb, rng);
        limbs want(a.size() + b.size()), got(a.size() + b.size(), 0x5a5a5a5a5a5a5a5aULL);
        mpn_mul(want.data(), a.data(), s.an, b.data(), s.bn);
        ntt_mul_pieces(got.data(), a.data(), s.an, b.data(), s.bn, s.threads, s.log);
        ASSERT_EQ(want, got) << s.an << " x " << s.bn << " in 2^" << s.log << " words, " << s.threads << " threads";
    }
    for (const auto &[n, log, threads] : {std::tuple{3000, 10, 1}, {2500, 11, 2}, {40001, 14, 5}}) {
        const limbs a = make_operand(n, kind::ones, rng);
        limbs want(2 * a.size()), got(2 * a.size(), 7);
        mpn_sqr(want.data(), a.data(), n);
        ntt_mul_pieces(got.data(), a.data(), n, a.data(), n, threads, log);
        ASSERT_EQ(want, got) << "square " << n << " in 2^" << log << " words";
    }
}

// Blocks of the series call the layer from inside their own parallel region,
// each asking for 1 thread or for the whole machine: the product must neither
// wait on the callers' team nor share its work with it.
TEST_P(NttMul, ProductsInsideACallersParallelRegion)
{
    std::mt19937_64 rng(19);
    const mp_size_t n = 20000;
    const limbs a = make_operand(n, kind::random, rng), b = make_operand(n - 11, kind::random, rng);
    limbs want(a.size() + b.size());
    mpn_mul(want.data(), a.data(), n, b.data(), n - 11);
    std::vector<limbs> got(4, limbs(want.size()));
#pragma omp parallel for num_threads(2) schedule(static, 1)
    for (int j = 0; j < 4; ++j) ntt_mul(got[j].data(), a.data(), n, b.data(), n - 11, j % 2 ? 2 : 1);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(want, got[j]) << "call " << j;
}

INSTANTIATE_TEST_SUITE_P(Kernels, NttMul,
                         testing::Values(kernel_param{&ntt_kernels_portable}, kernel_param{&ntt_kernels_avx2},
                                         kernel_param{&ntt_kernels_avx512}),
                         kernel_name);

TEST(ProductCheck, CatchesAnySingleBitFault)
{
    std::mt19937_64 rng(11);
    const limbs a = make_operand(3000, kind::random, rng), b = make_operand(1000, kind::random, rng);
    limbs r(a.size() + b.size());
    mpn_mul(r.data(), a.data(), 3000, b.data(), 1000);
    ASSERT_TRUE(product_check(r.data(), a.data(), 3000, b.data(), 1000));
    for (size_t limb : {size_t(0), size_t(1999), r.size() - 1})
        for (int bit : {0, 31, 63}) {
            limbs bad = r;
            bad[limb] ^= mp_limb_t(1) << bit;
            EXPECT_FALSE(product_check(bad.data(), a.data(), 3000, b.data(), 1000)) << limb << ":" << bit;
        }
}

// A team reduces spans of each number on its own and weighs them by their
// place: a fault in any span, at a span's edge or in either operand, still
// shows, and a right product still passes.
TEST(ProductCheck, TeamCatchesFaultsInEverySpan)
{
    std::mt19937_64 rng(19);
    const mp_size_t an = 300007, bn = 170001;
    const limbs a = make_operand(an, kind::random, rng), b = make_operand(bn, kind::random, rng);
    limbs r(a.size() + b.size());
    mpn_mul(r.data(), a.data(), an, b.data(), bn);
    for (int threads : {2, 3}) {
        ASSERT_TRUE(product_check(r.data(), a.data(), an, b.data(), bn, threads)) << threads;
        for (size_t limb : {size_t(0), size_t(65535), size_t(65536), size_t(300000), r.size() - 1}) {
            limbs bad = r;
            bad[limb] ^= mp_limb_t(1) << (limb % 64);
            EXPECT_FALSE(product_check(bad.data(), a.data(), an, b.data(), bn, threads)) << limb;
        }
        limbs bad_a = a;
        bad_a[131072] += 1;
        EXPECT_FALSE(product_check(r.data(), bad_a.data(), an, b.data(), bn, threads));
    }
}

TEST(NttKernels, EnvironmentChoiceIsARunnableSet)
{
    EXPECT_TRUE(ntt_kernels_supported(ntt_select_kernels()));
}

}  // namespace
