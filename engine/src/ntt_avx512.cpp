/* The transform kernels on AVX-512 (sixteen lanes); compiled with
   -mavx512f (AVX-512F implies AVX2, which the lanes_8 levels use) and only
   called when the CPU reports AVX-512F.  Levels of distance 8 and below run
   on the AVX2 lanes unless whole groups of 16 blocks are at hand. */
/* GCC 12's AVX-512 headers fill unused mask operands from
   _mm512_undefined_epi32(), which -Wmaybe-uninitialized (or, once inlined
   deep enough, -Wuninitialized) reports at every use. */
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

#include "ntt_lanes_avx2.h"

namespace {

struct lanes_16 {
    using vec = __m512i;
    static const size_t lanes = 16;
    /* Groups of 16 blocks of 16 words transposed from 256 words on; below,
       forward_rest hands the last levels to lanes_8. */
    static size_t position(size_t i, int logn) { return logn >= 8 ? ntt_transposed(i, 4) : lanes_8::position(i, logn); }
    static vec load(const uint32_t *p) { return _mm512_loadu_si512(p); }
    static void store(uint32_t *p, vec v) { _mm512_storeu_si512(p, v); }
    static vec set1(uint32_t v) { return _mm512_set1_epi32(int(v)); }
    static vec add(vec a, vec b) { return _mm512_add_epi32(a, b); }
    static vec sub(vec a, vec b) { return _mm512_sub_epi32(a, b); }
    static vec min(vec a, vec b) { return _mm512_min_epu32(a, b); }
    static vec mont(vec a, vec b, vec p, vec pinv)
    {
        const vec e = _mm512_mul_epu32(a, b);
        const vec o = _mm512_mul_epu32(_mm512_srli_epi64(a, 32), _mm512_srli_epi64(b, 32));
        const vec pe = _mm512_mul_epu32(_mm512_mul_epu32(e, pinv), p);
        const vec po = _mm512_mul_epu32(_mm512_mul_epu32(o, pinv), p);
        const vec hab = _mm512_mask_blend_epi32(0xAAAA, _mm512_srli_epi64(e, 32), o);
        const vec hmp = _mm512_mask_blend_epi32(0xAAAA, _mm512_srli_epi64(pe, 32), po);
        return _mm512_add_epi32(_mm512_sub_epi32(hab, hmp), p);
    }
    static vec shoup(vec y, vec w, vec wq, vec wq_odd, vec p)
    {
        const vec qe = _mm512_mul_epu32(y, wq), qo = _mm512_mul_epu32(_mm512_srli_epi64(y, 32), wq_odd);
        const vec q = _mm512_mask_blend_epi32(0xAAAA, _mm512_srli_epi64(qe, 32), qo);
        return _mm512_sub_epi32(_mm512_mullo_epi32(y, w), _mm512_mullo_epi32(q, p));
    }
    /* Blocks of 16 words.  Sixteen of them at a time go through the
       levels of distances 8 to 1 transposed (see ntt_impl::forward_group);
       fewer take the distance-8 level on eight lanes, then lanes_8's rest. */
    static void forward_rest(uint32_t *x, size_t node, size_t count, const ntt_prime &q)
    {
        if (count % 16 == 0) {
            for (size_t g = 0; g < count; g += 16) ntt_impl<lanes_16>::forward_group(x + 16 * g, node + g, q);
            return;
        }
        for (size_t k = 0; k < count; ++k)
            ntt_impl<lanes_8>::forward_level(x + 16 * k, 8, 0, 8, node + k, q);
        lanes_8::forward_rest(x, 2 * node, 2 * count, q);
    }
    static void inverse_rest(uint32_t *x, size_t node, size_t count, const ntt_prime &q)
    {
        if (count % 16 == 0) {
            for (size_t g = 0; g < count; g += 16) ntt_impl<lanes_16>::inverse_group(x + 16 * g, node + g, q);
            return;
        }
        lanes_8::inverse_rest(x, 2 * node, 2 * count, q);
        for (size_t k = 0; k < count; ++k)
            ntt_impl<lanes_8>::inverse_level(x + 16 * k, 8, 0, 8, node + k, q);
    }

    static vec odd_half(vec v) { return _mm512_srli_epi64(v, 32); }
    static vec reverse(vec v)
    {
        return _mm512_permutexvar_epi32(_mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0), v);
    }
    static void split(vec a, vec b, vec &even, vec &odd)
    {
        even = _mm512_permutex2var_epi32(a, _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30), b);
        odd = _mm512_permutex2var_epi32(a, _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31), b);
    }

    /* c[r] lane i := c[i] lane r. */
    static void transpose(vec *c)
    {
        vec t[16], u[16];
        for (int i = 0; i < 8; ++i) {
            t[2 * i] = _mm512_unpacklo_epi32(c[2 * i], c[2 * i + 1]);
            t[2 * i + 1] = _mm512_unpackhi_epi32(c[2 * i], c[2 * i + 1]);
        }
        for (int i = 0; i < 4; ++i) {
            u[4 * i] = _mm512_unpacklo_epi64(t[4 * i], t[4 * i + 2]);
            u[4 * i + 1] = _mm512_unpackhi_epi64(t[4 * i], t[4 * i + 2]);
            u[4 * i + 2] = _mm512_unpacklo_epi64(t[4 * i + 1], t[4 * i + 3]);
            u[4 * i + 3] = _mm512_unpackhi_epi64(t[4 * i + 1], t[4 * i + 3]);
        }
        /* u[4g + k] holds, in its 128-bit lane l, rows 4g .. 4g + 3 of column 4l + k. */
        for (int k = 0; k < 4; ++k) {
            const vec a = _mm512_shuffle_i32x4(u[k], u[4 + k], 0x44), b = _mm512_shuffle_i32x4(u[k], u[4 + k], 0xEE);
            const vec d = _mm512_shuffle_i32x4(u[8 + k], u[12 + k], 0x44), e = _mm512_shuffle_i32x4(u[8 + k], u[12 + k], 0xEE);
            c[k] = _mm512_shuffle_i32x4(a, d, 0x88);
            c[4 + k] = _mm512_shuffle_i32x4(a, d, 0xDD);
            c[8 + k] = _mm512_shuffle_i32x4(b, e, 0x88);
            c[12 + k] = _mm512_shuffle_i32x4(b, e, 0xDD);
        }
    }
};

}  // namespace

extern const ntt_kernels ntt_kernels_avx512 = ntt_impl<lanes_16>::table("avx512");
