/* Transform kernels written once over a lane type V, included by each
   instruction-set file (ntt_portable.cpp, ntt_avx2.cpp, ntt_avx512.cpp), which
   compiles them with its own target options.  Everything here has internal
   linkage so that the copies never mix at link time.

   V supplies: vec, lanes, position (see ntt_kernels), load, store, set1,
   add, sub (wrapping 32-bit),
   min (unsigned), mont(a, b, p, pinv) = a*b/2^32 mod p in (0, 2p) whenever
   a*b < p * 2^32 (Montgomery: the low halves of a*b and m*p cancel, so the
   difference of the high halves plus p is exact and positive), and
   shoup(y, w, wq, wq_odd, p) = y*w mod p in [0, 2p) for any 32-bit y, with
   wq = floor(w 2^32 / p) (wq_odd: wq shifted for the odd lanes).  Levels whose
   butterfly distance is below V::lanes are left to V::forward_rest and
   V::inverse_rest(x, node, count, q), on count blocks of V::lanes words at
   nodes node, node + 1, ...; one lane has no such levels.

   Ranges (p < 2^30, so 4p < 2^32):
   - forward butterfly (x, y) -> (x + w y, x - w y + 2p): x is first brought
     below 2^32 - 2p by one conditional subtraction of 2p, w y lies in (0, 2p)
     for any 32-bit y, so both outputs are 32-bit words again: forward
     accepts and returns any 32-bit words;
   - inverse butterfly (x, y) -> (x + y, (x - y + 2p) w) with inputs in
     [0, 2p): x + y is reduced to [0, 2p), (x - y + 2p) < 4p times w < p
     gives (0, 2p): inverse keeps [0, 2p). */
#ifndef KORVEX_ENGINE_NTT_KERNEL_IMPL_H
#define KORVEX_ENGINE_NTT_KERNEL_IMPL_H

#include <cstddef>
#include <cstdint>

#include "ntt.h"

namespace {

/* Blocks at most this big (2^14 words, 64 KiB per operand) are transformed
   level by level in the second-level cache; bigger ones recurse depth first,
   so each level of a big transform streams through memory only while its
   blocks exceed the caches. */
const int ntt_leaf_log = 14;
/* Inside a leaf, blocks of this many words (16 KiB) go through their
   remaining levels in the first-level cache. */
const int ntt_l1_log = 12;

/* Position i of groups of 2^(2s) words read as 2^s rows of 2^s words,
   transposed: the two s-bit fields of i's low bits swapped. */
inline size_t ntt_transposed(size_t i, int s)
{
    const size_t mask = (size_t(1) << s) - 1;
    return (i & ~((mask << s) | mask)) | ((i & mask) << s) | ((i >> s) & mask);
}

template <class V>
struct ntt_impl {
    using vec = typename V::vec;

    static inline vec reduce_2p(vec x, vec p2) { return V::min(x, V::sub(x, p2)); }

    static void forward_level(uint32_t *x, size_t half, size_t lo, size_t hi, size_t node, const ntt_prime &q)
    {
        forward_level_from(x, x, half, lo, hi, node, q);
    }

    static void forward_level_from(uint32_t *x, const uint32_t *from, size_t half, size_t lo, size_t hi,
                                   size_t node, const ntt_prime &q)
    {
        const vec p = V::set1(q.p), p2 = V::set1(2 * q.p), w = V::set1(q.fwd[node]), wq = V::set1(q.fwdq[node]);
        uint32_t *y = x + half;
        for (size_t j = lo; j < hi; j += V::lanes) {
            vec a = reduce_2p(V::load(from + j), p2);
            vec t = V::shoup(V::load(from + half + j), w, wq, wq, p);
            V::store(x + j, V::add(a, t));
            V::store(y + j, V::add(V::sub(a, t), p2));
        }
    }

    static void inverse_level(uint32_t *x, size_t half, size_t lo, size_t hi, size_t node, const ntt_prime &q)
    {
        uint32_t ws, wqs;
        ntt_inverse_root(q, node, ws, wqs);
        const vec p = V::set1(q.p), p2 = V::set1(2 * q.p), w = V::set1(ws), wq = V::set1(wqs);
        uint32_t *y = x + half;
        for (size_t j = lo; j < hi; j += V::lanes) {
            vec a = V::load(x + j), b = V::load(y + j);
            V::store(x + j, reduce_2p(V::add(a, b), p2));
            V::store(y + j, V::shoup(V::add(V::sub(a, b), p2), w, wq, wq, p));
        }
    }

    /* The level at `node` (distance 2Q) and its children's (distance Q) in
       one pass, j in [lo, hi) of [0, Q): half the loads and stores of two
       passes, with the same results. */
    static void forward_level2(uint32_t *x, size_t quarter, size_t lo, size_t hi, size_t node, const ntt_prime &q)
    {
        forward_level2_from(x, x, 4, quarter, lo, hi, node, q);
    }

    /* forward_level2 with the words read from `from`, of which only the
       first `rows` quarters hold words (the others read as zeros). */
    static void forward_level2_from(uint32_t *x, const uint32_t *from, int rows, size_t quarter, size_t lo, size_t hi,
                                    size_t node, const ntt_prime &q)
    {
        const vec p = V::set1(q.p), p2 = V::set1(2 * q.p), zero = V::set1(0);
        const vec w = V::set1(q.fwd[node]), wq = V::set1(q.fwdq[node]);
        const vec w0 = V::set1(q.fwd[2 * node]), w0q = V::set1(q.fwdq[2 * node]);
        const vec w1 = V::set1(q.fwd[2 * node + 1]), w1q = V::set1(q.fwdq[2 * node + 1]);
        uint32_t *x1 = x + quarter, *x2 = x + 2 * quarter, *x3 = x + 3 * quarter;
        const auto row = [&](int r, size_t j) { return r < rows ? V::load(from + r * quarter + j) : zero; };
        for (size_t j = lo; j < hi; j += V::lanes) {
            const vec a0 = reduce_2p(row(0, j), p2), a1 = reduce_2p(row(1, j), p2);
            const vec t2 = V::shoup(row(2, j), w, wq, wq, p), t3 = V::shoup(row(3, j), w, wq, wq, p);
            const vec b0 = reduce_2p(V::add(a0, t2), p2), b2 = reduce_2p(V::add(V::sub(a0, t2), p2), p2);
            const vec u1 = V::shoup(V::add(a1, t3), w0, w0q, w0q, p);
            const vec u3 = V::shoup(V::add(V::sub(a1, t3), p2), w1, w1q, w1q, p);
            V::store(x + j, V::add(b0, u1));
            V::store(x1 + j, V::add(V::sub(b0, u1), p2));
            V::store(x2 + j, V::add(b2, u3));
            V::store(x3 + j, V::add(V::sub(b2, u3), p2));
        }
    }

    /* The inverse of forward_level2: the children's level, then node's. */
    static void inverse_level2(uint32_t *x, size_t quarter, size_t lo, size_t hi, size_t node, const ntt_prime &q)
    {
        uint32_t ws, wqs, w0s, w0qs, w1s, w1qs;
        ntt_inverse_root(q, node, ws, wqs);
        ntt_inverse_root(q, 2 * node, w0s, w0qs);
        ntt_inverse_root(q, 2 * node + 1, w1s, w1qs);
        const vec p = V::set1(q.p), p2 = V::set1(2 * q.p);
        const vec w = V::set1(ws), wq = V::set1(wqs), w0 = V::set1(w0s), w0q = V::set1(w0qs);
        const vec w1 = V::set1(w1s), w1q = V::set1(w1qs);
        uint32_t *x1 = x + quarter, *x2 = x + 2 * quarter, *x3 = x + 3 * quarter;
        for (size_t j = lo; j < hi; j += V::lanes) {
            const vec a0 = V::load(x + j), a1 = V::load(x1 + j), a2 = V::load(x2 + j), a3 = V::load(x3 + j);
            const vec b0 = reduce_2p(V::add(a0, a1), p2), b1 = V::shoup(V::add(V::sub(a0, a1), p2), w0, w0q, w0q, p);
            const vec b2 = reduce_2p(V::add(a2, a3), p2), b3 = V::shoup(V::add(V::sub(a2, a3), p2), w1, w1q, w1q, p);
            V::store(x + j, reduce_2p(V::add(b0, b2), p2));
            V::store(x1 + j, reduce_2p(V::add(b1, b3), p2));
            V::store(x2 + j, V::shoup(V::add(V::sub(b0, b2), p2), w, wq, wq, p));
            V::store(x3 + j, V::shoup(V::add(V::sub(b1, b3), p2), w, wq, wq, p));
        }
    }

    static constexpr int lane_log()
    {
        int l = 0;
        while ((size_t(1) << l) < V::lanes) ++l;
        return l;
    }

    /* All levels of a block of 2^logn words at `node`: depth first down to
       blocks that fit the first-level cache, then two levels per pass while
       their distance fills a vector, and the last ones by V::forward_rest. */
    static void forward_block(uint32_t *x, int logn, size_t node, const ntt_prime &q)
    {
        if (logn > ntt_l1_log) {
            const size_t quarter = size_t(1) << (logn - 2);
            forward_level2(x, quarter, 0, quarter, node, q);
            for (size_t k = 0; k < 4; ++k) forward_block(x + k * quarter, logn - 2, 4 * node + k, q);
            return;
        }
        const int vector_levels = logn > lane_log() ? logn - lane_log() : 0;
        int d = 0;
        for (; d + 2 <= vector_levels; d += 2) {
            const size_t quarter = size_t(1) << (logn - 2 - d);
            for (size_t j = 0; j < (size_t(1) << d); ++j)
                forward_level2(x + 4 * quarter * j, quarter, 0, quarter, (node << d) + j, q);
        }
        if (d < vector_levels) {
            const size_t half = size_t(1) << (logn - 1 - d);
            for (size_t j = 0; j < (size_t(1) << d); ++j)
                forward_level(x + 2 * half * j, half, 0, half, (node << d) + j, q);
            ++d;
        }
        if constexpr (V::lanes > 1) V::forward_rest(x, node << d, size_t(1) << d, q);
    }

    static void inverse_block(uint32_t *x, int logn, size_t node, const ntt_prime &q)
    {
        if (logn > ntt_l1_log) {
            const size_t quarter = size_t(1) << (logn - 2);
            for (size_t k = 0; k < 4; ++k) inverse_block(x + k * quarter, logn - 2, 4 * node + k, q);
            inverse_level2(x, quarter, 0, quarter, node, q);
            return;
        }
        const int vector_levels = logn > lane_log() ? logn - lane_log() : 0;
        int d = vector_levels;
        if constexpr (V::lanes > 1) V::inverse_rest(x, node << d, size_t(1) << d, q);
        if (d % 2) {
            --d;
            const size_t half = size_t(1) << (logn - 1 - d);
            for (size_t j = 0; j < (size_t(1) << d); ++j)
                inverse_level(x + 2 * half * j, half, 0, half, (node << d) + j, q);
        }
        for (d -= 2; d >= 0; d -= 2) {
            const size_t quarter = size_t(1) << (logn - 2 - d);
            for (size_t j = 0; j < (size_t(1) << d); ++j)
                inverse_level2(x + 4 * quarter * j, quarter, 0, quarter, (node << d) + j, q);
        }
    }

    /* V::lanes blocks of V::lanes words at nodes n0 .. (n0 a multiple of
       V::lanes), for the levels whose butterflies lie inside one vector:
       transposed, word k of every block lies in c[k], lane i from block i,
       so each level is a butterfly between whole vectors with a root per
       lane.  The forward transform leaves the words transposed and
       inverse_group expects them so; the pointwise product does not mind
       their order.  V supplies transpose, split (the even and the odd words
       of two vectors), reverse and odd_half (the odd lanes' quotients). */
    static void forward_group(uint32_t *x, size_t n0, const ntt_prime &q)
    {
        vec c[V::lanes];
        for (size_t r = 0; r < V::lanes; ++r) c[r] = V::load(x + V::lanes * r);
        V::transpose(c);
        group_forward<0>(c, n0, q);
        for (size_t r = 0; r < V::lanes; ++r) V::store(x + V::lanes * r, c[r]);
    }

    static void inverse_group(uint32_t *x, size_t n0, const ntt_prime &q)
    {
        vec c[V::lanes];
        for (size_t r = 0; r < V::lanes; ++r) c[r] = V::load(x + V::lanes * r);
        group_inverse<0>(c, n0, q);
        V::transpose(c);
        for (size_t r = 0; r < V::lanes; ++r) V::store(x + V::lanes * r, c[r]);
    }

    /* Level E of a group (distance lanes/2 >> E) and the ones below it:
       sub-block s of every block pairs c[2hs + k] with c[2hs + k + h]. */
    template <int E>
    static void group_forward(vec *c, size_t n0, const ntt_prime &q)
    {
        if constexpr (E < lane_log()) {
            const vec p = V::set1(q.p), p2 = V::set1(2 * q.p);
            const int h = int(V::lanes / 2) >> E;
            vec w[1 << E], wq[1 << E];
            group_roots<E>(q, n0, w, wq, false);
            for (int s = 0; s < (1 << E); ++s) {
                const vec wq_odd = V::odd_half(wq[s]);
                for (int k = 0; k < h; ++k) {
                    vec &x = c[2 * h * s + k], &y = c[2 * h * s + k + h];
                    const vec a = reduce_2p(x, p2), t = V::shoup(y, w[s], wq[s], wq_odd, p);
                    x = V::add(a, t);
                    y = V::add(V::sub(a, t), p2);
                }
            }
            group_forward<E + 1>(c, n0, q);
        }
    }

    template <int E>
    static void group_inverse(vec *c, size_t n0, const ntt_prime &q)
    {
        if constexpr (E < lane_log()) {
            group_inverse<E + 1>(c, n0, q);
            const vec p = V::set1(q.p), p2 = V::set1(2 * q.p);
            const int h = int(V::lanes / 2) >> E;
            vec w[1 << E], wq[1 << E];
            group_roots<E>(q, n0, w, wq, true);
            for (int s = 0; s < (1 << E); ++s) {
                const vec wq_odd = V::odd_half(wq[s]);
                for (int k = 0; k < h; ++k) {
                    vec &x = c[2 * h * s + k], &y = c[2 * h * s + k + h];
                    const vec d = V::add(V::sub(x, y), p2);
                    x = reduce_2p(V::add(x, y), p2);
                    y = V::shoup(d, w[s], wq[s], wq_odd, p);
                }
            }
        }
    }

    /* w[s] lane i = the (inverse) root of node 2^E (n0 + i) + s, s < 2^E:
       the run of lanes * 2^E nodes from 2^E n0, dealt out by stride.  Past a
       level's first node an inverse run is its mirror read backwards (see
       ntt_inverse_root); the first group of a level is built root by root. */
    template <int E>
    static void group_roots(const ntt_prime &q, size_t n0, vec *w, vec *wq, bool inverse)
    {
        const size_t first = n0 << E;
        const size_t b = inverse ? first - (size_t(1) << (63 - __builtin_clzll(first))) : 0;
        vec r[1 << E], rq[1 << E];
        if (!inverse) {
            for (int k = 0; k < (1 << E); ++k) {
                r[k] = V::load(q.fwd + first + V::lanes * k);
                rq[k] = V::load(q.fwdq + first + V::lanes * k);
            }
        } else if (b == 0) {
            alignas(64) uint32_t ws[V::lanes << E], wqs[V::lanes << E];
            for (size_t j = 0; j < (V::lanes << E); ++j) ntt_inverse_root(q, first + j, ws[j], wqs[j]);
            for (int k = 0; k < (1 << E); ++k) {
                r[k] = V::load(ws + V::lanes * k);
                rq[k] = V::load(wqs + V::lanes * k);
            }
        } else {
            const size_t m = ntt_mirror_node(first, b);
            const vec p = V::set1(q.p), ones = V::set1(~0u);
            for (int k = 0; k < (1 << E); ++k) {
                const size_t at = m - V::lanes * size_t(k) - (V::lanes - 1);
                r[k] = V::sub(p, V::reverse(V::load(q.fwd + at)));
                rq[k] = V::sub(ones, V::reverse(V::load(q.fwdq + at)));
            }
        }
        deal<E>(r, w);
        deal<E>(rq, wq);
    }

    /* out[s] lane i = word 2^E i + s of the run in[0 .. 2^E). */
    template <int E>
    static void deal(const vec *in, vec *out)
    {
        if constexpr (E == 0) {
            out[0] = in[0];
        } else {
            vec ev[1 << (E - 1)], od[1 << (E - 1)], de[1 << (E - 1)], dd[1 << (E - 1)];
            for (int k = 0; k < (1 << (E - 1)); ++k) V::split(in[2 * k], in[2 * k + 1], ev[k], od[k]);
            deal<E - 1>(ev, de);
            deal<E - 1>(od, dd);
            for (int s = 0; s < (1 << (E - 1)); ++s) {
                out[2 * s] = de[s];
                out[2 * s + 1] = dd[s];
            }
        }
    }

    /* a := inverse(forward(a) * forward(b) / R), all of {a, 2^logn} and
       {b, 2^logn} at `node`; b == a squares; b_ready: b holds forward(b)
       already (and is only read).  Depth first: each block that fits the
       cache goes through both forward transforms, the pointwise product and
       the inverse while it stays there, and reads each root once for both
       operands. */
    static void convolve(uint32_t *a, uint32_t *b, int logn, size_t node, const ntt_prime &q, int b_ready)
    {
        const bool forward_b = b != a && !b_ready;
        if (logn <= ntt_leaf_log) {
            if (node_level(node) + logn > q.table_log) {
                convolve_twisted(a, b, logn, node, q, forward_b);
                return;
            }
            forward_block(a, logn, node, q);
            if (forward_b) forward_block(b, logn, node, q);
            pointwise(a, b, 0, size_t(1) << logn, q);
            inverse_block(a, logn, node, q);
            return;
        }
        if (logn >= ntt_leaf_log + 2) {
            const size_t quarter = size_t(1) << (logn - 2);
            forward_level2(a, quarter, 0, quarter, node, q);
            if (forward_b) forward_level2(b, quarter, 0, quarter, node, q);
            for (size_t k = 0; k < 4; ++k)
                convolve(a + k * quarter, b + k * quarter, logn - 2, 4 * node + k, q, b_ready);
            inverse_level2(a, quarter, 0, quarter, node, q);
            return;
        }
        const size_t half = size_t(1) << (logn - 1);
        forward_level(a, half, 0, half, node, q);
        if (forward_b) forward_level(b, half, 0, half, node, q);
        convolve(a, b, logn - 1, 2 * node, q, b_ready);
        convolve(a + half, b + half, logn - 1, 2 * node + 1, q, b_ready);
        inverse_level(a, half, 0, half, node, q);
    }

    /* x := forward(x) at `node`, all of {x, 2^logn}, in the order convolve
       reads a ready operand. */
    static void forward(uint32_t *x, int logn, size_t node, const ntt_prime &q)
    {
        if (logn <= ntt_leaf_log) {
            if (node_level(node) + logn > q.table_log) twisted_leaf(x, logn, node, q, false);
            else forward_block(x, logn, node, q);
            return;
        }
        if (logn >= ntt_leaf_log + 2) {
            const size_t quarter = size_t(1) << (logn - 2);
            forward_level2(x, quarter, 0, quarter, node, q);
            for (size_t k = 0; k < 4; ++k) forward(x + k * quarter, logn - 2, 4 * node + k, q);
            return;
        }
        const size_t half = size_t(1) << (logn - 1);
        forward_level(x, half, 0, half, node, q);
        forward(x, logn - 1, 2 * node, q);
        forward(x + half, logn - 1, 2 * node + 1, q);
    }

    /* x := inverse(x) at `node`: undoes forward, times 2^logn; inputs in
       [0, 2p), outputs in [0, 2p). */
    static void inverse(uint32_t *x, int logn, size_t node, const ntt_prime &q)
    {
        if (logn <= ntt_leaf_log) {
            if (node_level(node) + logn > q.table_log) twisted_leaf(x, logn, node, q, true);
            else inverse_block(x, logn, node, q);
            return;
        }
        if (logn >= ntt_leaf_log + 2) {
            const size_t quarter = size_t(1) << (logn - 2);
            for (size_t k = 0; k < 4; ++k) inverse(x + k * quarter, logn - 2, 4 * node + k, q);
            inverse_level2(x, quarter, 0, quarter, node, q);
            return;
        }
        const size_t half = size_t(1) << (logn - 1);
        inverse(x, logn - 1, 2 * node, q);
        inverse(x + half, logn - 1, 2 * node + 1, q);
        inverse_level(x, half, 0, half, node, q);
    }

    /* A leaf block below the root tables on its own (see convolve_twisted):
       forward, twisted by z then transformed at node 1, or inverse,
       transformed back then twisted by z^-1. */
    static void twisted_leaf(uint32_t *x, int logn, size_t node, const ntt_prime &q, bool inverse)
    {
        const int h = twist_split(logn);
        alignas(64) uint32_t lo[size_t(1) << ((ntt_leaf_log + 1) / 2)];
        alignas(64) uint32_t hi[size_t(1) << ((ntt_leaf_log + 1) / 2)];
        twist_powers(twist_root(logn, node, q, inverse), logn, h, lo, hi, q);
        if (inverse) {
            inverse_block(x, logn, 1, q);
            twist(x, logn, h, lo, hi, q);
        } else {
            forward_twisted(x, logn, h, lo, hi, q);
        }
    }

    static int node_level(size_t node) { return 63 - __builtin_clzll(node); }

    /* z with z^(2^logn) the modulus constant of `node` (fwd[node]^2), or its
       inverse: top_root^(e s) and top_root^(2^top_log - e s). */
    static uint32_t twist_root(int logn, size_t node, const ntt_prime &q, bool inverse)
    {
        const int level = node_level(node);
        const size_t b_index = node - (size_t(1) << level);
        uint64_t e = 0;
        for (int k = 0; k < level; ++k) e |= uint64_t((b_index >> k) & 1) << (level - 1 - k);
        const uint64_t exponent = e << (ntt_top_log - level - logn);
        return ntt_pow_mod(q.top_root, inverse ? (uint64_t(1) << ntt_top_log) - exponent : exponent, q.p);
    }

    /* The twist's powers come as z^jl and z^(jh 2^h), jl < 2^h: h about half
       of logn, but at least one vector, which twist reads whole (with 16
       lanes, 2^6 words split as 4 + 2, not 3 + 3).  logn >= lane_log(). */
    static int twist_split(int logn) { return (logn + 1) / 2 > lane_log() ? (logn + 1) / 2 : lane_log(); }

    /* A leaf block whose nodes lie below the root tables.  Its modulus is
       X^n - z^n (n = 2^logn); substituting X = z Y turns it into z^n (Y^n - 1),
       so coefficient j times z^j gives a cyclic block that node 1's tables
       transform, and the inverse's coefficient j times z^-j is the block's
       own result.  Costs two products per word and operand, in the cache. */
    static void convolve_twisted(uint32_t *a, uint32_t *b, int logn, size_t node, const ntt_prime &q, bool forward_b)
    {
        const int h = twist_split(logn);
        alignas(64) uint32_t lo[2][size_t(1) << ((ntt_leaf_log + 1) / 2)];
        alignas(64) uint32_t hi[2][size_t(1) << ((ntt_leaf_log + 1) / 2)];
        twist_powers(twist_root(logn, node, q, false), logn, h, lo[0], hi[0], q);
        twist_powers(twist_root(logn, node, q, true), logn, h, lo[1], hi[1], q);
        forward_twisted(a, logn, h, lo[0], hi[0], q);
        if (forward_b) forward_twisted(b, logn, h, lo[0], hi[0], q);
        pointwise(a, b, 0, size_t(1) << logn, q);
        inverse_block(a, logn, 1, q);
        twist(a, logn, h, lo[1], hi[1], q);
    }

    /* A leaf block's forward transform through the twist by z (powers in lo, hi). */
    static void forward_twisted(uint32_t *x, int logn, int h, const uint32_t *lo, const uint32_t *hi,
                                const ntt_prime &q)
    {
        twist(x, logn, h, lo, hi, q);
        forward_block(x, logn, 1, q);
    }

    /* a b / R mod p in [0, p) for a, b < p. */
    static uint32_t mont_one(uint32_t a, uint32_t b, const ntt_prime &q)
    {
        const uint64_t t = uint64_t(a) * b;
        const uint32_t m = uint32_t(t) * q.pinv;
        const uint32_t r = uint32_t(t >> 32) - uint32_t((uint64_t(m) * q.p) >> 32) + q.p;
        return r >= q.p ? r - q.p : r;
    }

    /* lo[j] = z^j R, hi[j] = z^(j 2^h) R mod p, in [0, p): Montgomery forms
       of z's powers, each from the last by one Montgomery product. */
    static void twist_powers(uint32_t z, int logn, int h, uint32_t *lo, uint32_t *hi, const ntt_prime &q)
    {
        const uint32_t zr = uint32_t((uint64_t(z) << 32) % q.p);
        lo[0] = q.one;
        for (size_t j = 1; j < (size_t(1) << h); ++j) lo[j] = mont_one(lo[j - 1], zr, q);
        const uint32_t step = mont_one(lo[(size_t(1) << h) - 1], zr, q);
        hi[0] = q.one;
        for (size_t j = 1; j < (size_t(1) << (logn - h)); ++j) hi[j] = mont_one(hi[j - 1], step, q);
    }

    /* x[j] := x[j] z^j in (0, 2p) for any 32-bit x[j], j = jh 2^h + jl, by
       Montgomery products with lo[jl] and hi[jh] (both below p, so each
       product stays below p 2^32). */
    static void twist(uint32_t *x, int logn, int h, const uint32_t *lo, const uint32_t *hi, const ntt_prime &q)
    {
        const vec p = V::set1(q.p), pinv = V::set1(q.pinv);
        const size_t nl = size_t(1) << h;
        for (size_t jh = 0; jh < (size_t(1) << (logn - h)); ++jh) {
            const vec t = V::set1(hi[jh]);
            uint32_t *y = x + jh * nl;
            for (size_t jl = 0; jl < nl; jl += V::lanes)
                V::store(y + jl, V::mont(V::mont(V::load(y + jl), V::load(lo + jl), p, pinv), t, p, pinv));
        }
    }

    static void pointwise(uint32_t *a, const uint32_t *b, size_t lo, size_t hi, const ntt_prime &q)
    {
        const vec p = V::set1(q.p), p2 = V::set1(2 * q.p), pinv = V::set1(q.pinv);
        for (size_t j = lo; j < hi; j += V::lanes) {
            vec x = reduce_2p(reduce_2p(V::load(a + j), p2), p2);
            vec y = a == b ? x : reduce_2p(reduce_2p(V::load(b + j), p2), p2);
            V::store(a + j, V::mont(x, y, p, pinv));
        }
    }

    /* acc := a b / R, or acc + a b / R when !first, in [0, 2p), for any
       32-bit words of a and b and acc in [0, 2p). */
    static void pointwise_add(uint32_t *acc, const uint32_t *a, const uint32_t *b, size_t lo, size_t hi,
                              const ntt_prime &q, int first)
    {
        const vec p = V::set1(q.p), p2 = V::set1(2 * q.p), pinv = V::set1(q.pinv);
        for (size_t j = lo; j < hi; j += V::lanes) {
            const vec x = reduce_2p(reduce_2p(V::load(a + j), p2), p2);
            const vec y = a == b ? x : reduce_2p(reduce_2p(V::load(b + j), p2), p2);
            const vec t = V::mont(x, y, p, pinv);
            V::store(acc + j, first ? t : reduce_2p(V::add(V::load(acc + j), t), p2));
        }
    }

    /* x[j] := x[j] * k / R mod p in [0, p), x[j] < 2^32. */
    static void scale(uint32_t *x, size_t lo, size_t hi, uint32_t k, const ntt_prime &q)
    {
        const vec p = V::set1(q.p), pinv = V::set1(q.pinv), kv = V::set1(k);
        for (size_t j = lo; j < hi; j += V::lanes) {
            vec t = V::mont(V::load(x + j), kv, p, pinv);
            V::store(x + j, V::min(t, V::sub(t, p)));
        }
    }

    /* {x, 3m} holds a polynomial a = a0 + a1 X^m + a2 X^2m.  Replaces it by
       a mod (X^2m - 1) = (a0 + a2, a1) followed by a mod (X^m - i) =
       a0 - a2 + i a1, where im = i R mod p; j in [lo, hi) of [0, m). */
    static void fold(uint32_t *x, size_t m, size_t lo, size_t hi, uint32_t im, const ntt_prime &q)
    {
        const vec p = V::set1(q.p), p2 = V::set1(2 * q.p), pinv = V::set1(q.pinv);
        const vec one = V::set1(q.one), iv = V::set1(im);
        for (size_t j = lo; j < hi; j += V::lanes) {
            vec a0 = V::mont(V::load(x + j), one, p, pinv);
            vec a2 = V::mont(V::load(x + 2 * m + j), one, p, pinv);
            vec ia1 = V::mont(V::load(x + m + j), iv, p, pinv);
            V::store(x + j, V::add(a0, a2));
            V::store(x + 2 * m + j, V::add(reduce_2p(V::add(V::sub(a0, a2), p2), p2), ia1));
        }
    }

    /* fold, node 1's level and the next (nodes 2, 3 and 6) in one pass, j in
       [lo, hi) of [0, m/2), read from `from`, whose sixths (of m/2 words)
       past the first `rows` read as zeros: the same operations as fold and
       the three level passes, in one pass over memory. */
    static void fold_level2(uint32_t *x, const uint32_t *from, int rows, size_t m, size_t lo, size_t hi, uint32_t im,
                            const ntt_prime &q)
    {
        const size_t h = m / 2;
        const vec p = V::set1(q.p), p2 = V::set1(2 * q.p), pinv = V::set1(q.pinv), zero = V::set1(0);
        const vec one = V::set1(q.one), iv = V::set1(im);
        const vec w1 = V::set1(q.fwd[1]), w1q = V::set1(q.fwdq[1]);
        const size_t nodes[3] = {2, 3, 6};
        vec w[3], wq[3];
        for (int c = 0; c < 3; ++c) {
            w[c] = V::set1(q.fwd[nodes[c]]);
            wq[c] = V::set1(q.fwdq[nodes[c]]);
        }
        const auto row = [&](int r, size_t j) { return r < rows ? V::load(from + r * h + j) : zero; };
        for (size_t j = lo; j < hi; j += V::lanes) {
            vec piece[3][2];  /* [piece][j, j + h] after node 1's level */
            for (int t = 0; t < 2; ++t) {
                const vec c0 = V::mont(row(t, j), one, p, pinv), c2 = V::mont(row(4 + t, j), one, p, pinv);
                const vec a1 = row(2 + t, j);
                piece[2][t] = V::add(reduce_2p(V::add(V::sub(c0, c2), p2), p2), V::mont(a1, iv, p, pinv));
                const vec a = reduce_2p(V::add(c0, c2), p2), s = V::shoup(a1, w1, w1q, w1q, p);
                piece[0][t] = V::add(a, s);
                piece[1][t] = V::add(V::sub(a, s), p2);
            }
            for (int c = 0; c < 3; ++c) {
                const vec a = reduce_2p(piece[c][0], p2), s = V::shoup(piece[c][1], w[c], wq[c], wq[c], p);
                V::store(x + c * m + j, V::add(a, s));
                V::store(x + c * m + h + j, V::add(V::sub(a, s), p2));
            }
        }
    }

    /* Inverse of fold after the inverse transforms, with the final scaling:
       {x, 2m} = u (2m times c mod (X^2m - 1)), {x + 2m, m} = v (m times
       c mod (X^m - i)), all divided by R.  Writes c0, c1, c2 in [0, p) with
       4m c0 = u0 + 2v - i u1, 4m c1 = 2 u1, 4m c2 = u0 - 2v + i u1.
       k = {K, 2K, iK} with K = (4m)^-1 R^2 mod p. */
    static void unfold(uint32_t *x, size_t m, size_t lo, size_t hi, const uint32_t *k, const ntt_prime &q)
    {
        const vec p = V::set1(q.p), p2 = V::set1(2 * q.p), pinv = V::set1(q.pinv);
        const vec k1 = V::set1(k[0]), k2 = V::set1(k[1]), ki = V::set1(k[2]);
        for (size_t j = lo; j < hi; j += V::lanes) {
            vec u0 = V::load(x + j), u1 = V::load(x + m + j), v = V::load(x + 2 * m + j);
            vec a = V::mont(u0, k1, p, pinv), b = V::mont(v, k2, p, pinv);
            vec h = V::mont(u1, ki, p, pinv), c1 = V::mont(u1, k2, p, pinv);
            vec s = reduce_2p(V::add(a, b), p2);         /* [0, 2p) */
            vec t = reduce_2p(V::add(V::sub(a, b), p2), p2);
            vec c0 = reduce_2p(V::add(V::sub(s, h), p2), p2);
            vec c2 = reduce_2p(V::add(t, h), p2);
            V::store(x + j, V::min(c0, V::sub(c0, p)));
            V::store(x + m + j, V::min(c1, V::sub(c1, p)));
            V::store(x + 2 * m + j, V::min(c2, V::sub(c2, p)));
        }
    }

    /* {x, (2^s + 1) h} holds a polynomial a = sum a_k X^(kh), k <= 2^s, as
       any 32-bit words.  Replaces chunk 0 by a_0 + a_(2^s), which leaves
       a mod (X^(2^s h) - 1) in the first 2^s chunks, and the last chunk by
       a mod (X^h - z) = sum a_k z^k, z a primitive 2^(s+1)-th root of unity
       (so z^(2^s) = -1); zr[k] = z^k R mod p for 0 < k < 2^s.  Columns j in
       [lo, hi) of [0, h): each column is closed under the fold. */
    static void fold_wide(uint32_t *x, size_t h, int s, size_t lo, size_t hi, const uint32_t *zr, const ntt_prime &q)
    {
        const vec p = V::set1(q.p), p2 = V::set1(2 * q.p), pinv = V::set1(q.pinv);
        const size_t top = size_t(1) << s;
        uint32_t *last = x + top * h;
        for (size_t j = lo; j < hi; j += V::lanes) {
            /* any 32-bit word is below 6p: two subtractions bring it below 2p */
            const vec a0 = reduce_2p(reduce_2p(V::load(x + j), p2), p2);
            const vec at = reduce_2p(reduce_2p(V::load(last + j), p2), p2);
            vec acc = reduce_2p(V::add(V::sub(a0, at), p2), p2);
            for (size_t k = 1; k < top; ++k)
                acc = reduce_2p(V::add(acc, V::mont(V::load(x + k * h + j), V::set1(zr[k]), p, pinv)), p2);
            V::store(x + j, V::add(a0, at));
            V::store(last + j, acc);
        }
    }

    /* Inverse of fold_wide after the inverse transforms, with the final
       scaling: the first 2^s chunks hold U = (N/2) (c mod (X^(N/2) - 1)),
       N = 2^(s+1) h, the last V = h (c mod (X^h - z)), all divided by R.
       With c of degree below (2^s + 1) h, N c_top = sum U_k z^k - 2^s V,
       N c_0 = 2 U_0 - N c_top and N c_k = 2 U_k otherwise.  k holds K z^k
       for k < 2^s, then 2K and 2^s K, K = N^-1 R^2 mod p; writes [0, p). */
    static void unfold_wide(uint32_t *x, size_t h, int s, size_t lo, size_t hi, const uint32_t *k,
                            const ntt_prime &q)
    {
        const vec p = V::set1(q.p), p2 = V::set1(2 * q.p), pinv = V::set1(q.pinv);
        const size_t top = size_t(1) << s;
        const vec k2 = V::set1(k[top]), kv = V::set1(k[top + 1]);
        uint32_t *last = x + top * h;
        for (size_t j = lo; j < hi; j += V::lanes) {
            vec sum = V::sub(p2, V::mont(V::load(last + j), kv, p, pinv));  /* (0, 2p) */
            for (size_t c = 0; c < top; ++c)
                sum = reduce_2p(V::add(sum, V::mont(V::load(x + c * h + j), V::set1(k[c]), p, pinv)), p2);
            const vec u0 = V::mont(V::load(x + j), k2, p, pinv);
            const vec c0 = reduce_2p(V::add(V::sub(u0, sum), p2), p2);
            V::store(x + j, V::min(c0, V::sub(c0, p)));
            for (size_t c = 1; c < top; ++c) {
                const vec u = V::mont(V::load(x + c * h + j), k2, p, pinv);
                V::store(x + c * h + j, V::min(u, V::sub(u, p)));
            }
            V::store(last + j, V::min(sum, V::sub(sum, p)));
        }
    }

    /* p0 < 2 p2 < 2 p1, so one conditional subtraction reduces r0 (and v1)
       modulo the smaller primes. */
    static void garner(const uint32_t *r0, uint32_t *r1, uint32_t *r2, size_t lo, size_t hi, const uint32_t *c)
    {
        const vec p1 = V::set1(c[0]), p2 = V::set1(c[1]);
        const vec c01 = V::set1(c[2]), c01q = V::set1(c[3]), c02 = V::set1(c[4]), c02q = V::set1(c[5]);
        const vec c12 = V::set1(c[6]), c12q = V::set1(c[7]);
        for (size_t j = lo; j < hi; j += V::lanes) {
            const vec a = V::load(r0 + j);
            vec v1 = V::shoup(V::sub(V::add(V::load(r1 + j), p1), V::min(a, V::sub(a, p1))), c01, c01q, c01q, p1);
            v1 = V::min(v1, V::sub(v1, p1));
            vec t = V::shoup(V::sub(V::add(V::load(r2 + j), p2), V::min(a, V::sub(a, p2))), c02, c02q, c02q, p2);
            t = V::min(t, V::sub(t, p2));
            vec v2 = V::shoup(V::sub(V::add(t, p2), V::min(v1, V::sub(v1, p2))), c12, c12q, c12q, p2);
            V::store(r1 + j, v1);
            V::store(r2 + j, V::min(v2, V::sub(v2, p2)));
        }
    }

    static constexpr ntt_kernels table(const char *name)
    {
        return ntt_kernels{name,          convolve,       forward,       inverse, forward_level_from, forward_level2_from,
                           inverse_level, inverse_level2, pointwise_add, scale,   fold,               fold_level2,
                           unfold,        fold_wide,      unfold_wide,   garner,  V::position};
    }
};

}  // namespace

#endif
