/* r := u * v for big floats, with the product formed in pieces on the thread
   team: v is cut into one run of limbs per thread, each thread multiplies u by
   its run, and the partial products are added at their limb offsets.  Same
   contract as mpf_mul: operands are read at r's precision plus one limb, the top
   r's-precision-plus-one limbs of the product are kept, r may be u or v. */
#include <omp.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine_internal.h"

/* Below this many limbs in the shorter operand the library's own multiply wins. */
static const mp_size_t parallel_limbs = 2048;

static mp_limb_t *alloc_limbs(mp_size_t n)
{
    mp_limb_t *p = static_cast<mp_limb_t *>(std::malloc(static_cast<size_t>(n) * sizeof(mp_limb_t)));
    if (!p) std::abort();
    return p;
}

void float_mul(mpf_t r, mpf_t u, mpf_t v)
{
    const int threads = omp_get_max_threads();
    const mp_size_t keep_max = r->_mp_prec + 1;
    mp_size_t usize = std::abs(u->_mp_size), vsize = std::abs(v->_mp_size);
    if (threads < 2 || usize < parallel_limbs || vsize < parallel_limbs) {
        mpf_mul(r, u, v);
        return;
    }
    const bool negative = (u->_mp_size ^ v->_mp_size) < 0;
    const mp_limb_t *up = u->_mp_d, *vp = v->_mp_d;
    if (usize > keep_max) { up += usize - keep_max; usize = keep_max; }
    if (vsize > keep_max) { vp += vsize - keep_max; vsize = keep_max; }
    if (usize < vsize) { std::swap(up, vp); std::swap(usize, vsize); }

    const mp_size_t rsize = usize + vsize;
    mp_limb_t *product = alloc_limbs(rsize);
    const mp_size_t piece = (vsize + threads - 1) / threads;
    const int pieces = static_cast<int>((vsize + piece - 1) / piece);
    mp_limb_t **partial = static_cast<mp_limb_t **>(std::calloc(static_cast<size_t>(pieces), sizeof(mp_limb_t *)));
    if (!partial) std::abort();

#pragma omp parallel for num_threads(pieces) schedule(static, 1)
    for (int j = 0; j < pieces; ++j) {
        const mp_size_t offset = j * piece;
        const mp_size_t length = offset + piece <= vsize ? piece : vsize - offset;
        mp_limb_t *out = j == 0 ? product : alloc_limbs(usize + length);
        mpn_mul(out, up, usize, vp + offset, length);
        partial[j] = out;
    }

    std::memset(product + usize + piece, 0, static_cast<size_t>(rsize - usize - piece) * sizeof(mp_limb_t));
    for (int j = 1; j < pieces; ++j) {
        const mp_size_t offset = j * piece;
        const mp_size_t length = offset + piece <= vsize ? piece : vsize - offset;
        mpn_add(product + offset, product + offset, rsize - offset, partial[j], usize + length);
        std::free(partial[j]);
    }
    std::free(partial);

    const mp_size_t adjust = product[rsize - 1] == 0;
    const mp_size_t size = rsize - adjust;
    const mp_size_t keep = size < keep_max ? size : keep_max;
    const mp_exp_t exponent = u->_mp_exp + v->_mp_exp - adjust;
    std::memcpy(r->_mp_d, product + size - keep, static_cast<size_t>(keep) * sizeof(mp_limb_t));
    r->_mp_size = static_cast<int>(negative ? -keep : keep);
    r->_mp_exp = exponent;
    std::free(product);
}
