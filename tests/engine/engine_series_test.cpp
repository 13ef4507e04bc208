// Sieve, leaves, common-factor removal and the precision plan, checked against
// plain rational arithmetic rather than the engine's own results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <omp.h>

#include "block_team.h"
#include "engine_recorder.h"
#include "factor_list.h"
#include "mul_pool.h"
#include "newton.h"
#include "run_state.h"
#include "series.h"
#include "sieve.h"

namespace {

int32_t Continue(const char*) { return 1; }

std::string Decimal(const mpz_t z)
{
    std::string text(mpz_sizeinbase(z, 10) + 2, '\0');
    mpz_get_str(text.data(), 10, z);
    text.resize(std::strlen(text.c_str()));
    return text;
}

struct Factor {
    int32_t prime, power;
    bool operator==(const Factor&) const = default;
};

std::vector<Factor> Entries(const factor_list& f)
{
    std::vector<Factor> out;
    for (int32_t i = 0; i < f.used_facs; ++i) out.push_back({f.primes[i], f.powers[i]});
    return out;
}

// `count` blocks of `depth` slots with their lists, over a sieve for `terms` terms.
class Series : public ::testing::Test {
protected:
    void Prepare(uint32_t terms, int32_t depth, int32_t count = 1)
    {
        reset_run_state(Continue, terms / 100.0);
        fill_sieve(&sieve, static_cast<int32_t>(std::max<int64_t>(6 * int64_t{terms}, 10006)));
        make_slots(&blocks, count, depth, &sieve);
        make_block_lists(&blocks);
    }
    void Release()
    {
        release_all_blocks(&blocks);
        free_sieve(&sieve);
    }
    void TearDown() override { Release(); }
    // n's factorization by trial division, primes increasing.
    static std::vector<Factor> TrialDivision(uint32_t n)
    {
        std::vector<Factor> out;
        for (uint32_t p = 3; uint64_t{p} * p <= n; p += 2) {
            int32_t power = 0;
            for (; n % p == 0; n /= p) ++power;
            if (power) out.push_back({static_cast<int32_t>(p), power});
        }
        if (n > 1) out.push_back({static_cast<int32_t>(n), 1});
        return out;
    }
    std::vector<Factor> SieveFactors(uint32_t n) const
    {
        std::vector<Factor> out;
        for_each_prime_factor(&sieve, n, [&](uint32_t p, int32_t e) { out.push_back({static_cast<int32_t>(p), e}); });
        return out;
    }
    // n's entry: its least prime, or 0 for 1 and the primes.
    uint32_t LeastPrime(uint32_t n) const
    {
        const uint16_t k = sieve.least[n / 2];
        return k == 0 ? 0 : sieve.primes[k - 1].p;
    }
    // Entries of the current sieve below `size`, sampled, against trial division.
    void ExpectTrialDivisionEntries(int32_t size)
    {
        for (uint32_t n = 3; n < static_cast<uint32_t>(size); n += 2) {
            const bool near_seam = (n / 2 + 64) % 131072 <= 128;
            if (n % 97 != 1 && n > 2000 && !near_seam) continue;
            const std::vector<Factor> expected = TrialDivision(n);
            const bool prime = expected.size() == 1 && expected[0].power == 1;
            ASSERT_EQ(LeastPrime(n), prime ? 0u : static_cast<uint32_t>(expected[0].prime)) << n;
            ASSERT_EQ(SieveFactors(n), expected) << n;
        }
    }

    sieve_table sieve = {};
    block_table blocks = {};
};

TEST_F(Series, SieveEntries)
{
    fill_sieve(&sieve, 10006);
    EXPECT_EQ(LeastPrime(1), 0u);
    EXPECT_EQ(LeastPrime(9), 3u);
    EXPECT_EQ(LeastPrime(45), 3u);
    EXPECT_EQ(LeastPrime(5), 0u);
    EXPECT_EQ(LeastPrime(10001), 73u);  // 73 * 137
    EXPECT_EQ(SieveFactors(45), (std::vector<Factor>{{3, 2}, {5, 1}}));
    factor_list f;
    init_factors(&f);
    set_from_sieve(&sieve, &f, 10005, 1);
    EXPECT_EQ(Entries(f), (std::vector<Factor>{{3, 1}, {5, 1}, {23, 1}, {29, 1}}));
    clear_factors(&f);
    free_sieve(&sieve);
}

// Numbers whose factoring takes the long ways: high powers (every exact
// division then the one that fails), two primes next to the sieving bound
// (the cofactor below p^2 is taken for a prime unseen), a square of such a
// prime, many small primes, and the largest odd numbers of the sieve.
TEST_F(Series, SieveFactorsPowersAndPrimesNearTheBound)
{
    const int32_t size = 20000000;  // sieving primes up to 4463
    fill_sieve(&sieve, size, 2);
    const uint32_t cases[] = {14348907 /* 3^15 */, 9765625 /* 5^10 */,  5764801 /* 7^8 */,
                              7971615 /* 3^13 5 */, 4463u * 4463, 4451u * 4463, 5u * 881 * 4463, 3u * 2579 * 2579,
                              3u * 5 * 7 * 11 * 13 * 17 * 19, 9u * 25 * 49 * 121 * 13, 4463u * 4481,
                              19999999, 19999997, 19999993, 3u * 6666661};
    for (const uint32_t n : cases) {
        ASSERT_LT(n, static_cast<uint32_t>(size));
        EXPECT_EQ(SieveFactors(n), TrialDivision(n)) << n;
    }
    free_sieve(&sieve);
}

TEST_F(Series, EveryOddNumberFactorsCompletely)
{
    fill_sieve(&sieve, 20000);
    factor_list f;
    init_factors(&f);
    for (uint32_t n = 1; n < 20000; n += 2) {
        set_from_sieve(&sieve, &f, n, 2);
        uint64_t product = 1;
        int32_t last = 1;
        for (const auto& e : Entries(f)) {
            EXPECT_GT(e.prime, last);
            last = e.prime;
            for (int32_t k = 0; k < e.power; ++k) product *= static_cast<uint64_t>(e.prime);
        }
        ASSERT_EQ(product, uint64_t{n} * n) << n;
    }
    clear_factors(&f);
    free_sieve(&sieve);
}

// A sample of entries of a sieve over 1.2M numbers (the first thousand odd
// numbers, every 97th, and those on either side of each segment's seam)
// against trial division: its least prime and its whole factorization.
// Built by one thread and by teams, which fill the segments in any order.
TEST_F(Series, SieveMatchesTrialDivision)
{
    const int32_t size = 1200000;
    for (const int threads : {1, 2, 3}) {
        SCOPED_TRACE(threads);
        fill_sieve(&sieve, size, threads);
        ExpectTrialDivisionEntries(size);
    }
    free_sieve(&sieve);
}

// A block of one term is a leaf: its integers and both lists.
TEST_F(Series, FirstTwoTerms)
{
    struct Term {
        uint32_t k;
        const char* p;
        long g, q;
        std::vector<Factor> pf, gf;
    };
    const Term terms[] = {
        {1, "10939058860032000", 5, -2793657715L, {{3, 2}, {5, 3}, {23, 3}, {29, 3}}, {{5, 1}}},
        {2, "87512470880256000", 231, 254994357387L, {{3, 2}, {5, 3}, {23, 3}, {29, 3}}, {{3, 1}, {7, 1}, {11, 1}}},
    };
    for (const Term& t : terms) {
        SCOPED_TRACE(t.k);
        Prepare(2, 1);
        // The lists first: the block's last leaf frees the sieve.
        term_lists(&sieve, t.k, &blocks.sets[0].pf[0], &blocks.sets[0].gf[0], &blocks.sets[0].scratch);
        ASSERT_EQ(block_series(&blocks, t.k - 1, t.k, 1, 0, 0), 1);
        const block_set& b = blocks.sets[0];
        EXPECT_EQ(Decimal(b.p[0]), std::string(t.p));
        EXPECT_EQ(mpz_get_si(b.g[0]), t.g);
        EXPECT_EQ(mpz_get_si(b.q[0]), t.q);
        EXPECT_EQ(Entries(b.pf[0]), t.pf);
        EXPECT_EQ(Entries(b.gf[0]), t.gf);
        Release();
    }
}

// q/p over terms 1..n, summed term by term: a_k (g_1..g_k) / (p_1..p_k).
void PlainSeries(uint32_t n, mpq_t sum, mpz_t p_product)
{
    mpq_t ratio, term;
    mpq_inits(ratio, term, nullptr);
    mpq_set_ui(ratio, 1, 1);
    mpq_set_ui(sum, 0, 1);
    mpz_set_ui(p_product, 1);
    for (uint32_t k = 1; k <= n; ++k) {
        mpz_t g, p, a;
        mpz_inits(g, p, a, nullptr);
        mpz_set_ui(g, (2 * k - 1) * (6 * k - 1) * (6 * k - 5));
        mpz_set_ui(p, k);
        mpz_pow_ui(p, p, 3);
        mpz_mul_ui(p, p, 10939058860032000UL);
        mpz_mul(p_product, p_product, p);
        mpq_set_num(term, g);
        mpq_set_den(term, p);
        mpq_canonicalize(term);
        mpq_mul(ratio, ratio, term);
        mpz_set_ui(a, 545140134UL * k + 13591409UL);
        if (k & 1) mpz_neg(a, a);
        mpq_set_z(term, a);
        mpq_mul(term, term, ratio);
        mpq_add(sum, sum, term);
        mpz_clears(g, p, a, nullptr);
    }
    mpq_clears(ratio, term, nullptr);
}

TEST_F(Series, RangeSumsMatchThePlainSeriesWithAndWithoutFactorRemoval)
{
    const uint32_t n = 200;
    mpq_t expected, got;
    mpz_t plain_p;
    mpq_inits(expected, got, nullptr);
    mpz_init(plain_p);
    PlainSeries(n, expected, plain_p);
    for (int32_t level : {0, 4}) {
        Prepare(n, 10);
        ASSERT_EQ(block_series(&blocks, 0, n, 1, level, 0), 1);
        mpq_set_num(got, blocks.sets[0].q[0]);
        mpq_set_den(got, blocks.sets[0].p[0]);
        mpq_canonicalize(got);
        EXPECT_TRUE(mpq_equal(got, expected)) << "level " << level;
        // Factors are removed only at levels above 3, so a root at level 4
        // leaves a smaller p than the plain product.
        if (level == 4) {
            EXPECT_LT(mpz_cmp(blocks.sets[0].p[0], plain_p), 0);
        }
        Release();
    }
    mpq_clears(expected, got, nullptr);
    mpz_clear(plain_p);
}

struct Node {
    mpz_t p, q, g;
    Node() { mpz_inits(p, q, g, nullptr); }
    ~Node() { mpz_clears(p, q, g, nullptr); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
};

// The node over (a, b] at `level` by plain integer arithmetic, split where the
// engine splits.  Nodes from level 4 down over 16 terms or more
// divide the right half's p and the left half's g by their gcd: the lists hold
// the exact factorizations of p's odd part and of g, which is odd, so the
// common factor they show is that gcd.
void PlainNode(uint32_t a, uint32_t b, int32_t level, Node& r)
{
    if (b - a == 1) {
        const unsigned long k = b;
        mpz_set_ui(r.p, k);
        mpz_pow_ui(r.p, r.p, 3);
        mpz_mul_ui(r.p, r.p, 10939058860032000UL);
        mpz_set_ui(r.g, (2 * k - 1) * (6 * k - 1) * (6 * k - 5));
        mpz_mul_ui(r.q, r.g, 545140134UL * k + 13591409UL);
        if (k & 1) mpz_neg(r.q, r.q);
        return;
    }
    const uint32_t mid = split_point(a, b);
    Node right;
    PlainNode(a, mid, level + 1, r);
    PlainNode(mid, b, level + 1, right);
    if (level > 3 && b - a >= 16) {
        mpz_t d;
        mpz_init(d);
        mpz_gcd(d, right.p, r.g);
        mpz_divexact(right.p, right.p, d);
        mpz_divexact(r.g, r.g, d);
        mpz_clear(d);
    }
    mpz_mul(r.q, r.q, right.p);
    mpz_addmul(r.q, right.q, r.g);
    mpz_mul(r.p, r.p, right.p);
    mpz_mul(r.g, r.g, right.g);
}

// A block, which forms only the lists a later step reads, strips exactly the
// gcds: the same p, q and g, integer for integer, as the plain tree.
TEST_F(Series, BlockStripsTheGcdOfEachRightPAndLeftG)
{
    for (const uint32_t n : {300u, 3000u}) {
        SCOPED_TRACE(n);
        Node plain;
        PlainNode(0, n, 4, plain);
        Prepare(n, 14);
        ASSERT_EQ(block_series(&blocks, 0, n, 1, 4, 0), 1);
        EXPECT_EQ(mpz_cmp(blocks.sets[0].p[0], plain.p), 0);
        EXPECT_EQ(mpz_cmp(blocks.sets[0].q[0], plain.q), 0);
        EXPECT_EQ(mpz_cmp(blocks.sets[0].g[0], plain.g), 0);
        EXPECT_GT(blocks.sets[0].strip_stamps, 0u);
        EXPECT_GT(run.gcd_nanoseconds.load(), 0);
        Release();
    }
}

// Only leaves read the sieve, so it goes once every block is past its last
// term, and not before: the second block still reads it.
TEST_F(Series, SieveGoesWhenEveryBlockIsPastItsLastTerm)
{
    const uint32_t n = 2000;
    Prepare(n, 14, 2);
    ASSERT_EQ(block_series(&blocks, 0, n / 2, 1, 1, 0), 1);
    EXPECT_NE(sieve.least, nullptr);
    ASSERT_EQ(block_series(&blocks, n / 2, n, 0, 1, 1), 1);
    EXPECT_EQ(sieve.least, nullptr);
    EXPECT_EQ(sieve.size, 0);
}

// The block team's lead task runs once, on the member that evaluates block 0
// and before that block, whatever the team's size; after a stop no member
// runs it, and the next wait does.
struct LeadProbe {
    const block_table* blocks = nullptr;
    std::atomic<int> runs{0};
    int member = -1;
    bool block_zero_untouched = false;
};

void LeadTask(void* argument)
{
    auto* probe = static_cast<LeadProbe*>(argument);
    probe->runs.fetch_add(1);
    probe->member = omp_get_thread_num();
    probe->block_zero_untouched = mpz_sgn(probe->blocks->sets[0].p[0]) == 0;
}

TEST_F(Series, BlockTeamRunsTheLeadTaskFirstOnBlockZerosMember)
{
    const uint32_t n = 2000;
    for (const int threads : {2, 1}) {
        for (const bool stopped : {false, true}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, stopped " << stopped);
            const korvex::test::TeamSizeScope team(threads);
            Prepare(n, 14, 2);
            run.stop_flag.store(stopped ? 1 : 0);
            LeadProbe probe;
            probe.blocks = &blocks;
            mul_side_task lead;
            mul_side_defer(&lead, LeadTask, &probe, 1);
            ASSERT_EQ(block_worker(&blocks, Continue, n, 1, &lead, 0.1), 1);
            if (stopped) {
                EXPECT_EQ(probe.runs.load(), 0);
                mul_side_wait(&lead);
                EXPECT_EQ(probe.runs.load(), 1);
            } else {
                EXPECT_EQ(probe.runs.load(), 1);
                EXPECT_EQ(probe.member, 0);
                EXPECT_TRUE(probe.block_zero_untouched);
                EXPECT_NE(mpz_sgn(blocks.sets[0].p[0]), 0);
                EXPECT_EQ(mul_side_reclaim(&lead), 1);
            }
            Release();
        }
    }
}

// Blocks share the series' bits (about 12 log2 k + 118 for term k) evenly,
// so the early blocks, of smaller terms, take more of them, block 0 less
// the lead task's share when its member runs one; every block has terms, from
// a handful per block (equal counts) to the biggest runs.
TEST(BlockBounds, BlocksCarryEqualBitsAndNoneIsEmpty)
{
    struct Case {
        uint32_t terms;
        int32_t blocks;
        double lead;
    };
    for (const Case c : {Case{9000, 64, 0}, Case{2370000, 16, 0}, Case{2370000, 2, 0}, Case{100, 3, 0},
                         Case{20, 8, 0}, Case{7, 7, 0}, Case{600, 64, 0}, Case{9000, 1024, 0},
                         Case{2370000, 2, 0.07}, Case{296000, 2, 0.105}}) {
        SCOPED_TRACE(testing::Message() << c.terms << " terms, " << c.blocks << " blocks, lead " << c.lead);
        std::vector<double> bits;
        uint32_t start = block_first_term(0, c.blocks, c.terms, c.lead);
        EXPECT_EQ(start, 0u);
        for (int32_t i = 0; i < c.blocks; ++i) {
            const uint32_t end = block_first_term(i + 1, c.blocks, c.terms, c.lead);
            ASSERT_GT(end, start) << "block " << i << " is empty";
            double sum = 0;
            for (uint32_t k = start + 1; k <= end; ++k) sum += 12 * std::log2(static_cast<double>(k)) + 118;
            bits.push_back(sum);
            start = end;
        }
        EXPECT_EQ(start, c.terms);
        double total = 0;
        for (double b : bits) total += b;
        bits[0] += c.lead * total;
        if (c.terms >= 8 * static_cast<uint32_t>(c.blocks)) {
            const auto [least, most] = std::minmax_element(bits.begin(), bits.end());
            // within 3 %, or two terms where blocks have only a few
            const double term_bits = 12 * std::log2(static_cast<double>(c.terms)) + 118;
            EXPECT_LE(*most - *least, 0.03 * *least + 2 * term_bits);
            if (c.lead == 0) {
                EXPECT_GT(block_first_term(1, c.blocks, c.terms),
                          c.terms - block_first_term(c.blocks - 1, c.blocks, c.terms));
            }
        }
    }
}

TEST_F(Series, NoFactorRemovalWhenEveryNodeIsAtLevelThreeOrLess)
{
    mpq_t expected;
    mpz_t plain_p;
    mpq_init(expected);
    mpz_init(plain_p);
    PlainSeries(8, expected, plain_p);  // 8 terms from level 0: leaves at level 3
    Prepare(8, 4);
    ASSERT_EQ(block_series(&blocks, 0, 8, 1, 0, 0), 1);
    EXPECT_EQ(mpz_cmp(blocks.sets[0].p[0], plain_p), 0);
    EXPECT_EQ(blocks.sets[0].strip_stamps, 0u);
    EXPECT_EQ(run.gcd_nanoseconds.load(), 0);
    mpq_clear(expected);
    mpz_clear(plain_p);
}

TEST(Precision, WordsAndReportedBits)
{
    EXPECT_EQ(precision_words(49), 3);  // 10 digits
    EXPECT_EQ(precision_bits_reported(49), 64);
    EXPECT_EQ(precision_words(435424), 13608);  // 131071 digits
    EXPECT_EQ(precision_bits_reported(435424), 435424);
    EXPECT_EQ(precision_words(6966600) + 1, 217709);  // 2M raw file words
}

TEST(Precision, PlanFor435424)
{
    int32_t n;
    uint32_t pattern;
    precision_plan(435424, &n, &pattern);
    EXPECT_EQ(n, 27);
    const std::vector<int32_t> halvings = {217712, 108856, 54428, 27214, 13607, 6804, 3402,
                                           1701,   851,    426,   213,   107,   54};
    std::vector<int32_t> loop;
    while (2 * n < 435424) {
        n = 2 * n - static_cast<int32_t>(pattern % 2);
        pattern /= 2;
        loop.push_back(n);
    }
    EXPECT_EQ(loop.size(), 13u);
    EXPECT_EQ(std::vector<int32_t>(loop.rbegin(), loop.rend()), halvings);
}

}  // namespace
