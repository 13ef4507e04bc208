// Each kernel set's transforms against direct evaluation modulo its prime: the
// forward transform's value at every sampled leaf of the subtree, found where
// the set's position() says, and the cyclic or twisted product of convolve,
// with its outputs in the range the kernel header promises.  The root tables
// are built here from their definition, so a wrong root, level or order in a
// kernel shows as a wrong value.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "ntt.h"

namespace {

using words = std::vector<uint32_t>;

uint32_t mul_mod(uint64_t a, uint64_t b, uint32_t p) { return uint32_t(a % p * (b % p) % p); }

size_t bit_reverse(size_t v, int bits)
{
    size_t r = 0;
    for (int k = 0; k < bits; ++k) r |= ((v >> k) & 1) << (bits - 1 - k);
    return r;
}

// One prime with its root tables for the levels below table_log, built from the
// definition in ntt.h: fwd[2^l + b] = w_(2^(l+1))^bitrev_l(b).
class prime_tables {
public:
    prime_tables(uint32_t p, int table_log) : fwd_(size_t(1) << table_log), fwdq_(size_t(1) << table_log)
    {
        uint32_t inv = p;  // Newton's iteration for p^-1 mod 2^32, from 3 correct bits
        for (int k = 0; k < 5; ++k) inv *= 2 - p * inv;
        uint32_t g = 2;  // a non-residue: its power below has order exactly 2^ntt_top_log
        while (ntt_pow_mod(g, (p - 1) / 2, p) == 1) ++g;
        const uint32_t top = ntt_pow_mod(g, (p - 1) >> ntt_top_log, p);
        for (int l = 0; l < table_log; ++l)
            for (size_t b = 0; b < (size_t(1) << l); ++b) {
                const uint32_t w = ntt_pow_mod(root_of_order_log(top, p, l + 1), bit_reverse(b, l), p);
                fwd_[(size_t(1) << l) + b] = w;
                fwdq_[(size_t(1) << l) + b] = uint32_t((uint64_t(w) << 32) / p);
            }
        q_ = ntt_prime{p, inv, uint32_t((uint64_t(1) << 32) % p), fwd_.data(), fwdq_.data(), table_log, top};
    }

    const ntt_prime &q() const { return q_; }

    // The root z_n of leaf n = 2^level + c: w_(2^level)^bitrev_level(c).
    uint32_t leaf_root(size_t n) const
    {
        const int level = 63 - __builtin_clzll(n);
        const size_t c = n - (size_t(1) << level);
        return ntt_pow_mod(root_of_order_log(q_.top_root, q_.p, level), bit_reverse(c, level), q_.p);
    }

    // x(z) mod p for the polynomial with coefficients x[0], x[1], ...
    uint32_t evaluate(const words &x, uint32_t z) const
    {
        uint64_t v = 0;
        for (size_t j = x.size(); j-- > 0;) v = (v * z + x[j]) % q_.p;
        return uint32_t(v);
    }

private:
    static uint32_t root_of_order_log(uint32_t top, uint32_t p, int log)
    {
        return ntt_pow_mod(top, uint64_t(1) << (ntt_top_log - log), p);
    }

    words fwd_, fwdq_;
    ntt_prime q_{};
};

// The primes of the transform multiplication, and tables for trees of 2^16
// words: a transform at a node whose leaves lie deeper goes through the twist.
const int test_table_log = 16;
const uint32_t test_primes[] = {998244353u, 897581057u, 880803841u};

const std::vector<prime_tables> &all_tables()
{
    static const std::vector<prime_tables> tables = [] {
        std::vector<prime_tables> t;
        for (uint32_t p : test_primes) t.emplace_back(p, test_table_log);
        return t;
    }();
    return tables;
}

// Any 32-bit words: the forward transform accepts them all.  Every eighth word
// is the largest, where a missing reduction would wrap.
words random_words(size_t n, std::mt19937 &rng)
{
    words x(n);
    for (size_t j = 0; j < n; ++j) x[j] = j % 8 == 3 ? ~uint32_t(0) : uint32_t(rng());
    return x;
}

// The leaves checked: all of small subtrees, a spread of 37 (and both ends) of big ones.
std::vector<size_t> sampled_leaves(int logn)
{
    const size_t n = size_t(1) << logn;
    std::vector<size_t> leaves;
    if (logn <= 10) {
        for (size_t i = 0; i < n; ++i) leaves.push_back(i);
        return leaves;
    }
    for (size_t k = 0; k < 37; ++k) leaves.push_back(k * 0x9e3779b1u % n);
    leaves.push_back(n - 1);
    return leaves;
}

struct transform_case {
    int logn;
    size_t node;
};

std::ostream &operator<<(std::ostream &os, const transform_case &c)
{
    return os << "logn=" << c.logn << " node=" << c.node;
}

// Lengths on both sides of the vector groups (64 and 256 words), the cache
// blocks (2^12, 2^14) and the table depth; inner nodes such as the
// three-quarter transform's node 6; twisted nodes whose leaves lie below the
// tables (level + logn > test_table_log), small and big.
const transform_case cases[] = {
    {4, 1},      {5, 1},    {6, 1},    {7, 1},    {8, 1},   {9, 1},      {13, 1},  {16, 1},
    {6, 5},      {8, 3},    {10, 6},   {12, 13},  {14, 7},  {8, 1000},   {10, 1000}, {4, 40000},
    {6, 65537},  {14, 9},   {15, 5},   {17, 1},
};

std::string kernel_name(const testing::TestParamInfo<const ntt_kernels *> &info) { return info.param->name; }

class NttKernel : public testing::TestWithParam<const ntt_kernels *> {
protected:
    void SetUp() override
    {
        if (!ntt_kernels_supported(*GetParam())) GTEST_SKIP() << "CPU lacks " << GetParam()->name;
    }
    const ntt_kernels &k() const { return *GetParam(); }
};

TEST_P(NttKernel, PositionIsAPermutationOfTheBlock)
{
    for (int logn = 4; logn <= 10; ++logn) {
        const size_t n = size_t(1) << logn;
        std::vector<int> hit(n, 0);
        for (size_t i = 0; i < n; ++i) {
            const size_t at = k().position(i, logn);
            ASSERT_LT(at, n) << "logn=" << logn << " i=" << i;
            ++hit[at];
        }
        for (size_t at = 0; at < n; ++at) ASSERT_EQ(hit[at], 1) << "logn=" << logn << " word " << at;
    }
}

TEST_P(NttKernel, ForwardEvaluatesAtTheLeafRoots)
{
    std::mt19937 rng(11);
    for (const auto &tables : all_tables())
        for (const transform_case &c : cases) {
            SCOPED_TRACE(testing::Message() << c << " p=" << tables.q().p);
            const words x = random_words(size_t(1) << c.logn, rng);
            words y = x;
            k().forward(y.data(), c.logn, c.node, tables.q());
            for (size_t i : sampled_leaves(c.logn)) {
                const uint32_t want = tables.evaluate(x, tables.leaf_root((c.node << c.logn) + i));
                ASSERT_EQ(y[k().position(i, c.logn)] % tables.q().p, want) << "leaf " << i;
            }
        }
}

// convolve leaves 2^logn a b / R modulo x^(2^logn) - z_node, in [0, 2p): the
// forward transform (checked above) of its result is that multiple of a's and
// b's at every leaf.
TEST_P(NttKernel, ConvolveMultipliesModuloTheNodesBinomial)
{
    enum class how { two_operands, prepared_b, square };
    std::mt19937 rng(12);
    for (const auto &tables : all_tables())
        for (const transform_case &c : cases)
            for (how h : {how::two_operands, how::prepared_b, how::square}) {
                SCOPED_TRACE(testing::Message() << c << " p=" << tables.q().p << " how=" << int(h));
                const ntt_prime &q = tables.q();
                const size_t n = size_t(1) << c.logn;
                const words a = random_words(n, rng), b = h == how::square ? a : random_words(n, rng);
                words r = a, t = b;
                if (h == how::prepared_b) k().forward(t.data(), c.logn, c.node, q);
                k().convolve(r.data(), h == how::square ? r.data() : t.data(), c.logn, c.node, q,
                             h == how::prepared_b);
                for (size_t j = 0; j < n; ++j) ASSERT_LT(r[j], 2 * q.p) << "word " << j;
                words fa = a, fb = b;
                k().forward(fa.data(), c.logn, c.node, q);
                k().forward(fb.data(), c.logn, c.node, q);
                k().forward(r.data(), c.logn, c.node, q);
                const uint32_t scale = mul_mod(n % q.p, ntt_pow_mod(q.one, q.p - 2, q.p), q.p);
                for (size_t j = 0; j < n; ++j)
                    ASSERT_EQ(r[j] % q.p, mul_mod(mul_mod(fa[j], fb[j], q.p), scale, q.p)) << "word " << j;
            }
}

INSTANTIATE_TEST_SUITE_P(Sets, NttKernel,
                         testing::Values(&ntt_kernels_portable, &ntt_kernels_avx2, &ntt_kernels_avx512), kernel_name);

}  // namespace
