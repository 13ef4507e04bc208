/* r := u * v for big floats, exactly as mpf_mul computes it, with the product
   formed by the multiplication layer on up to `threads` threads: each operand
   is read at r's precision (its top r->_mp_prec limbs), the exact product of
   those limbs is formed, and its top r->_mp_prec + 1 limbs are kept, one fewer
   product limb when the top one is zero.  r may be u or v, and u may be v. */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "float_mul.h"

#include "big_cache.h"
#include "limb_passes.h"
#include "mul.h"
#include "out_of_memory.h"

void float_mul(mpf_t r, mpf_t u, mpf_t v, int threads)
{
    const mp_size_t prec = r->_mp_prec;
    const bool negative = (u->_mp_size ^ v->_mp_size) < 0;
    mp_size_t usize = std::abs(u->_mp_size), vsize = std::abs(v->_mp_size);
    const mp_limb_t *up = u->_mp_d, *vp = v->_mp_d;
    if (usize > prec) { up += usize - prec; usize = prec; }
    if (vsize > prec) { vp += vsize - prec; vsize = prec; }
    if (usize == 0 || vsize == 0) {
        r->_mp_size = 0;
        r->_mp_exp = 0;
        return;
    }
    if (usize < vsize) {
        std::swap(up, vp);
        std::swap(usize, vsize);
    }
    mp_size_t size = usize + vsize;
    /* A kept array where one fits: the division's products would otherwise
       each fault in fresh pages, serially, on the thread that touches them. */
    const size_t bytes = static_cast<size_t>(size) * sizeof(mp_limb_t);
    mp_limb_t *product = static_cast<mp_limb_t *>(alloc_big(bytes));
    if (!product) throw_out_of_memory();
    /* u = v reaches the layer as one operand twice, which it squares. */
    mul_limbs(product, up, usize, vp, vsize, threads);

    const mp_size_t adjust = product[size - 1] == 0;
    size -= adjust;
    const mp_size_t keep = size < prec + 1 ? size : prec + 1;
    const mp_exp_t exponent = u->_mp_exp + v->_mp_exp - adjust;
    copy_limbs_team(r->_mp_d, product + size - keep, keep, threads);
    r->_mp_size = static_cast<int>(negative ? -keep : keep);
    r->_mp_exp = exponent;
    free_big(product, bytes);
}

void float_set_integer(mpf_t r, mpz_srcptr z, int threads)
{
    const mp_size_t n = static_cast<mp_size_t>(mpz_size(z));
    const mp_size_t keep = std::min<mp_size_t>(n, r->_mp_prec + 1);
    copy_limbs_team(r->_mp_d, mpz_limbs_read(z) + n - keep, keep, threads);
    r->_mp_size = static_cast<int>(mpz_sgn(z) < 0 ? -keep : keep);
    r->_mp_exp = n;
}
