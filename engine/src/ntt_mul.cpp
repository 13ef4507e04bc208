/* {rp, an+bn} := {ap, an} * {bp, bn} by number-theoretic transforms.

   Scheme.  The operands are read as polynomials in X = 2^32 (each limb gives
   two 32-bit coefficients).  Their product polynomial is formed modulo three
   primes p < 2^30 with 2^23 | p - 1, in 32-bit lanes (products by roots
   with Shoup's precomputed quotients, products of two transforms with
   Montgomery's reduction), and recovered by Chinese remaindering; the coefficients are
   then added at their 32-bit offsets.  32-bit lanes give eight products per
   AVX2 instruction (sixteen on AVX-512) against four for 64-bit primes, and
   p < 2^30 leaves room to keep values lazily below 2p or 4p.

   Exactness.  Coefficient k of the product is a sum of at most
   min(2an, 2bn) = 2bn <= an + bn terms below (2^32 - 1)^2.  With
   an + bn <= 2^22 (ntt_mul_max_limbs) it is below 2^22 * 2^64 = 2^86, and
   p0 p1 p2 > 2^89.3, so the residues determine every coefficient.  The
   transforms need a root of unity of order equal to the transform length
   (at most 2^23 = 2 (an + bn) words, and 4m <= 2^23 below), which each prime
   has.  So one transform is exact for every an + bn <= 2^22
   (ntt_one_transform_limbs); beyond it the primes lack the roots, and
   ntt_mul_pieces (ntt_long.cpp) forms the product from pieces.

   Lengths.  The cyclic product of length 2^k is exact when the product has
   fewer than 2^k coefficients.  For lengths up to (2^s + 1) h (h a power of
   two, s = 1, 2, 3) the product is formed modulo X^(2^s h) - 1 and modulo
   X^h - z (z a primitive 2^(s+1)-th root of unity, so z^(2^s) = -1)
   instead: two transforms of 2^s h and h words whose moduli multiply to a
   polynomial of degree (2^s + 1) h, subtrees of one tree of roots (see
   ntt.h).  With 2, 3, 5 and 9 pieces a product pays at most 4/3 of its own
   length in transform words, and 9/8 just above a power of two, where a
   power of two alone could cost twice.  The fold into the two moduli and
   back costs about two products per word and prime, a tenth of a transform
   (`korvex-bench --mul --limbs 262144 270008 --repeat 5`, ntt 1T: 0.0230 s
   for 2^20 words, 0.0295 s for 9 2^17).

   Cache.  Transforms recurse depth first down to blocks of 64 KiB; each
   such block goes through both forward transforms, the pointwise product and
   the inverse while it stays in the cache, so only the levels whose blocks
   exceed the caches stream through memory, and each root is read once for
   both operands.  Inside it, blocks of 16 KiB take their remaining levels in
   the first-level cache, two levels per pass; the last levels, whose
   butterflies lie within one vector, run on groups of blocks transposed so
   that each butterfly is between whole vectors.  Blocks deeper than the
   root tables reach are twisted onto them (table_max_log).

   Memory.  A product alone, or a team's big product, forms the primes one
   after the other in three buffers of the transform's length (see struct
   product); smaller team products run the primes side by side in six.

   Threads.  See multiply() and multiply_serial(): the top levels and the
   final passes are split by ranges, the subtrees below them are handed out
   whole; the carries between ranges are added at the end. */
#include <algorithm>
#include <cassert>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "ntt.h"
#include "ntt_parts.h"
#include "team.h"
#include "trace.h"

namespace {

const int prime_count = ntt_prime_count;
/* Below this many transform words a team costs more in waking and waiting
   than it saves (about 16 000 limbs in each of two equal operands). */
const size_t team_words = size_t(1) << 16;

/* A team of many threads pays from a quarter of that: the division's first
   Newton steps, on one thread below team_words, then leave the critical path
   of a 4M run as a 64-processor machine (its division 11 instead of 15 ms,
   medians of 4 traces of KORVEX_PROCS=64 OMP_NUM_THREADS=64 KORVEX_TRACE=F
   korvex-bench-measure --measure --label 4M). */
const int big_team_threads = 8;
const size_t big_team_words = size_t(1) << 14;

/* The fewest transform words a product of `threads` threads runs as a team. */
size_t least_team_words(int threads) { return threads >= big_team_threads ? big_team_words : team_words; }

/* From this many words per buffer (16 MiB) a team also forms the primes one
   after the other, in three buffers instead of six: side by side is about a
   tenth faster, but at the last join's size it would hold 100 MiB more. */
const size_t serial_team_words = size_t(1) << 22;

/* A team smaller than the machine runs beside other products (the join
   passes of a big machine): from this many words it forms the primes one
   after the other, so that the buffers of the products beside each other do
   not add up to twice those of a product alone (at 32M as a 16-processor
   machine, peak 530 against 405 MiB: KORVEX_PROCS=16 OMP_NUM_THREADS=16
   korvex-bench-measure --measure --label 32M under /usr/bin/time). */
const size_t serial_beside_words = size_t(1) << 20;

/* A team of more members also forms the primes one after the other: its units
   reach deep enough to keep every member busy prime by prime, and teams that
   big run beside others (a big machine's join passes), whose six buffers
   each would add up to twice the memory of the three. */
const int serial_team_threads = 4;

/* The smallest transform (a power of two, or three quarters of one, times 16). */
const int min_log = 6;

/* The widest spread of pieces (see shape_for): up to 2^max_spread + 1. */
const int max_spread = 3;
const int max_spread_chunks = 1 << max_spread;
const int max_pieces = max_spread_chunks + 1;

/* The pieces of a spread: 2 (cyclic), then 2^spread + 1. */
int pieces_for(int spread) { return spread == 0 ? 2 : (1 << spread) + 1; }

uint32_t inv_mod(uint32_t a, uint32_t p) { return ntt_pow_mod(a, p - 2, p); }

/* One product, in pieces of 2^piece_log words (see shape_for): the
   cyclic shape (spread 0) has two, nodes 2 and 3; the three-quarter shape
   (spread 1) three, 2m at node 1 and m at node 6; a wider spread s has
   2^s + 1, the first 2^s a cyclic transform of their own (node 1 of a tree
   half the size, whose nodes are those under node 2, one level up, so
   that they reach less deep into the root tables) and the last at node
   3 2^s.

   Buffers.  With the primes side by side (a team, below serial_team_words)
   each prime has a buffer per operand.  One prime after another needs only
   the working buffers of the second and third primes and one for the second
   operand: the first prime's residue waits in the result's own words. */
struct product : ntt_operands {
    const ntt_prime *q;      /* the primes and their root tables */
    int spread;
    int piece_log;
    size_t words;            /* per operand and prime */
    int operands;            /* 1 when squaring */
    bool b_ready;            /* the second operand comes transformed (ntt_prepare) */
    bool serial;             /* the primes one after another */
    uint32_t *slot[prime_count];      /* where prime i transforms the first operand */
    uint32_t *b_slot[prime_count];    /* ... and the second (the first's when squaring) */
    uint32_t *residue[prime_count];   /* where Chinese remaindering reads prime i */
    uint32_t scale[prime_count][4];  /* K, 2K, iK (unfold, scale), iR (fold) */
    uint32_t fold_k[prime_count][max_spread_chunks];        /* z^k R (fold_wide) */
    uint32_t unfold_k[prime_count][max_spread_chunks + 2];  /* K z^k, 2K, 2^s K (unfold_wide) */
    uint64_t *carry;         /* one per thread and piece */
    std::atomic<int> next_unit[prime_count];  /* phase B's work lists (one per prime when serial) */
    int depth;               /* a team's units are the blocks this many levels below the top */
    int trace_steps[64];     /* a traced team's steps between barriers, in order */
};

/* Buffer count and the slots within buf (see struct product). */
int buffers_needed(const product &pr)
{
    const bool one_operand = pr.square || pr.b_ready;
    if (pr.serial) return one_operand ? prime_count - 1 : prime_count;
    return one_operand ? prime_count : 2 * prime_count;
}

/* A prepared second operand (ready) brings its own transforms. */
void assign_slots(product &pr, uint32_t *buf, const ntt_operand *ready)
{
    for (int i = 0; i < prime_count; ++i) {
        const int own = pr.serial ? (i == 0 ? 0 : i - 1) : i;
        pr.slot[i] = buf + size_t(own) * pr.words;
        const int second = pr.serial ? prime_count - 1 : prime_count + i;
        pr.b_slot[i] = ready ? ready->buf + size_t(i) * pr.words
                       : pr.square ? pr.slot[i]
                                   : buf + size_t(second) * pr.words;
        pr.residue[i] = pr.serial && i == 0 ? pr.rp : pr.slot[i];
    }
}

/* The output order of the pieces: piece c holds result words [c h, (c + 1) h),
   h = half_of, transformed at node piece_node. */
size_t half_of(const product &pr) { return size_t(1) << pr.piece_log; }

int pieces_of(const product &pr) { return pieces_for(pr.spread); }

size_t piece_node(const product &pr, int c)
{
    const int s = pr.spread == 0 ? 1 : pr.spread;
    return c < (1 << s) ? (size_t(1) << s) + size_t(c) : size_t(3) << s;
}

bool quarter(const product &pr) { return pr.spread == 1; }

bool wide(const product &pr) { return pr.spread >= 2; }

/* Node 1's level over [lo, hi) of the operand {src, n} (zero beyond n) into
   x: butterflies where both halves have words, the lower half twice where
   only it has (a butterfly with 0 gives (a, a)), zeros past both. */
void load_level(const ntt_kernels &k, uint32_t *x, const uint32_t *src, size_t n, size_t half, size_t lo,
                size_t hi, const ntt_prime &q)
{
    const size_t both = std::clamp(n > half ? n - half : 0, lo, hi), lower = std::clamp(n, both, hi);
    const size_t whole = lo + ((both - lo) & ~size_t(15));
    k.forward_level(x, src, half, lo, whole, 1, q);
    ntt_kernels_portable.forward_level(x, src, half, whole, both, 1, q);
    if (lower > both) {
        std::memcpy(x + both, src + both, (lower - both) * sizeof(uint32_t));
        std::memcpy(x + half + both, src + both, (lower - both) * sizeof(uint32_t));
    }
    if (hi > lower) {
        std::memset(x + lower, 0, (hi - lower) * sizeof(uint32_t));
        std::memset(x + half + lower, 0, (hi - lower) * sizeof(uint32_t));
    }
}

/* Operand o for prime i at depth 2 over [lo, hi) of half a piece: node 1's
   level and the next (or, folded, the fold with them) in one pass, read
   straight from the operand. */
void load_operand2(const product &pr, int i, int o, size_t lo, size_t hi)
{
    const ntt_prime &q = pr.q[i];
    const size_t h = half_of(pr) / 2;
    const uint32_t *src = o ? pr.b : pr.a;
    uint32_t *x = o ? pr.b_slot[i] : pr.slot[i];
    ntt_row_runs(o ? pr.bn : pr.an, h, quarter(pr) ? 6 : 4, lo, hi, [&](int rows, size_t from, size_t to, bool tail) {
        const ntt_kernels &k = tail ? ntt_kernels_portable : *pr.k;
        if (quarter(pr)) k.fold_level2(x, src, rows, half_of(pr), from, to, pr.scale[i][3], q);
        else k.forward_level2(x, src, rows, h, from, to, 1, q);
    });
}

/* Columns [lo, hi) of every piece from the operand {src, n} (zero beyond n). */
void copy_columns(const product &pr, uint32_t *x, const uint32_t *src, size_t n, size_t lo, size_t hi)
{
    const size_t half = half_of(pr);
    for (int c = 0; c < pieces_of(pr); ++c) {
        const size_t from = c * half + lo, to = c * half + hi;
        if (from < n) std::memcpy(x + from, src + from, ((to < n ? to : n) - from) * sizeof(uint32_t));
        if (to > n) {
            const size_t z = from > n ? from : n;
            std::memset(x + z, 0, (to - z) * sizeof(uint32_t));
        }
    }
}

/* Visits the butterflies of the levels from node 2 down to the pieces of
   a wide spread that touch columns [lo, hi) of the pieces, top level
   first: level d has 2^d blocks, distance h 2^(s-1-d), at nodes 2^d + b of
   the half-size tree rooted at node 2.
   A column's words pair only with the same column of other pieces, so a
   range of columns needs no other range's. */
template <class Level>
void node2_levels(const product &pr, size_t lo, size_t hi, bool inverse, Level level)
{
    const int s = pr.spread;
    for (int step = 0; step < s; ++step) {
        const int d = inverse ? s - 1 - step : step;
        const size_t distance = half_of(pr) << (s - 1 - d);
        for (size_t b = 0; b < (size_t(1) << d); ++b)
            for (size_t t = 0; t < (size_t(1) << (s - 1 - d)); ++t)
                level(b * 2 * distance, distance, t * half_of(pr) + lo, t * half_of(pr) + hi, (size_t(1) << d) + b);
    }
}

/* Columns a chunk at a time, so that the fold and the levels below it find
   their words in the cache. */
const size_t wide_chunk = 1024;

/* A wide spread's operand over columns [lo, hi): copied in, folded, and
   taken down from node 2 to the pieces. */
void load_wide(const product &pr, int i, uint32_t *x, const uint32_t *src, size_t n, size_t lo, size_t hi)
{
    const ntt_kernels &k = *pr.k;
    const ntt_prime &q = pr.q[i];
    for (size_t j = lo; j < hi; j += wide_chunk) {
        const size_t e = std::min(hi, j + wide_chunk);
        copy_columns(pr, x, src, n, j, e);
        k.fold_wide(x, half_of(pr), pr.spread, j, e, pr.fold_k[i], q);
        node2_levels(pr, j, e, false, [&](size_t at, size_t distance, size_t from, size_t to, size_t node) {
            k.forward_level(x + at, x + at, distance, from, to, node, q);
        });
    }
}

/* Operand o for prime i over the top level's range [lo, hi): copied in
   and folded, then the first forward level of node 1; or, unfolded, that
   level read straight from the operand. */
void load_operand(const product &pr, int i, int o, size_t lo, size_t hi)
{
    const ntt_kernels &k = *pr.k;
    const size_t half = half_of(pr);
    const uint32_t *src = o ? pr.b : pr.a;
    const size_t n = o ? pr.bn : pr.an;
    uint32_t *x = o ? pr.b_slot[i] : pr.slot[i];
    if (wide(pr)) {
        load_wide(pr, i, x, src, n, lo, hi);
        return;
    }
    if (!quarter(pr)) {
        load_level(k, x, src, n, half, lo, hi, pr.q[i]);
        return;
    }
    copy_columns(pr, x, src, n, lo, hi);
    k.fold(x, half, lo, hi, pr.scale[i][3], pr.q[i]);
    k.forward_level(x, x, half, lo, hi, 1, pr.q[i]);
}

/* Phase A for prime i: the operands that still need it. */
void load_prime(const product &pr, int i, size_t lo, size_t hi)
{
    for (int o = 0; o < (pr.b_ready ? 1 : pr.operands); ++o) load_operand(pr, i, o, lo, hi);
}

/* Phase A and the second forward level at depth 2, over [lo, hi) of half a
   piece: one pass over memory instead of two or four. */
void load_prime2(const product &pr, int i, size_t lo, size_t hi)
{
    for (int o = 0; o < (pr.b_ready ? 1 : pr.operands); ++o) load_operand2(pr, i, o, lo, hi);
}

/* Unit u of prime i at depth d: block u mod 2^(d-1) of piece u / 2^(d-1),
   2^(piece_log - d + 1) words at node piece_node << (d-1) | block.  Both
   forward transforms below that depth, the pointwise product and the
   inverse, depth first. */
void convolve_unit(const product &pr, int i, int u, int depth)
{
    const int below = depth - 1;
    const int c = u >> below;
    const size_t k = size_t(u) & ((size_t(1) << below) - 1);
    const int log = pr.piece_log - below;
    const size_t node = (piece_node(pr, c) << below) | k;
    const size_t offset = size_t(c) * half_of(pr) + (k << log);
    pr.k->convolve(pr.slot[i] + offset, pr.b_slot[i] + offset, log, node, pr.q[i], pr.b_ready);
}

/* One level of prime i's every block at `depth` (2^(depth-1) per piece),
   forward or inverse, over this thread's share of the level's butterflies:
   a team's units below the top levels, so that a big team has enough. */
void level_at_depth(const product &pr, int i, int depth, bool inverse, int tid, int nth)
{
    const int below = depth - 1;
    const size_t block = size_t(1) << (pr.piece_log - below), half = block / 2;
    const size_t per_piece = size_t(1) << below;
    size_t lo, hi;
    ntt_split(size_t(pieces_of(pr)) * per_piece * half, tid, nth, lo, hi);
    const int operands = inverse || pr.b_ready ? 1 : pr.operands;
    for (size_t j = lo; j < hi;) {
        const size_t b = j / half, from = j % half, to = std::min(half, from + (hi - j));
        const size_t c = b / per_piece, k = b % per_piece;
        const size_t node = (piece_node(pr, int(c)) << below) | k, offset = c * half_of(pr) + k * block;
        for (int o = 0; o < operands; ++o) {
            uint32_t *x = (o ? pr.b_slot[i] : pr.slot[i]) + offset;
            if (inverse) pr.k->inverse_level(x, half, from, to, node, pr.q[i]);
            else pr.k->forward_level(x, x, half, from, to, node, pr.q[i]);
        }
        j += to - from;
    }
}

/* The depth of a team's units: from `base` (the levels the load takes) down
   while the units number fewer than two per member and stay big enough to
   be worth a unit.  Two members keep the base depth. */
int team_depth(const product &pr, int base, int units_per_depth, int nth)
{
    int depth = base;
    while ((units_per_depth << (depth - 1)) < 2 * nth && pr.piece_log - depth >= 10 && depth < 8) ++depth;
    return depth;
}

/* A wide spread's phase C over columns [lo, hi): from the pieces up to
   node 2, then the unfolding with the scaling. */
void finish_wide(const product &pr, int i, size_t lo, size_t hi)
{
    const ntt_kernels &k = *pr.k;
    const ntt_prime &q = pr.q[i];
    uint32_t *x = pr.slot[i];
    for (size_t j = lo; j < hi; j += wide_chunk) {
        const size_t e = std::min(hi, j + wide_chunk);
        node2_levels(pr, j, e, true, [&](size_t at, size_t distance, size_t from, size_t to, size_t node) {
            k.inverse_level(x + at, distance, from, to, node, q);
        });
        k.unfold_wide(x, half_of(pr), pr.spread, j, e, pr.unfold_k[i], q);
    }
}

/* Phase C for prime i over [lo, hi): the last inverse level and the
   scaling (or the unfolding). */
void finish_prime(const product &pr, int i, size_t lo, size_t hi)
{
    const ntt_kernels &k = *pr.k;
    const size_t half = half_of(pr);
    uint32_t *x = pr.slot[i];
    if (wide(pr)) {
        finish_wide(pr, i, lo, hi);
        return;
    }
    k.inverse_level(x, half, lo, hi, 1, pr.q[i]);
    if (quarter(pr)) {
        k.unfold(x, half, lo, hi, pr.scale[i], pr.q[i]);
    } else {
        k.scale(x, lo, hi, pr.scale[i][0], pr.q[i]);
        k.scale(x, half + lo, half + hi, pr.scale[i][0], pr.q[i]);
    }
}

/* The last two inverse levels at depth 2 and the scaling (or the
   unfolding), over [lo, hi) of half a piece, a chunk at a time so that the
   scaling, and the first prime's move to the result words (see
   park_first_residue), find the words in the cache. */
void finish_prime2(const product &pr, int i, size_t lo, size_t hi)
{
    const ntt_kernels &k = *pr.k;
    const ntt_prime &q = pr.q[i];
    const size_t half = half_of(pr), h = half / 2, chunk = 1024;
    uint32_t *x = pr.slot[i];
    for (size_t j = lo; j < hi; j += chunk) {
        const size_t e = std::min(hi, j + chunk);
        if (quarter(pr)) {
            for (int c = 0; c < 3; ++c) k.inverse_level(x + c * half, h, j, e, piece_node(pr, c), q);
            for (size_t t : {size_t(0), h}) {
                k.inverse_level(x, half, t + j, t + e, 1, q);
                k.unfold(x, half, t + j, t + e, pr.scale[i], q);
            }
        } else {
            k.inverse_level2(x, h, j, e, 1, q);
            for (size_t r = 0; r < 4; ++r) k.scale(x + r * h, j, e, pr.scale[i][0], q);
        }
        for (size_t r = 0; i == 0 && r < size_t(2 * pieces_of(pr)); ++r) {
            const size_t from = r * h + j, to = std::min(r * h + e, pr.rn);
            if (from < to) std::memcpy(pr.rp + from, x + from, (to - from) * sizeof(uint32_t));
        }
    }
}

/* The first prime's residue over [lo, hi) of every piece into the result
   words, which hold it until the remaindering. */
void park_first_residue(const product &pr, size_t lo, size_t hi)
{
    const size_t half = half_of(pr);
    for (int c = 0; c < pieces_of(pr); ++c) {
        const size_t from = c * half + lo, to = c * half + hi < pr.rn ? c * half + hi : pr.rn;
        if (from < to) std::memcpy(pr.rp + from, pr.slot[0] + from, (to - from) * sizeof(uint32_t));
    }
}

/* Garner's steps and the carry pass over the range's pieces of the result.
   The vector kernels stop before the result's end (the first residue may
   sit there); the last words take the one-lane kernel. */
void combine_range(product &pr, size_t lo, size_t hi, int tid, int nth)
{
    const size_t half = half_of(pr);
    for (int c = 0; c < pieces_of(pr) && lo < hi; ++c) {
        const size_t from = c * half + lo;
        if (from >= pr.rn) break;
        const size_t to = c * half + hi < pr.rn ? c * half + hi : pr.rn;
        pr.carry[c * nth + tid] = ntt_combine_words(*pr.k, pr.rp + from, pr.residue[0] + from, pr.residue[1] + from,
                                                    pr.residue[2] + from, to - from);
    }
}

/* For `primes` primes from `first`, past the levels the load took (depth
   `base`): the ranged levels down to the team's depth, the units handed out
   one by one, and the ranged levels back up, a barrier after each. */
void deep_phases(product &pr, const team_sync &team, int first, int primes, int base, int &step)
{
    for (int d = base; d < pr.depth; ++d, ++step) {
        team_wait(team);
        trace_item traced(pr.trace_steps[step]);
        for (int i = first; i < first + primes; ++i) level_at_depth(pr, i, d, false, team.member, team.members);
    }
    team_wait(team);
    const int per_prime = pieces_of(pr) << (pr.depth - 1), units = primes * per_prime;
    std::atomic<int> &next = pr.next_unit[first];
    for (int u = next++; u < units; u = next++) {
        trace_item traced(pr.trace_steps[step]);
        convolve_unit(pr, first + u / per_prime, u % per_prime, pr.depth);
    }
    ++step;
    for (int d = pr.depth - 1; d >= base; --d, ++step) {
        team_wait(team);
        trace_item traced(pr.trace_steps[step]);
        for (int i = first; i < first + primes; ++i) level_at_depth(pr, i, d, true, team.member, team.members);
    }
    team_wait(team);
}

/* The primes side by side, in three phases with two barriers, so a team
   loses little to waiting even on a busy machine:
   A. per range of the top level: load_prime for every prime;
   B. the units, all of one size, handed out one by one;
   C. per range again: finish_prime for every prime, then combine_range. */
void multiply(product &pr, const team_sync &team)
{
    const int tid = team.member, nth = team.members;
    int step = 0;
    size_t lo, hi;
    ntt_split(half_of(pr), tid, nth, lo, hi);
    {
        trace_item traced(lo < hi ? pr.trace_steps[step] : -1);
        for (int i = 0; i < prime_count && lo < hi; ++i) load_prime(pr, i, lo, hi);
    }
    ++step;
    deep_phases(pr, team, 0, prime_count, 1, step);
    trace_item traced(lo < hi ? pr.trace_steps[step] : -1);
    for (int i = 0; i < prime_count && lo < hi; ++i) finish_prime(pr, i, lo, hi);
    combine_range(pr, lo, hi, tid, nth);
}

/* A serial team's depth after the load: two levels in one pass for the
   narrow spreads (each piece split once more), the pieces themselves for
   the wide ones, which have five or nine. */
int serial_base(const product &pr, int nth) { return nth > 1 && !wide(pr) ? 2 : 1; }

/* The primes one after another, each through the same phases.  A team
   splits every piece once more, so that two or three pieces still give
   each member an equal share of units, and takes the top two levels each
   way in one pass over memory. */
void multiply_serial(product &pr, const team_sync &team)
{
    const int tid = team.member, nth = team.members;
    const int base = serial_base(pr, nth);
    int step = 0;
    size_t lo, hi, lo2, hi2;
    ntt_split(half_of(pr), tid, nth, lo, hi);
    ntt_split(half_of(pr) / 2, tid, nth, lo2, hi2);
    const bool has_range = base == 2 ? lo2 < hi2 : lo < hi;
    for (int i = 0; i < prime_count; ++i) {
        {
            trace_item traced(has_range ? pr.trace_steps[step] : -1);
            if (base == 2) {
                if (lo2 < hi2) load_prime2(pr, i, lo2, hi2);
            } else if (lo < hi) {
                load_prime(pr, i, lo, hi);
            }
        }
        ++step;
        deep_phases(pr, team, i, 1, base, step);
        {
            trace_item traced(has_range ? pr.trace_steps[step] : -1);
            if (base == 2) {
                if (lo2 < hi2) finish_prime2(pr, i, lo2, hi2);
            } else if (lo < hi) {
                finish_prime(pr, i, lo, hi);
                if (i == 0) park_first_residue(pr, lo, hi);
            }
        }
        ++step;
        team_wait(team);
    }
    trace_item traced(lo < hi ? pr.trace_steps[step] : -1);
    if (lo < hi) combine_range(pr, lo, hi, tid, nth);
}

/* Steps between a team's barriers, in the order the members pass them. */
int team_steps(const product &pr, int nth)
{
    if (!pr.serial) return 2 * pr.depth + 1;
    const int base = serial_base(pr, nth);
    return prime_count * (3 + 2 * (pr.depth - base)) + 1;
}

}  // namespace

namespace {

/* The shortest transform for a product of `limbs` limbs (2 limbs - 1
   coefficients): 2^log words, or 3 2^qlog (quarter). */
struct shape {
    int spread;
    int piece_log;
    size_t words;
};

/* The fewest words that hold the product's coefficients, as 2, 3, 5 or 9
   pieces of a power of two, with the whole tree (2^(spread+1) pieces)
   within the roots' order; the narrower spread on a tie. */
shape shape_for(mp_size_t limbs)
{
    const size_t coefficients = 2 * size_t(limbs) - 1;
    shape best{0, ntt_top_log - 1, size_t(1) << ntt_top_log};
    for (int spread = 0; spread <= max_spread; ++spread) {
        const size_t pieces = size_t(pieces_for(spread));
        int log = min_log - 2;
        while ((pieces << log) < coefficients) ++log;
        if (log + spread + 1 <= ntt_top_log && (pieces << log) < best.words) best = {spread, log, pieces << log};
    }
    assert(best.words >= coefficients);
    return best;
}

/* fold_wide's and unfold_wide's constants for prime i: z = w_(2^(s+1)),
   the root at node 3 2^(s-1); kk = K. */
void set_wide_constants(product &pr, int i, uint64_t kk)
{
    const ntt_prime &q = pr.q[i];
    const uint64_t p = q.p, r = (uint64_t(1) << 32) % p, z = q.fwd[size_t(3) << (pr.spread - 1)];
    const size_t top = size_t(1) << pr.spread;
    uint64_t zk = 1;
    for (size_t k = 0; k < top; ++k, zk = zk * z % p) {
        pr.fold_k[i][k] = uint32_t(zk * r % p);
        pr.unfold_k[i][k] = uint32_t(kk * zk % p);
    }
    assert(zk == p - 1);  /* z^(2^s) = -1 */
    pr.unfold_k[i][top] = uint32_t(2 * kk % p);
    pr.unfold_k[i][top + 1] = uint32_t(kk * top % p);
}

/* The transform shape for a product of `limbs` limbs, its tables and scales. */
void set_shape(product &pr, mp_size_t limbs, const ntt_prime *tables)
{
    const shape s = shape_for(limbs);
    pr.spread = s.spread;
    pr.piece_log = s.piece_log;
    pr.words = s.words;
    const int transform_log = pr.piece_log + pr.spread + 1;
    pr.q = tables ? tables : ntt_primes_for(transform_log);

    for (int i = 0; i < prime_count; ++i) {
        const uint32_t p = pr.q[i].p;
        const uint64_t r2 = (uint64_t(1) << 32) % p * ((uint64_t(1) << 32) % p) % p;
        const uint64_t kk = r2 * inv_mod(ntt_pow_mod(2, transform_log, p), p) % p;
        const uint64_t im = pr.q[i].fwd[3];  /* the fourth root of unity */
        pr.scale[i][0] = uint32_t(kk);
        pr.scale[i][1] = uint32_t(2 * kk % p);
        pr.scale[i][2] = uint32_t(im * kk % p);
        pr.scale[i][3] = uint32_t(im * ((uint64_t(1) << 32) % p) % p);
        if (wide(pr)) set_wide_constants(pr, i, kk);
    }
}

void set_operands(product &pr, mp_limb_t *rp, const mp_limb_t *ap, mp_size_t an, const mp_limb_t *bp,
                  mp_size_t bn)
{
    ntt_set_operands(pr, rp, ap, an, bp, bn);
    pr.operands = pr.square ? 1 : 2;
    pr.b_ready = false;
}

void product_member(void *argument, const team_sync &team)
{
    product &pr = *static_cast<product *>(argument);
    if (pr.serial) multiply_serial(pr, team);
    else multiply(pr, team);
}

/* Runs the product on `threads` threads (its buffers in place) and adds the
   carry out of each range at the range's end. */
void run_product(product &pr, int threads)
{
    uint64_t carries[max_pieces * ntt_max_team] = {0};
    assert(pieces_of(pr) <= max_pieces && threads <= ntt_max_team);
    pr.carry = carries;
    for (std::atomic<int> &u : pr.next_unit) u = 0;
    for (int &step : pr.trace_steps) step = -1;
    pr.depth = threads == 1 ? 1
               : pr.serial ? team_depth(pr, serial_base(pr, threads), pieces_of(pr), threads)
                           : team_depth(pr, 1, prime_count * pieces_of(pr), threads);
    int used = 1;
    if (threads > 1) {
        for (int s = 0; s < team_steps(pr, threads); ++s) pr.trace_steps[s] = trace_region_begin(threads);
        used = team_run(threads, product_member, &pr);
        trace_region_end(pr.trace_steps[0]);
    } else {
        multiply_serial(pr, team_sync{0, 1, nullptr});
    }
    mp_limb_t *rp = reinterpret_cast<mp_limb_t *>(pr.rp);
    const mp_size_t rn = mp_size_t(pr.rn / 2);
    const size_t half = half_of(pr);
    for (int c = 0; c < pieces_of(pr); ++c)
        for (int t = 0; t < used; ++t) {
            size_t lo, hi;
            ntt_split(half, t, used, lo, hi);
            const size_t end = c * half + hi;
            if (lo < hi && end < pr.rn && carries[c * used + t])
                mpn_add_1(rp + end / 2, rp + end / 2, rn - mp_size_t(end / 2), carries[c * used + t]);
        }
}

}  // namespace

bool ntt_mul_splits(mp_size_t limbs)
{
    return limbs > ntt_one_transform_limbs || shape_for(limbs).words >= team_words;
}

void ntt_mul(mp_limb_t *rp, const mp_limb_t *ap, mp_size_t an, const mp_limb_t *bp, mp_size_t bn, int threads)
{
    if (an + bn > ntt_one_transform_limbs) {
        ntt_mul_pieces(rp, ap, an, bp, bn, threads, 0);
        return;
    }
    product pr;
    set_operands(pr, rp, ap, an, bp, bn);
    set_shape(pr, an + bn, nullptr);
    if (threads > ntt_max_team) threads = ntt_max_team;
    const bool team = threads > 1 && pr.words >= least_team_words(threads);
    const bool beside = threads < team_most_threads();
    pr.serial = !team || pr.words >= (beside ? serial_beside_words : serial_team_words) ||
                threads > serial_team_threads;
    const size_t words = size_t(buffers_needed(pr)) * pr.words;
    uint32_t *buf = ntt_alloc_words(words);
    assign_slots(pr, buf, nullptr);
    run_product(pr, team ? threads : 1);
    ntt_free_words(buf, words);
}

void ntt_prepare(ntt_operand *b, const mp_limb_t *bp, mp_size_t bn, mp_size_t product_limbs)
{
    product pr;
    set_operands(pr, nullptr, nullptr, 0, bp, bn);
    set_shape(pr, product_limbs, nullptr);
    b->bp = bp;
    b->bn = bn;
    b->product_limbs = product_limbs;
    b->tables = pr.q;
    b->kernels = pr.k;
    b->words = pr.words;
    b->buf = ntt_alloc_words(prime_count * pr.words);
    for (int i = 0; i < prime_count; ++i) {
        pr.b_slot[i] = b->buf + size_t(i) * pr.words;
        load_operand(pr, i, 1, 0, half_of(pr));
        for (int c = 0; c < pieces_of(pr); ++c)
            pr.k->forward(pr.b_slot[i] + size_t(c) * half_of(pr), pr.piece_log, piece_node(pr, c), pr.q[i]);
    }
}

void ntt_mul_prepared(mp_limb_t *rp, const mp_limb_t *ap, mp_size_t an, const ntt_operand *b)
{
    if (an + b->bn > b->product_limbs) std::abort();
    product pr;
    set_operands(pr, rp, ap, an, b->bp, b->bn);
    set_shape(pr, b->product_limbs, static_cast<const ntt_prime *>(b->tables));
    pr.k = b->kernels;
    pr.b_ready = true;
    pr.serial = true;
    const size_t words = size_t(buffers_needed(pr)) * pr.words;
    uint32_t *buf = ntt_alloc_words(words);
    assign_slots(pr, buf, b);
    run_product(pr, 1);
    ntt_free_words(buf, words);
}

void ntt_release(ntt_operand *b)
{
    ntt_free_words(b->buf, prime_count * b->words);
    b->buf = nullptr;
}
