/* The transform kernels on AVX-512 (sixteen lanes); compiled with
   -mavx512f -mavx512bw -mavx512dq -mavx512vl and only called when the CPU
   reports AVX-512F.  The levels of distance 8 and below run on the AVX2
   lanes. */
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
    /* Blocks of 16 words: the distance-8 level on eight lanes, then the rest. */
    static void forward_rest(uint32_t *x, int logm, size_t node, size_t count, const ntt_prime &q)
    {
        (void)logm;  /* always 4 */
        for (size_t k = 0; k < count; ++k)
            ntt_impl<lanes_8>::forward_level(x + 16 * k, 8, 0, 8, node + k, q);
        lanes_8::forward_rest(x, 3, 2 * node, 2 * count, q);
    }
    static void inverse_rest(uint32_t *x, int logm, size_t node, size_t count, const ntt_prime &q)
    {
        (void)logm;
        lanes_8::inverse_rest(x, 3, 2 * node, 2 * count, q);
        for (size_t k = 0; k < count; ++k)
            ntt_impl<lanes_8>::inverse_level(x + 16 * k, 8, 0, 8, node + k, q);
    }
};

}  // namespace

extern const ntt_kernels ntt_kernels_avx512 = ntt_impl<lanes_16>::table("avx512");
