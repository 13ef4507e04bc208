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
    /* Blocks of 16 words.  Sixteen of them at a time go through the
       levels of distances 8 to 1 transposed (see forward_group); fewer take
       the distance-8 level on eight lanes, then lanes_8's rest. */
    static void forward_rest(uint32_t *x, int logm, size_t node, size_t count, const ntt_prime &q)
    {
        (void)logm;  /* always 4 */
        if (count % 16 == 0) {
            for (size_t g = 0; g < count; g += 16) forward_group(x + 16 * g, node + g, q);
            return;
        }
        for (size_t k = 0; k < count; ++k)
            ntt_impl<lanes_8>::forward_level(x + 16 * k, 8, 0, 8, node + k, q);
        lanes_8::forward_rest(x, 3, 2 * node, 2 * count, q);
    }
    static void inverse_rest(uint32_t *x, int logm, size_t node, size_t count, const ntt_prime &q)
    {
        (void)logm;
        if (count % 16 == 0) {
            for (size_t g = 0; g < count; g += 16) inverse_group(x + 16 * g, node + g, q);
            return;
        }
        lanes_8::inverse_rest(x, 3, 2 * node, 2 * count, q);
        for (size_t k = 0; k < count; ++k)
            ntt_impl<lanes_8>::inverse_level(x + 16 * k, 8, 0, 8, node + k, q);
    }

    /* Sixteen blocks of 16 words at nodes n0 .. n0 + 15 (n0 % 16 == 0):
       transposed, word k of every block lies in c[k], lane i from block i,
       so each of the last four levels is a butterfly between whole vectors
       with a root per lane.  The forward transform leaves the words
       transposed, and inverse_group expects them so: the pointwise product
       does not mind the order within the group. */
    static void forward_group(uint32_t *x, size_t n0, const ntt_prime &q)
    {
        const vec p = set1(q.p), p2 = set1(2 * q.p);
        vec c[16], w[8], wq[8];
        for (int r = 0; r < 16; ++r) c[r] = load(x + 16 * r);
        transpose(c);
        forward_roots<0>(q, n0, w, wq);
        butterflies_forward<0>(c, w, wq, p, p2);
        forward_roots<1>(q, n0, w, wq);
        butterflies_forward<1>(c, w, wq, p, p2);
        forward_roots<2>(q, n0, w, wq);
        butterflies_forward<2>(c, w, wq, p, p2);
        forward_roots<3>(q, n0, w, wq);
        butterflies_forward<3>(c, w, wq, p, p2);
        for (int r = 0; r < 16; ++r) store(x + 16 * r, c[r]);
    }

    static void inverse_group(uint32_t *x, size_t n0, const ntt_prime &q)
    {
        const vec p = set1(q.p), p2 = set1(2 * q.p);
        vec c[16], w[8], wq[8];
        for (int r = 0; r < 16; ++r) c[r] = load(x + 16 * r);
        inverse_roots<3>(q, n0, w, wq);
        butterflies_inverse<3>(c, w, wq, p, p2);
        inverse_roots<2>(q, n0, w, wq);
        butterflies_inverse<2>(c, w, wq, p, p2);
        inverse_roots<1>(q, n0, w, wq);
        butterflies_inverse<1>(c, w, wq, p, p2);
        inverse_roots<0>(q, n0, w, wq);
        butterflies_inverse<0>(c, w, wq, p, p2);
        transpose(c);
        for (int r = 0; r < 16; ++r) store(x + 16 * r, c[r]);
    }

    /* Level E (distance 8 >> E) of the transposed group: sub-block s of
       every block pairs c[2hs + k] with c[2hs + k + h], root w[s] per lane. */
    template <int E>
    static void butterflies_forward(vec *c, const vec *w, const vec *wq, vec p, vec p2)
    {
        const int h = 8 >> E;
        for (int s = 0; s < (1 << E); ++s) {
            const vec wq_odd = _mm512_srli_epi64(wq[s], 32);
            for (int k = 0; k < h; ++k) {
                vec &x = c[2 * h * s + k], &y = c[2 * h * s + k + h];
                const vec a = _mm512_min_epu32(x, sub(x, p2));
                const vec t = shoup(y, w[s], wq[s], wq_odd, p);
                x = add(a, t);
                y = add(sub(a, t), p2);
            }
        }
    }

    template <int E>
    static void butterflies_inverse(vec *c, const vec *w, const vec *wq, vec p, vec p2)
    {
        const int h = 8 >> E;
        for (int s = 0; s < (1 << E); ++s) {
            const vec wq_odd = _mm512_srli_epi64(wq[s], 32);
            for (int k = 0; k < h; ++k) {
                vec &x = c[2 * h * s + k], &y = c[2 * h * s + k + h];
                const vec sum = add(x, y);
                const vec d = add(sub(x, y), p2);
                x = _mm512_min_epu32(sum, sub(sum, p2));
                y = shoup(d, w[s], wq[s], wq_odd, p);
            }
        }
    }

    /* w[s] lane i = fwd[2^E (n0 + i) + s], s < 2^E: the run of 16 * 2^E
       nodes from 2^E n0, dealt out by stride. */
    template <int E>
    static void forward_roots(const ntt_prime &q, size_t n0, vec *w, vec *wq)
    {
        const size_t first = n0 << E;
        vec r[1 << E], rq[1 << E];
        for (int k = 0; k < (1 << E); ++k) {
            r[k] = load(q.fwd + first + 16 * k);
            rq[k] = load(q.fwdq + first + 16 * k);
        }
        deal<E>(r, w);
        deal<E>(rq, wq);
    }

    /* The same for the inverse roots.  Past a level's first node the run's
       mirror (see ntt_inverse_root) is one run read backwards; the first
       group of a level is built root by root. */
    template <int E>
    static void inverse_roots(const ntt_prime &q, size_t n0, vec *w, vec *wq)
    {
        const size_t first = n0 << E, run = size_t(16) << E;
        const size_t b = first - (size_t(1) << (63 - __builtin_clzll(first)));
        vec r[1 << E], rq[1 << E];
        if (b == 0) {
            alignas(64) uint32_t ws[16 << E], wqs[16 << E];
            for (size_t j = 0; j < run; ++j) ntt_inverse_root(q, first + j, ws[j], wqs[j]);
            for (int k = 0; k < (1 << E); ++k) {
                r[k] = load(ws + 16 * k);
                rq[k] = load(wqs + 16 * k);
            }
        } else {
            const size_t m = ntt_mirror_node(first, b);
            const vec reverse = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
            const vec p = set1(q.p), ones = set1(~0u);
            for (int k = 0; k < (1 << E); ++k) {
                const size_t at = m - 16 * size_t(k) - 15;
                r[k] = sub(p, _mm512_permutexvar_epi32(reverse, load(q.fwd + at)));
                rq[k] = _mm512_xor_si512(_mm512_permutexvar_epi32(reverse, load(q.fwdq + at)), ones);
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
            const vec even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
            const vec odd = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
            vec ev[1 << (E - 1)], od[1 << (E - 1)], de[1 << (E - 1)], dd[1 << (E - 1)];
            for (int k = 0; k < (1 << (E - 1)); ++k) {
                ev[k] = _mm512_permutex2var_epi32(in[2 * k], even, in[2 * k + 1]);
                od[k] = _mm512_permutex2var_epi32(in[2 * k], odd, in[2 * k + 1]);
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
