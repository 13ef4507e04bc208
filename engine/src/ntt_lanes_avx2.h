/* Eight 32-bit lanes in an AVX2 register, for ntt_kernel_impl.h.  Included
   only by files compiled for AVX2 (ntt_avx2.cpp, ntt_avx512.cpp). */
#ifndef KORVEX_ENGINE_NTT_LANES_AVX2_H
#define KORVEX_ENGINE_NTT_LANES_AVX2_H

#include <immintrin.h>

#include "ntt_kernel_impl.h"

namespace {

struct lanes_8 {
    using vec = __m256i;
    static const size_t lanes = 8;
    static vec load(const uint32_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
    static void store(uint32_t *p, vec v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }
    static vec set1(uint32_t v) { return _mm256_set1_epi32(int(v)); }
    static vec add(vec a, vec b) { return _mm256_add_epi32(a, b); }
    static vec sub(vec a, vec b) { return _mm256_sub_epi32(a, b); }
    static vec min(vec a, vec b) { return _mm256_min_epu32(a, b); }

    /* Even lanes multiply in place, odd lanes after a 32-bit shift; the high
       halves are gathered back by one blend each. */
    static vec mont(vec a, vec b, vec p, vec pinv)
    {
        const vec e = _mm256_mul_epu32(a, b);
        const vec o = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
        const vec pe = _mm256_mul_epu32(_mm256_mul_epu32(e, pinv), p);
        const vec po = _mm256_mul_epu32(_mm256_mul_epu32(o, pinv), p);
        const vec hab = _mm256_blend_epi32(_mm256_srli_epi64(e, 32), o, 0xAA);
        const vec hmp = _mm256_blend_epi32(_mm256_srli_epi64(pe, 32), po, 0xAA);
        return _mm256_add_epi32(_mm256_sub_epi32(hab, hmp), p);
    }

    /* Shoup: q = high half of y * wq, then y w - q p in 32-bit lanes. */
    static vec shoup(vec y, vec w, vec wq, vec wq_odd, vec p)
    {
        const vec qe = _mm256_mul_epu32(y, wq), qo = _mm256_mul_epu32(_mm256_srli_epi64(y, 32), wq_odd);
        const vec q = _mm256_blend_epi32(_mm256_srli_epi64(qe, 32), qo, 0xAA);
        return _mm256_sub_epi32(_mm256_mullo_epi32(y, w), _mm256_mullo_epi32(q, p));
    }

    /* Twiddle vectors for the three levels inside one vector: the lanes that
       hold x get 1, those that hold y get their block's twiddle (or its
       quotient, with one = floor(2^32 / p)): t holds the 1, 2 or 4 twiddles. */
    static vec spread_4(uint32_t t, vec one) { return _mm256_blend_epi32(one, _mm256_set1_epi32(int(t)), 0xF0); }
    static vec spread_2(__m128i t, vec one)
    {
        const vec s = _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(t), _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
        return _mm256_blend_epi32(one, s, 0xCC);
    }
    static vec spread_1(__m128i t, vec one)
    {
        const vec s = _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(t), _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
        return _mm256_blend_epi32(one, s, 0xAA);
    }
    static __m128i load_2(const uint32_t *w) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(w)); }
    static __m128i load_4(const uint32_t *w) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(w)); }

    static vec times(vec y, vec w, vec wq, vec p) { return shoup(y, w, wq, _mm256_srli_epi64(wq, 32), p); }

    /* The inverse roots of `count` consecutive nodes (2 or 4) from node n on,
       with their quotients: mirrored runs of the forward table read
       backwards (see ntt_inverse_root), or one by one at the level's start. */
    static void inverse_roots(const ntt_prime &q, size_t n, int count, __m128i &w, __m128i &wq)
    {
        const size_t b = n - (size_t(1) << (63 - __builtin_clzll(n)));
        if (b == 0) {
            alignas(16) uint32_t ws[4] = {0, 0, 0, 0}, wqs[4] = {0, 0, 0, 0};
            for (int j = 0; j < count; ++j) ntt_inverse_root(q, n + size_t(j), ws[j], wqs[j]);
            w = _mm_load_si128(reinterpret_cast<const __m128i *>(ws));
            wq = _mm_load_si128(reinterpret_cast<const __m128i *>(wqs));
            return;
        }
        const size_t m = ntt_mirror_node(n, b) - size_t(count - 1);
        const __m128i p = _mm_set1_epi32(int(q.p)), ones = _mm_set1_epi32(-1);
        const __m128i f = count == 4 ? _mm_shuffle_epi32(load_4(q.fwd + m), 0x1B) : _mm_shuffle_epi32(load_2(q.fwd + m), 0xE1);
        const __m128i fq = count == 4 ? _mm_shuffle_epi32(load_4(q.fwdq + m), 0x1B) : _mm_shuffle_epi32(load_2(q.fwdq + m), 0xE1);
        w = _mm_sub_epi32(p, f);
        wq = _mm_xor_si128(fq, ones);
    }

    /* Forward levels with distances 4, 2 and 1 on `count` blocks of 8 words
       at nodes node, node + 1, ...: (x, y) -> (x + w y, x - w y + 2p), with
       x itself multiplied by 1 to bring it into [0, 2p). */
    static void forward_rest(uint32_t *x, int logm, size_t node, size_t count, const ntt_prime &q)
    {
        (void)logm;  /* always 3 */
        if (count % 8 == 0) {
            for (size_t g = 0; g < count; g += 8) forward_group(x + 8 * g, node + g, q);
            return;
        }
        const vec p = set1(q.p), p2 = set1(2 * q.p), one = set1(1), oneq = set1(uint32_t((uint64_t(1) << 32) / q.p));
        for (size_t k = 0; k < count; ++k) {
            const size_t n = node + k;
            vec v = load(x + 8 * k);
            vec t = times(v, spread_4(q.fwd[n], one), spread_4(q.fwdq[n], oneq), p);
            vec s = _mm256_permute2x128_si256(t, t, 1);
            v = _mm256_blend_epi32(add(t, s), add(sub(s, t), p2), 0xF0);
            t = times(v, spread_2(load_2(q.fwd + 2 * n), one), spread_2(load_2(q.fwdq + 2 * n), oneq), p);
            s = _mm256_shuffle_epi32(t, 0x4E);
            v = _mm256_blend_epi32(add(t, s), add(sub(s, t), p2), 0xCC);
            t = times(v, spread_1(load_4(q.fwd + 4 * n), one), spread_1(load_4(q.fwdq + 4 * n), oneq), p);
            s = _mm256_shuffle_epi32(t, 0xB1);
            store(x + 8 * k, _mm256_blend_epi32(add(t, s), add(sub(s, t), p2), 0xAA));
        }
    }

    /* Inverse levels with distances 1, 2 and 4: (x, y) -> (x + y,
       (x - y + 2p) w), the x lanes reduced by a product with 1. */
    static void inverse_rest(uint32_t *x, int logm, size_t node, size_t count, const ntt_prime &q)
    {
        (void)logm;
        if (count % 8 == 0) {
            for (size_t g = 0; g < count; g += 8) inverse_group(x + 8 * g, node + g, q);
            return;
        }
        const vec p = set1(q.p), p2 = set1(2 * q.p), one = set1(1), oneq = set1(uint32_t((uint64_t(1) << 32) / q.p));
        for (size_t k = 0; k < count; ++k) {
            const size_t n = node + k;
            __m128i w1, wq1, w2, wq2;
            uint32_t w4, wq4;
            inverse_roots(q, 4 * n, 4, w1, wq1);
            inverse_roots(q, 2 * n, 2, w2, wq2);
            ntt_inverse_root(q, n, w4, wq4);
            vec v = load(x + 8 * k);
            vec s = _mm256_shuffle_epi32(v, 0xB1);
            v = times(_mm256_blend_epi32(add(v, s), add(sub(s, v), p2), 0xAA), spread_1(w1, one), spread_1(wq1, oneq), p);
            s = _mm256_shuffle_epi32(v, 0x4E);
            v = times(_mm256_blend_epi32(add(v, s), add(sub(s, v), p2), 0xCC), spread_2(w2, one), spread_2(wq2, oneq), p);
            s = _mm256_permute2x128_si256(v, v, 1);
            v = times(_mm256_blend_epi32(add(v, s), add(sub(s, v), p2), 0xF0), spread_4(w4, one), spread_4(wq4, oneq), p);
            store(x + 8 * k, v);
        }
    }

    /* Eight blocks of 8 words at nodes n0 .. n0 + 7 (n0 % 8 == 0),
       transposed: word k of every block lies in c[k], lane i from block i,
       so each of the last three levels is a butterfly between whole vectors
       with a root per lane.  The forward transform leaves the words
       transposed and inverse_group expects them so (the pointwise product
       does not mind their order); lanes_16 takes blocks of 16 the same way. */
    static void forward_group(uint32_t *x, size_t n0, const ntt_prime &q)
    {
        const vec p = set1(q.p), p2 = set1(2 * q.p);
        vec c[8], w[4], wq[4];
        for (int r = 0; r < 8; ++r) c[r] = load(x + 8 * r);
        transpose(c);
        group_roots<0>(q, n0, w, wq, false);
        group_forward<0>(c, w, wq, p, p2);
        group_roots<1>(q, n0, w, wq, false);
        group_forward<1>(c, w, wq, p, p2);
        group_roots<2>(q, n0, w, wq, false);
        group_forward<2>(c, w, wq, p, p2);
        for (int r = 0; r < 8; ++r) store(x + 8 * r, c[r]);
    }

    static void inverse_group(uint32_t *x, size_t n0, const ntt_prime &q)
    {
        const vec p = set1(q.p), p2 = set1(2 * q.p);
        vec c[8], w[4], wq[4];
        for (int r = 0; r < 8; ++r) c[r] = load(x + 8 * r);
        group_roots<2>(q, n0, w, wq, true);
        group_inverse<2>(c, w, wq, p, p2);
        group_roots<1>(q, n0, w, wq, true);
        group_inverse<1>(c, w, wq, p, p2);
        group_roots<0>(q, n0, w, wq, true);
        group_inverse<0>(c, w, wq, p, p2);
        transpose(c);
        for (int r = 0; r < 8; ++r) store(x + 8 * r, c[r]);
    }

    /* Level E (distance 4 >> E): sub-block s of every block pairs c[2hs + k]
       with c[2hs + k + h], root w[s] per lane. */
    template <int E>
    static void group_forward(vec *c, const vec *w, const vec *wq, vec p, vec p2)
    {
        const int h = 4 >> E;
        for (int s = 0; s < (1 << E); ++s)
            for (int k = 0; k < h; ++k) {
                vec &x = c[2 * h * s + k], &y = c[2 * h * s + k + h];
                const vec a = min(x, sub(x, p2)), t = times(y, w[s], wq[s], p);
                x = add(a, t);
                y = add(sub(a, t), p2);
            }
    }

    template <int E>
    static void group_inverse(vec *c, const vec *w, const vec *wq, vec p, vec p2)
    {
        const int h = 4 >> E;
        for (int s = 0; s < (1 << E); ++s)
            for (int k = 0; k < h; ++k) {
                vec &x = c[2 * h * s + k], &y = c[2 * h * s + k + h];
                const vec sum = add(x, y), d = add(sub(x, y), p2);
                x = min(sum, sub(sum, p2));
                y = times(d, w[s], wq[s], p);
            }
    }

    /* w[s] lane i = the (inverse) root of node 2^E (n0 + i) + s, s < 2^E:
       the run of 8 * 2^E nodes from 2^E n0, dealt out by stride.  Past a
       level's first node an inverse run is its mirror read backwards (see
       ntt_inverse_root); the first group of a level is built root by root. */
    template <int E>
    static void group_roots(const ntt_prime &q, size_t n0, vec *w, vec *wq, bool inverse)
    {
        const size_t first = n0 << E;
        const size_t b = first - (size_t(1) << (63 - __builtin_clzll(first)));
        vec r[1 << E], rq[1 << E];
        if (!inverse) {
            for (int k = 0; k < (1 << E); ++k) {
                r[k] = load(q.fwd + first + 8 * k);
                rq[k] = load(q.fwdq + first + 8 * k);
            }
        } else if (b == 0) {
            alignas(32) uint32_t ws[8 << E], wqs[8 << E];
            for (size_t j = 0; j < (size_t(8) << E); ++j) ntt_inverse_root(q, first + j, ws[j], wqs[j]);
            for (int k = 0; k < (1 << E); ++k) {
                r[k] = load(ws + 8 * k);
                rq[k] = load(wqs + 8 * k);
            }
        } else {
            const size_t m = ntt_mirror_node(first, b);
            const vec reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0), p = set1(q.p), ones = set1(~0u);
            for (int k = 0; k < (1 << E); ++k) {
                const size_t at = m - 8 * size_t(k) - 7;
                r[k] = sub(p, _mm256_permutevar8x32_epi32(load(q.fwd + at), reverse));
                rq[k] = _mm256_xor_si256(_mm256_permutevar8x32_epi32(load(q.fwdq + at), reverse), ones);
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
            const vec split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
            vec ev[1 << (E - 1)], od[1 << (E - 1)], de[1 << (E - 1)], dd[1 << (E - 1)];
            for (int k = 0; k < (1 << (E - 1)); ++k) {
                const vec lo = _mm256_permutevar8x32_epi32(in[2 * k], split);
                const vec hi = _mm256_permutevar8x32_epi32(in[2 * k + 1], split);
                ev[k] = _mm256_permute2x128_si256(lo, hi, 0x20);
                od[k] = _mm256_permute2x128_si256(lo, hi, 0x31);
            }
            deal<E - 1>(ev, de);
            deal<E - 1>(od, dd);
            for (int s = 0; s < (1 << (E - 1)); ++s) {
                out[2 * s] = de[s];
                out[2 * s + 1] = dd[s];
            }
        }
    }

    /* c[r] lane i := c[i] lane r. */
    static void transpose(vec *c)
    {
        vec t[8], u[8];
        for (int i = 0; i < 4; ++i) {
            t[2 * i] = _mm256_unpacklo_epi32(c[2 * i], c[2 * i + 1]);
            t[2 * i + 1] = _mm256_unpackhi_epi32(c[2 * i], c[2 * i + 1]);
        }
        for (int i = 0; i < 2; ++i) {
            u[4 * i] = _mm256_unpacklo_epi64(t[4 * i], t[4 * i + 2]);
            u[4 * i + 1] = _mm256_unpackhi_epi64(t[4 * i], t[4 * i + 2]);
            u[4 * i + 2] = _mm256_unpacklo_epi64(t[4 * i + 1], t[4 * i + 3]);
            u[4 * i + 3] = _mm256_unpackhi_epi64(t[4 * i + 1], t[4 * i + 3]);
        }
        /* u[4g + k] holds, in its 128-bit lane l, rows 4g .. 4g + 3 of column 4l + k. */
        for (int k = 0; k < 4; ++k) {
            c[k] = _mm256_permute2x128_si256(u[k], u[4 + k], 0x20);
            c[4 + k] = _mm256_permute2x128_si256(u[k], u[4 + k], 0x31);
        }
    }
};

}  // namespace

#endif
