// The multiplication layer against GMP's mpz_mul on random operands: every
// method, sizes at and around the thresholds, unbalanced and tiny operands,
// squares, signs and results written over an operand.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "mul.h"
#include "mul_pool.h"
#include "ntt.h"

namespace {

class RandomLimbs {
public:
    RandomLimbs() { gmp_randinit_mt(state_); gmp_randseed_ui(state_, 20261213); }
    ~RandomLimbs() { gmp_randclear(state_); }
    RandomLimbs(const RandomLimbs&) = delete;
    RandomLimbs& operator=(const RandomLimbs&) = delete;

    // An integer of exactly `limbs` limbs (its top limb is nonzero) and random sign.
    void Fill(mpz_t z, mp_size_t limbs, bool negative = false)
    {
        mpz_urandomb(z, state_, static_cast<mp_bitcnt_t>(limbs) * GMP_NUMB_BITS);
        mpz_setbit(z, static_cast<mp_bitcnt_t>(limbs) * GMP_NUMB_BITS - 1);
        if (negative) mpz_neg(z, z);
    }

private:
    gmp_randstate_t state_;
};

// Threaded products borrow workers from a pool sized for two threads.
class MulLayer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mul_prepare(2); }
};

struct Shape {
    mp_size_t an, bn;
};

std::string Describe(const Shape& s, int threads)
{
    return std::to_string(s.an) + "x" + std::to_string(s.bn) + " on " + std::to_string(threads);
}

std::vector<Shape> ShapesAroundThresholds()
{
    std::vector<Shape> shapes = {{1, 1}, {2, 1}, {37, 1}, {100, 99}, {5000, 17}, {4097, 4095}};
    for (mp_size_t t : {mul_ntt_min_limbs, mul_flint_limbs_threaded, mul_flint_limbs_one_thread}) {
        for (mp_size_t d : {-1, 0, 1}) shapes.push_back({t + d, t + d});
        shapes.push_back({t, t - 1});
        shapes.push_back({3 * t + 5, t});      // unbalanced, shorter operand at the threshold
        shapes.push_back({4 * t, t / 2});      // unbalanced below it
    }
    return shapes;
}

// {r, an + bn} by one method, or by the dispatch with the operands swapped
// (method nullptr), compared with mpz_mul.
void ExpectLimbProduct(const mul_method* method, const Shape& s, int threads, RandomLimbs& random)
{
    mpz_t a, b, expected;
    mpz_inits(a, b, expected, nullptr);
    random.Fill(a, s.an);
    random.Fill(b, s.bn);
    mpz_mul(expected, a, b);
    std::vector<mp_limb_t> r(static_cast<size_t>(s.an + s.bn) + 1, ~mp_limb_t{0});
    if (method)
        mul_by(*method, r.data(), mpz_limbs_read(a), s.an, mpz_limbs_read(b), s.bn, threads);
    else
        mul_limbs(r.data(), mpz_limbs_read(b), s.bn, mpz_limbs_read(a), s.an, threads);
    EXPECT_EQ(mpn_cmp(r.data(), mpz_limbs_read(expected), static_cast<mp_size_t>(mpz_size(expected))), 0)
        << Describe(s, threads);
    if (mpz_size(expected) < static_cast<size_t>(s.an + s.bn)) {
        EXPECT_EQ(r[s.an + s.bn - 1], 0u) << Describe(s, threads);
    }
    EXPECT_EQ(r[s.an + s.bn], ~mp_limb_t{0}) << "wrote past the product, " << Describe(s, threads);
    mpz_clears(a, b, expected, nullptr);
}

TEST_F(MulLayer, EveryMethodMatchesGmpAtEveryShape)
{
    RandomLimbs random;
    for (const Shape& s : ShapesAroundThresholds())
        for (int threads : {1, 2})
            for (mul_method method : {mul_method_gmp, mul_method_flint, mul_method_ntt})
                ExpectLimbProduct(&method, s, threads, random);
}

TEST_F(MulLayer, DispatchTakesTheOperandsInEitherOrder)
{
    RandomLimbs random;
    for (const Shape& s : ShapesAroundThresholds())
        for (int threads : {1, 2}) ExpectLimbProduct(nullptr, s, threads, random);
}

// GMP below the transforms' threshold, ours from it up to the layer's limit
// (within the exactness bound), FLINT beyond.
TEST_F(MulLayer, ThresholdsPickTheMethod)
{
    const mp_size_t from = mul_ntt_min_limbs;
    const mp_size_t half = ntt_mul_max_limbs / 2;
    for (int threads : {1, 2}) {
        EXPECT_EQ(choose_mul(from, from - 1, threads), mul_method_gmp);
        EXPECT_EQ(choose_mul(from, from, threads), mul_method_ntt);
        EXPECT_EQ(choose_mul(half, half, threads), mul_method_ntt);
        EXPECT_EQ(choose_mul(half + 1, half, threads), mul_method_flint);
        EXPECT_EQ(choose_mul(ntt_mul_max_limbs, mul_flint_limbs_one_thread, threads), mul_method_flint);
    }
    EXPECT_LE(mul_ntt_min_limbs, mul_flint_limbs_threaded);
}

struct IntegerCase {
    mp_size_t an, bn;
    bool a_negative, b_negative;
};

// r := a * b through mul_integers with r distinct, r = a, r = b and a = b = r.
TEST_F(MulLayer, IntegersWithSignsZeroAndAliasedResults)
{
    RandomLimbs random;
    const mp_size_t t = mul_flint_limbs_threaded;
    const std::vector<IntegerCase> cases = {{0, 0, false, false}, {5, 0, true, false}, {1, 1, true, true},
                                            {t, t, true, false}, {2 * t, t + 3, false, true}, {t, 1, true, true}};
    mpz_t a, b, r, expected;
    mpz_inits(a, b, r, expected, nullptr);
    for (const auto& c : cases) {
        for (int threads : {1, 2}) {
            const std::string what = Describe({c.an, c.bn}, threads);
            c.an ? random.Fill(a, c.an, c.a_negative) : mpz_set_ui(a, 0);
            c.bn ? random.Fill(b, c.bn, c.b_negative) : mpz_set_ui(b, 0);
            mpz_mul(expected, a, b);
            mul_integers(r, a, b, threads);
            EXPECT_EQ(mpz_cmp(r, expected), 0) << what;

            mpz_set(r, a);
            mul_integers(r, r, b, threads);
            EXPECT_EQ(mpz_cmp(r, expected), 0) << "r = a, " << what;

            mpz_set(r, b);
            mul_integers(r, a, r, threads);
            EXPECT_EQ(mpz_cmp(r, expected), 0) << "r = b, " << what;

            mpz_mul(expected, a, a);
            mpz_set(r, a);
            mul_integers(r, r, r, threads);
            EXPECT_EQ(mpz_cmp(r, expected), 0) << "r = a = b, " << what;
        }
    }
    mpz_clears(a, b, r, expected, nullptr);
}

// {rp, an + bn} where rp is the first operand's own storage.
TEST_F(MulLayer, LimbResultOverAnOperand)
{
    RandomLimbs random;
    for (mul_method method : {mul_method_gmp, mul_method_flint, mul_method_ntt}) {
        for (const Shape& s : {Shape{3, 2}, Shape{mul_flint_limbs_threaded + 7, mul_flint_limbs_threaded}}) {
            mpz_t a, b, expected;
            mpz_inits(a, b, expected, nullptr);
            random.Fill(a, s.an);
            random.Fill(b, s.bn);
            mpz_mul(expected, a, b);
            std::vector<mp_limb_t> buffer(static_cast<size_t>(s.an + s.bn));
            mpn_copyi(buffer.data(), mpz_limbs_read(a), s.an);
            mul_by(method, buffer.data(), buffer.data(), s.an, mpz_limbs_read(b), s.bn, 2);
            EXPECT_EQ(mpn_cmp(buffer.data(), mpz_limbs_read(expected), s.an + s.bn), 0) << Describe(s, 2);

            mpz_mul(expected, a, a);
            std::vector<mp_limb_t> square(static_cast<size_t>(2 * s.an));
            mpn_copyi(square.data(), mpz_limbs_read(a), s.an);
            mul_by(method, square.data(), square.data(), s.an, square.data(), s.an, 2);
            EXPECT_EQ(mpn_cmp(square.data(), mpz_limbs_read(expected), 2 * s.an), 0) << "square " << Describe(s, 2);
            mpz_clears(a, b, expected, nullptr);
        }
    }
}

// A side task holds its threads back from the other products while it runs,
// sees its own full count, and gives them back when it ends; without a free
// worker it runs inside mul_side_wait and holds nothing back.
struct SideProbe {
    std::atomic<int> started{0}, release{0};
    int seen_inside = 0;
    std::thread::id ran_on;
};

void ProbeTask(void* argument)
{
    auto* probe = static_cast<SideProbe*>(argument);
    probe->seen_inside = mul_threads_now(4);
    probe->ran_on = std::this_thread::get_id();
    probe->started.store(1);
    while (!probe->release.load()) {
    }
}

TEST_F(MulLayer, SideTaskHoldsItsThreadsBackWhileItRuns)
{
    for (int pool : {2, 1}) {
        mul_prepare(pool);
        SideProbe probe;
        mul_side_task side;
        mul_side_start(&side, ProbeTask, &probe, 1);
        const bool beside = side.worker >= 0;
        EXPECT_EQ(beside, pool > 1);
        if (beside) {
            while (!probe.started.load()) {
            }
            EXPECT_EQ(mul_threads_now(4), 3);
            EXPECT_EQ(mul_threads_now(1), 1);
        } else {
            EXPECT_EQ(mul_threads_now(4), 4);
        }
        probe.release.store(1);
        mul_side_wait(&side);
        EXPECT_EQ(probe.seen_inside, 4) << pool;
        EXPECT_EQ(mul_threads_now(4), 4) << pool;
    }
    mul_prepare(2);
}

// Teams that split a big run among them each give up their part of the side
// task's threads, rounded to the nearest (ties down), never below one; a team
// of the whole run gives up exactly the side task's count.
TEST_F(MulLayer, SideTaskTakesItsShareFromEveryTeam)
{
    struct Case {
        int run_threads, side_threads, asked, expected;
    };
    const Case cases[] = {
        {16, 1, 16, 15}, {16, 1, 8, 7}, {16, 1, 2, 2}, {16, 1, 1, 1},
        {64, 4, 64, 60}, {64, 4, 32, 30}, {64, 4, 8, 7}, {64, 4, 4, 4}, {64, 4, 2, 2},
        {64, 4, 128, 124}, {3, 2, 3, 1}, {3, 2, 2, 1},
    };
    for (const Case& c : cases) {
        mul_prepare(c.run_threads);
        SideProbe probe;
        mul_side_task side;
        mul_side_start(&side, ProbeTask, &probe, c.side_threads);
        ASSERT_GE(side.worker, 0);
        while (!probe.started.load()) {
        }
        EXPECT_EQ(mul_threads_now(c.asked), c.expected)
            << c.run_threads << " threads, " << c.side_threads << " beside, " << c.asked << " asked";
        probe.release.store(1);
        mul_side_wait(&side);
        EXPECT_EQ(mul_threads_now(c.asked), c.asked);
    }
    mul_prepare(2);
}

// A deferred task waits for the first mul_side_wait, runs there on the
// waiting thread and holds nothing back, even with a free worker.
TEST_F(MulLayer, DeferredSideTaskRunsInTheFirstWait)
{
    mul_prepare(2);
    SideProbe probe;
    probe.release.store(1);
    mul_side_task side;
    mul_side_defer(&side, ProbeTask, &probe, 1);
    EXPECT_EQ(mul_threads_now(4), 4);
    EXPECT_EQ(mul_side_reclaim(&side), 0);
    EXPECT_EQ(probe.started.load(), 0);
    mul_side_wait(&side);
    EXPECT_EQ(probe.started.load(), 1);
    EXPECT_EQ(probe.ran_on, std::this_thread::get_id());
    EXPECT_EQ(probe.seen_inside, 4);
    EXPECT_EQ(mul_side_reclaim(&side), 1);
    probe.started.store(0);
    mul_side_wait(&side);
    EXPECT_EQ(probe.started.load(), 0) << "a task runs once";
}

}  // namespace

namespace {

// Pairs of products by one operand, as the series forms p p' and q p': the
// shared transforms must give GMP's products, signs included, for sizes on
// both sides of the prepared and transform limits.
TEST_F(MulLayer, ProductsByOneOperandMatchGmp)
{
    RandomLimbs random;
    mpz_t a1, a2, b, r1, r2, want1, want2;
    mpz_inits(a1, a2, b, r1, r2, want1, want2, nullptr);
    const mp_size_t shapes[][3] = {
        {3001, 2900, 1500}, {1200, 5000, 1100}, {300000, 290000, 200000}, {999, 5000, 2000}, {21, 30, 10}};
    for (const auto &s : shapes) {
        random.Fill(a1, s[0]);
        random.Fill(a2, s[1], true);
        random.Fill(b, s[2], s[0] % 2 == 1);  // negative for the odd first sizes
        mpz_mul(want1, a1, b);
        mpz_mul(want2, a2, b);
        mul_integers_by(r1, a1, r2, a2, b, 1);
        EXPECT_EQ(0, mpz_cmp(r1, want1)) << s[0] << " x " << s[2];
        EXPECT_EQ(0, mpz_cmp(r2, want2)) << s[1] << " x " << s[2];
        mul_integers_by(a1, a1, a2, a2, b, 1);  // results over their operands
        EXPECT_EQ(0, mpz_cmp(a1, want1));
        EXPECT_EQ(0, mpz_cmp(a2, want2));
    }
    mpz_clears(a1, a2, b, r1, r2, want1, want2, nullptr);
}

// Exact division of two dividends by one odd divisor against mpz_divexact:
// divisors below and above the size where the transforms take over,
// quotients whose length is a multiple of the divisor's, one more or one
// less, all-ones divisors, and a negative dividend.
TEST_F(MulLayer, ExactDivisionMatchesGmp)
{
    RandomLimbs random;
    mpz_t d, q1, q2, a, b, want_a, want_b;
    mpz_inits(d, q1, q2, a, b, want_a, want_b, nullptr);
    struct Case {
        mp_size_t dn, q1n, q2n;
        bool ones;
    };
    const Case cases[] = {{399, 12000, 9000, false}, {400, 3000, 3001, false}, {1500, 4499, 1, false}, {700, 999, 1000, false},
                          {2048, 16384, 16385, true}, {4000, 32001, 12000, false}, {6800, 47000, 54000, false}};
    const long failures = mul_check_failures();
    for (const Case &c : cases) {
        random.Fill(d, c.dn);
        if (c.ones) {
            mpz_set_ui(d, 1);
            mpz_mul_2exp(d, d, static_cast<mp_bitcnt_t>(c.dn) * GMP_NUMB_BITS);
            mpz_sub_ui(d, d, 1);
        }
        mpz_setbit(d, 0);
        random.Fill(q1, c.q1n);
        random.Fill(q2, c.q2n, true);
        mpz_mul(a, q1, d);
        mpz_mul(b, q2, d);
        mpz_divexact(want_a, a, d);
        mpz_divexact(want_b, b, d);
        divexact_pair(a, b, d);
        EXPECT_EQ(0, mpz_cmp(a, want_a)) << "dn=" << c.dn << " qn=" << c.q1n;
        EXPECT_EQ(0, mpz_cmp(b, want_b)) << "dn=" << c.dn << " qn=" << c.q2n;
    }
    EXPECT_EQ(failures, mul_check_failures());
    mpz_clears(d, q1, q2, a, b, want_a, want_b, nullptr);
}

}  // namespace
