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
    /* forward_rest transposes each group of 8 blocks of 8 words when a
       transform has whole groups, from 64 words on. */
    static size_t position(size_t i, int logn) { return logn >= 6 ? ntt_transposed(i, 3) : i; }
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
       at nodes node, node + 1, ...: eight blocks at a time transposed (see
       ntt_impl::forward_group); fewer one by one, (x, y) -> (x + w y,
       x - w y + 2p), with x itself multiplied by 1 to bring it into [0, 2p). */
    static void forward_rest(uint32_t *x, size_t node, size_t count, const ntt_prime &q)
    {
        if (count % 8 == 0) {
            for (size_t g = 0; g < count; g += 8) ntt_impl<lanes_8>::forward_group(x + 8 * g, node + g, q);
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
    static void inverse_rest(uint32_t *x, size_t node, size_t count, const ntt_prime &q)
    {
        if (count % 8 == 0) {
            for (size_t g = 0; g < count; g += 8) ntt_impl<lanes_8>::inverse_group(x + 8 * g, node + g, q);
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

    static vec odd_half(vec v) { return _mm256_srli_epi64(v, 32); }
    static vec reverse(vec v) { return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0)); }
    static void split(vec a, vec b, vec &even, vec &odd)
    {
        const vec halves = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
        const vec lo = _mm256_permutevar8x32_epi32(a, halves), hi = _mm256_permutevar8x32_epi32(b, halves);
        even = _mm256_permute2x128_si256(lo, hi, 0x20);
        odd = _mm256_permute2x128_si256(lo, hi, 0x31);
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
