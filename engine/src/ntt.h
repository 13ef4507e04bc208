/* Multiplication of natural numbers by number-theoretic transforms.

   Interface for the multiplication layer (ntt_mul, ntt_mul_max_limbs,
   product_check) and, below it, the kernel table that each instruction-set
   file (ntt_portable.cpp, ntt_avx2.cpp, ntt_avx512.cpp) fills in.  The scheme
   and its exactness bound are explained in ntt_mul.cpp. */
#ifndef KORVEX_ENGINE_NTT_H
#define KORVEX_ENGINE_NTT_H

#include <cstddef>
#include <cstdint>

#include <gmp.h>

/* The largest transform has 2^ntt_top_log words; each prime has a root of
   unity of that order. */
const int ntt_top_log = 23;

/* Largest an + bn for which ntt_mul is exact; the layer must never call
   ntt_mul beyond it (see ntt_long.cpp). */
const mp_size_t ntt_mul_max_limbs = mp_size_t(1) << 25;

/* Largest an + bn that one transform holds (see ntt_mul.cpp); bigger
   products are sums of products of pieces (ntt_mul_pieces). */
const mp_size_t ntt_one_transform_limbs = mp_size_t(1) << (ntt_top_log - 1);

/* {rp, an+bn} := {ap, an} * {bp, bn}, for an >= bn >= 1, an + bn <=
   ntt_mul_max_limbs.  Squares when ap == bp and an == bn.  rp must not overlap
   the operands.  Uses at most `threads` threads: the caller's team when called
   inside a parallel region of exactly that size, else a region of its own. */
void ntt_mul(mp_limb_t *rp, const mp_limb_t *ap, mp_size_t an,
             const mp_limb_t *bp, mp_size_t bn, int threads);

/* ntt_mul beyond one transform: the sums of the products of pieces in
   transforms of 2^log words, 8 <= log <= ntt_top_log (smaller ones for
   tests), or 0: the length of least work; an >= bn >= 1, an + bn <=
   ntt_mul_max_limbs. */
void ntt_mul_pieces(mp_limb_t *rp, const mp_limb_t *ap, mp_size_t an, const mp_limb_t *bp, mp_size_t bn,
                    int threads, int log);

/* Whether a product of `limbs` limbs (an + bn) given several threads
   splits over a team; smaller ones run on the calling thread alone. */
bool ntt_mul_splits(mp_size_t limbs);

/* An operand transformed once for several products by it, each on one
   thread: {bp, bn} (which must stay unchanged meanwhile) at the transform
   length of a product of product_limbs limbs.  Holds three transforms of
   that length (12 bytes per word). */
struct ntt_kernels;
struct ntt_operand {
    const mp_limb_t *bp;
    mp_size_t bn;
    mp_size_t product_limbs;
    const void *tables;
    const ntt_kernels *kernels;  /* the set that transformed it: each has its own position() */
    size_t words;
    uint32_t *buf;
};
void ntt_prepare(ntt_operand *b, const mp_limb_t *bp, mp_size_t bn, mp_size_t product_limbs);
/* {rp, an + bn} := {ap, an} * b, an >= 1, an + bn <= b->product_limbs; rp
   must not overlap ap. */
void ntt_mul_prepared(mp_limb_t *rp, const mp_limb_t *ap, mp_size_t an, const ntt_operand *b);
void ntt_release(ntt_operand *b);

/* Frees the root tables, which otherwise stay for the next product (they
   grow with the transforms up to 2^18 words: 6 MiB).  Call only while no
   product runs. */
void ntt_release_tables();

/* Fault check of a product formed by any method: 1 when {rp, an+bn} equals
   {ap, an} * {bp, bn} modulo a 63-bit prime, else 0.  A 0 means the machine
   computed a wrong product (the arithmetic itself is exact).  Big products
   share the pass among up to `threads` threads, as ntt_mul does. */
int product_check(const mp_limb_t *rp, const mp_limb_t *ap, mp_size_t an,
                  const mp_limb_t *bp, mp_size_t bn, int threads = 1);

/* ---- kernels -------------------------------------------------------------- */

/* One prime p < 2^30 with 2^23 | p - 1.  Products by twiddles use Shoup's
   method (w with its quotient wq = floor(w 2^32 / p)), products of two
   variables Montgomery's with R = 2^32. */
struct ntt_prime {
    uint32_t p;
    uint32_t pinv;          /* p^-1 mod 2^32 */
    uint32_t one;           /* R mod p: 1 in Montgomery form */
    const uint32_t *fwd;    /* fwd[2^l + b] = w_(2^(l+1))^bitrev_l(b) mod p, l < table_log */
    const uint32_t *fwdq;   /* floor(fwd[i] 2^32 / p) */
    int table_log;          /* the tables hold the nodes of levels below this */
    uint32_t top_root;      /* a root of unity of order 2^ntt_top_log */
};

inline uint32_t ntt_pow_mod(uint64_t b, uint64_t e, uint32_t p)
{
    uint64_t r = 1;
    b %= p;
    for (; e; e >>= 1, b = b * b % p)
        if (e & 1) r = r * b % p;
    return uint32_t(r);
}

/* The inverse transforms read the forward table: for node 2^l + b, b >= 1,
   with e = bitrev_l(b), w^-e = -w^(2^l - e), and bitrev_l(2^l - e) is b with
   every bit below its top bit 2^t flipped, so the inverse root is the
   negated root at node ^ (2^t - 1), and the quotient of p - w is the
   complement of w's.  Node 2^l (b = 0) holds 1, its own inverse. */
inline size_t ntt_mirror_node(size_t node, size_t b)
{
    return node ^ ((size_t(1) << (63 - __builtin_clzll(b))) - 1);
}

inline void ntt_inverse_root(const ntt_prime &q, size_t node, uint32_t &w, uint32_t &wq)
{
    const size_t b = node - (size_t(1) << (63 - __builtin_clzll(node)));
    if (b == 0) {
        w = q.fwd[node];
        wq = q.fwdq[node];
        return;
    }
    const size_t m = ntt_mirror_node(node, b);
    w = q.p - q.fwd[m];
    wq = ~q.fwdq[m];
}

/* Values are kept lazily: forward outputs are any 32-bit words congruent to
   the true value, pointwise products and inverse outputs lie in [0, 2p).

   A transform of 2^logn words at tree node `node` (node = 2^l + b) reduces
   the polynomial x[] modulo x^(2^logn) - z_node and evaluates it at the
   roots of that binomial: the value at leaf node (node << logn) + i, whose
   root is z_leaf with z_(2^L + c) = w_(2^L)^bitrev_L(c), lands at word
   position(i, logn).  The vector kernels leave groups of the last levels
   transposed, so only transforms by one kernel set may meet; the inverse
   undoes the forward transform times 2^logn.  Node 1 is the plain cyclic
   transform.  The level routines run one level of one block, butterflies
   [lo, hi) only (multiples of 16), so that several threads can share the
   top level of a big transform. */
struct ntt_kernels {
    const char *name;
    /* a := inverse(forward(a) * forward(b) / R) at `node`, in [0, 2p); b == a
       squares; b is left transformed, or was already (b_ready: only read). */
    void (*convolve)(uint32_t *a, uint32_t *b, int logn, size_t node, const ntt_prime &q, int b_ready);
    /* x := forward(x) at `node`, as convolve leaves b. */
    void (*forward)(uint32_t *x, int logn, size_t node, const ntt_prime &q);
    /* x := inverse(x) at `node`, times 2^logn: undoes forward; inputs in
       [0, 2p), outputs in [0, 2p). */
    void (*inverse)(uint32_t *x, int logn, size_t node, const ntt_prime &q);
    /* One level of one block of 2*half words read from `from` (x itself, or
       words to be copied in), butterflies [lo, hi). */
    void (*forward_level)(uint32_t *x, const uint32_t *from, size_t half, size_t lo, size_t hi, size_t node,
                          const ntt_prime &q);
    /* Two levels, node's and its children's, of one block of 4*quarter words
       in one pass, j in [lo, hi) of [0, quarter): read from `from`, whose
       quarters past the first `rows` read as zeros. */
    void (*forward_level2)(uint32_t *x, const uint32_t *from, int rows, size_t quarter, size_t lo, size_t hi,
                           size_t node, const ntt_prime &q);
    void (*inverse_level)(uint32_t *x, size_t half, size_t lo, size_t hi, size_t node, const ntt_prime &q);
    /* The inverse of forward_level2 in place. */
    void (*inverse_level2)(uint32_t *x, size_t quarter, size_t lo, size_t hi, size_t node, const ntt_prime &q);
    /* acc[j] := a[j] b[j] / R (first) or acc[j] + a[j] b[j] / R, in
       [0, 2p), j in [lo, hi); transforms by one kernel set at one node. */
    void (*pointwise_add)(uint32_t *acc, const uint32_t *a, const uint32_t *b, size_t lo, size_t hi,
                          const ntt_prime &q, int first);
    /* x[i] := x[i] * k / R mod p, in [0, p). */
    void (*scale)(uint32_t *x, size_t lo, size_t hi, uint32_t k, const ntt_prime &q);
    /* The reduction to X^2m - 1 and X^m - i before, and its inverse after,
       the three-quarter transforms (see ntt_kernel_impl.h). */
    void (*fold)(uint32_t *x, size_t m, size_t lo, size_t hi, uint32_t im, const ntt_prime &q);
    /* fold with node 1's level and the next, read from `from` whose sixths
       past the first `rows` read as zeros, j in [lo, hi) of [0, m/2). */
    void (*fold_level2)(uint32_t *x, const uint32_t *from, int rows, size_t m, size_t lo, size_t hi, uint32_t im,
                        const ntt_prime &q);
    void (*unfold)(uint32_t *x, size_t m, size_t lo, size_t hi, const uint32_t *k, const ntt_prime &q);
    /* The same for 2^s + 1 chunks of h words: a mod (X^(2^s h) - 1) and
       a mod (X^h - z), z^(2^s) = -1, and back with the scaling (see
       ntt_kernel_impl.h); columns [lo, hi) of [0, h). */
    void (*fold_wide)(uint32_t *x, size_t h, int s, size_t lo, size_t hi, const uint32_t *zr, const ntt_prime &q);
    void (*unfold_wide)(uint32_t *x, size_t h, int s, size_t lo, size_t hi, const uint32_t *k, const ntt_prime &q);
    /* Garner's first steps on residues r0 < p0, r1 < p1, r2 < p2, words
       [lo, hi): r1 := v1, r2 := v2 in [0, p1), [0, p2) with
       x = r0 + p0 (v1 + p1 v2).  c = {p1, p2, c01, c01q, c02, c02q, c12, c12q}:
       cij = pi^-1 mod pj with its Shoup quotient. */
    void (*garner)(const uint32_t *r0, uint32_t *r1, uint32_t *r2, size_t lo, size_t hi, const uint32_t *c);
    /* The word where forward (or convolve's forward half) of 2^logn words
       leaves the value at leaf i of the block's subtree, i < 2^logn. */
    size_t (*position)(size_t i, int logn);
};

extern const ntt_kernels ntt_kernels_portable;
extern const ntt_kernels ntt_kernels_avx2;
extern const ntt_kernels ntt_kernels_avx512;

/* The kernels ntt_mul uses: KORVEX_NTT_KERNEL=portable|avx2|avx512 forces a
   set (an unknown name or one the CPU cannot run falls back to portable),
   otherwise the widest the CPU supports. */
const ntt_kernels &ntt_select_kernels();

/* Forces a kernel set for the next calls (tests); nullptr
   restores the choice above.  Not thread-safe against running products. */
void ntt_force_kernels(const ntt_kernels *k);

/* 1 when the CPU can run the kernel set. */
int ntt_kernels_supported(const ntt_kernels &k);

#endif
