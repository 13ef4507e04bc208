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
       hold x get 1, those that hold y get their block's twiddle (from w, or
       from its quotient table with one = floor(2^32 / p)). */
    static vec twiddles_4(const uint32_t *w, vec one)
    {
        return _mm256_blend_epi32(one, _mm256_set1_epi32(int(w[0])), 0xF0);
    }
    static vec twiddles_2(const uint32_t *w, vec one)
    {
        const vec t = _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(w)));
        return _mm256_blend_epi32(one, _mm256_permutevar8x32_epi32(t, _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1)), 0xCC);
    }
    static vec twiddles_1(const uint32_t *w, vec one)
    {
        const vec t = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(w)));
        return _mm256_blend_epi32(one, _mm256_permutevar8x32_epi32(t, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3)), 0xAA);
    }

    /* y * w for the lanes of a twiddle vector pair built above. */
    static vec times(vec y, const uint32_t *w, const uint32_t *wq, vec (*build)(const uint32_t *, vec), vec p, vec one,
                     vec oneq)
    {
        const vec q = build(wq, oneq);
        return shoup(y, build(w, one), q, _mm256_srli_epi64(q, 32), p);
    }

    /* Forward levels with distances 4, 2 and 1 on `count` blocks of 8 words
       at nodes node, node + 1, ...: (x, y) -> (x + w y, x - w y + 2p), with
       x itself multiplied by 1 to bring it into [0, 2p). */
    static void forward_rest(uint32_t *x, int logm, size_t node, size_t count, const ntt_prime &q)
    {
        (void)logm;  /* always 3 */
        const vec p = set1(q.p), p2 = set1(2 * q.p), one = set1(1), oneq = set1(uint32_t((uint64_t(1) << 32) / q.p));
        for (size_t k = 0; k < count; ++k) {
            const size_t n = node + k;
            vec v = load(x + 8 * k);
            vec t = times(v, q.fwd + n, q.fwdq + n, twiddles_4, p, one, oneq);
            vec s = _mm256_permute2x128_si256(t, t, 1);
            v = _mm256_blend_epi32(add(t, s), add(sub(s, t), p2), 0xF0);
            t = times(v, q.fwd + 2 * n, q.fwdq + 2 * n, twiddles_2, p, one, oneq);
            s = _mm256_shuffle_epi32(t, 0x4E);
            v = _mm256_blend_epi32(add(t, s), add(sub(s, t), p2), 0xCC);
            t = times(v, q.fwd + 4 * n, q.fwdq + 4 * n, twiddles_1, p, one, oneq);
            s = _mm256_shuffle_epi32(t, 0xB1);
            store(x + 8 * k, _mm256_blend_epi32(add(t, s), add(sub(s, t), p2), 0xAA));
        }
    }

    /* Inverse levels with distances 1, 2 and 4: (x, y) -> (x + y,
       (x - y + 2p) w), the x lanes reduced by a product with 1. */
    static void inverse_rest(uint32_t *x, int logm, size_t node, size_t count, const ntt_prime &q)
    {
        (void)logm;
        const vec p = set1(q.p), p2 = set1(2 * q.p), one = set1(1), oneq = set1(uint32_t((uint64_t(1) << 32) / q.p));
        for (size_t k = 0; k < count; ++k) {
            const size_t n = node + k;
            vec v = load(x + 8 * k);
            vec s = _mm256_shuffle_epi32(v, 0xB1);
            v = times(_mm256_blend_epi32(add(v, s), add(sub(s, v), p2), 0xAA), q.inv + 4 * n, q.invq + 4 * n, twiddles_1, p, one, oneq);
            s = _mm256_shuffle_epi32(v, 0x4E);
            v = times(_mm256_blend_epi32(add(v, s), add(sub(s, v), p2), 0xCC), q.inv + 2 * n, q.invq + 2 * n, twiddles_2, p, one, oneq);
            s = _mm256_permute2x128_si256(v, v, 1);
            v = times(_mm256_blend_epi32(add(v, s), add(sub(s, v), p2), 0xF0), q.inv + n, q.invq + n, twiddles_4, p, one, oneq);
            store(x + 8 * k, v);
        }
    }
};

}  // namespace

#endif
