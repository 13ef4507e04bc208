/* Products beyond one transform's reach, an + bn up to ntt_mul_max_limbs,
   from transforms of at most 2^ntt_top_log words.

   Scheme.  In 32-bit words (X = 2^32), a = sum a_i Y^i and b = sum b_j Y^j
   with Y = X^S: pieces of S words, or b whole when it fills at most half a
   transform (then S = N - b's words, rounded down to 16).  Each piece is
   transformed once per prime at N = 2^log words; the sums
   c_k = sum_(i+j=k) a_i b_j are formed in the transform domain and
   transformed back, so m pieces by n cost m + n forward and m + n - 1
   inverse transforms, about the work of the one transform of 2^k >=
   2 (an + bn) words for which the primes have no roots.  Each a_i b_j has
   at most S + S_b - 1 < N coefficients (S_b = S, or b's words), so the
   cyclic products are exact modulo each prime; c_k's residues are added at
   word k S, which leaves each prime with the residues of the whole
   product's coefficients (all below 2 (an + bn) <= (k_last + 1) S + S_b).

   Exactness.  A coefficient of the product is a sum of at most 2 bn <=
   an + bn <= 2^25 terms below 2^64, so below 2^89 < p0 p1 p2 (2^89.3):
   Chinese remaindering recovers it as in ntt_mul.

   Sums.  All pieces are transformed first; then, a few hundred words at a
   time, every sum is formed from the pieces' words while they sit in the
   first-level cache and written over them: each transform is read from
   memory once, not once per sum it enters, so that shorter transforms with
   more pieces can pay (see cheapest_log).

   Memory.  Per prime, max(pieces, sums) transforms.  The first prime's
   residues wait in the result's own words, the second's in an array as
   long, the third's in a ring of N words: after c_k every word below
   (k + 1) S is final, so it is combined with the other two and carried at
   once.

   Threads.  The whole team takes each step: the top levels of a transform
   by ranges, then its subtrees one at a time, the sums, the last inverse
   levels and the combining by ranges again. */
#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <memory>
#include <vector>

#include "ntt.h"
#include "ntt_parts.h"
#include "team.h"
#include "trace.h"

namespace {

/* Words per pass of the last inverse levels. */
const size_t chunk_words = 1024;
/* Words per pass of the sums: 1 KiB of each piece and each sum, about
   2 (m + n) KiB in the first-level cache. */
const size_t sum_words = 256;
/* The most pieces or sums of one product: the sums of a pass sit on the
   stack (64 KiB at most), and every length chosen keeps below it. */
const int max_slots = 64;

struct long_product : ntt_operands {
    const ntt_prime *q;
    int log;                 /* transforms of n = 2^log words */
    size_t n;
    size_t stride;           /* S: a piece of a, and of b unless b is whole */
    int a_pieces, b_pieces;
    int pairs;               /* levels taken two at a time by ranges above the subtrees */
    std::vector<uint32_t *> slot;  /* a_i at i, b_j at a_pieces + j, then c_k at k */
    uint32_t *second;        /* the second prime's residues */
    uint32_t *ring;          /* the third's, word w at w mod n */
    uint32_t kk[ntt_prime_count];            /* R^2 / n: the scaling after the inverse */
    std::unique_ptr<std::atomic<int>[]> next;  /* per transform, its next subtree */
    std::vector<uint64_t> carry;             /* per step, member and segment: the carry out ... */
    std::vector<size_t> carry_at;            /* ... and the word it enters at */
    int threads;
    int trace_region;        /* each member's whole part is one item of it */
};

int steps(const long_product &lp) { return lp.a_pieces + lp.b_pieces - 1; }

/* Piece i of a (of b when of_b): its words and count. */
const uint32_t *piece(const long_product &lp, bool of_b, int i, size_t &words)
{
    const size_t total = of_b ? lp.bn : lp.an;
    const size_t from = of_b && lp.b_pieces == 1 ? 0 : size_t(i) * lp.stride;
    assert(from < total);
    words = std::min(total - from, of_b && lp.b_pieces == 1 ? total : lp.stride);
    return (of_b ? lp.b : lp.a) + from;
}

int slots(const long_product &lp)
{
    return std::max(lp.a_pieces + (lp.square ? 0 : lp.b_pieces), steps(lp));
}

const uint32_t *b_slot_of(const long_product &lp, int j)
{
    return lp.slot[size_t(lp.square ? j : lp.a_pieces + j)];
}

/* Pair level d (nodes 4^d + block, two levels in one pass) of every block,
   this member's share of its columns. */
void level2_at(const long_product &lp, const ntt_prime &q, uint32_t *x, int d, bool inverse, const team_sync &team)
{
    const size_t quarter = lp.n >> (2 * d + 2), blocks = size_t(1) << (2 * d);
    size_t lo, hi;
    ntt_split(blocks * quarter, team.member, team.members, lo, hi);
    for (size_t j = lo; j < hi;) {
        const size_t b = j / quarter, from = j % quarter, to = std::min(quarter, from + (hi - j));
        uint32_t *y = x + b * 4 * quarter;
        if (inverse) lp.k->inverse_level2(y, quarter, from, to, blocks + b, q);
        else lp.k->forward_level2(y, y, 4, quarter, from, to, blocks + b, q);
        j += to - from;
    }
}

/* The subtrees below the pair levels, handed out one at a time. */
void subtrees(const long_product &lp, const ntt_prime &q, uint32_t *x, bool inverse, int t)
{
    const int units = 1 << (2 * lp.pairs), log = lp.log - 2 * lp.pairs;
    for (int u = lp.next[t]++; u < units; u = lp.next[t]++) {
        uint32_t *y = x + (size_t(u) << log);
        if (inverse) lp.k->inverse(y, log, size_t(units + u), q);
        else lp.k->forward(y, log, size_t(units + u), q);
    }
}

/* Words [j, j + count) of c_k into sum: of a square, the products a_i a_(k-i)
   with i < k - i once and doubled (a product by R, one in Montgomery's
   form), then the middle one. */
void sum_of(const long_product &lp, const ntt_prime &q, int k, size_t j, size_t count, uint32_t *sum,
            const uint32_t *ones)
{
    const int first = std::max(0, k - lp.b_pieces + 1), last = std::min(k, lp.a_pieces - 1);
    if (!lp.square) {
        for (int i = first; i <= last; ++i)
            lp.k->pointwise_add(sum, lp.slot[size_t(i)] + j, b_slot_of(lp, k - i) + j, 0, count, q, i == first);
        return;
    }
    for (int i = first; i < k - i; ++i)
        lp.k->pointwise_add(sum, lp.slot[size_t(i)] + j, lp.slot[size_t(k - i)] + j, 0, count, q, i == first);
    if (first < k - first) lp.k->pointwise_add(sum, sum, ones, 0, count, q, 0);
    if (k % 2 == 0) {
        const uint32_t *middle = lp.slot[size_t(k / 2)] + j;
        lp.k->pointwise_add(sum, middle, middle, 0, count, q, first == k / 2);
    }
}

/* Every c_k := sum of a_i b_(k-i) in the transform domain, over this
   member's share of the words, written over the pieces' slots. */
void sum_all(const long_product &lp, const ntt_prime &q, const team_sync &team)
{
    alignas(64) uint32_t sums[max_slots][sum_words];
    alignas(64) uint32_t ones[sum_words];
    std::fill(ones, ones + sum_words, q.one);
    size_t lo, hi;
    ntt_split(lp.n, team.member, team.members, lo, hi);
    for (size_t j = lo; j < hi; j += sum_words) {
        const size_t count = std::min(hi - j, sum_words);
        for (int k = 0; k < steps(lp); ++k) sum_of(lp, q, k, j, count, sums[k], ones);
        for (int k = 0; k < steps(lp); ++k) std::memcpy(lp.slot[size_t(k)] + j, sums[k], count * sizeof(uint32_t));
    }
}

/* x := the forward transform of {src, words} (zero beyond), the first two
   levels read straight from src.  Ends with the team past a barrier. */
void forward_piece(const long_product &lp, const ntt_prime &q, uint32_t *x, const uint32_t *src, size_t words,
                   int t, const team_sync &team)
{
    const size_t quarter = lp.n / 4;
    size_t lo, hi;
    ntt_split(quarter, team.member, team.members, lo, hi);
    ntt_row_runs(words, quarter, 4, lo, hi, [&](int rows, size_t from, size_t to, bool tail) {
        (tail ? ntt_kernels_portable : *lp.k).forward_level2(x, src, rows, quarter, from, to, 1, q);
    });
    for (int d = 1; d < lp.pairs; ++d) {
        team_wait(team);
        level2_at(lp, q, x, d, false, team);
    }
    team_wait(team);
    subtrees(lp, q, x, false, t);
    team_wait(team);
}

/* d[j] := d[j] + s[j] mod p, both in [0, p). */
void add_mod(uint32_t *d, const uint32_t *s, size_t count, uint32_t p)
{
    for (size_t j = 0; j < count; ++j) {
        const uint32_t t = d[j] + s[j];
        d[j] = t >= p ? t - p : t;
    }
}

/* Words [from, to) of c_k (in [0, p)) into prime qi's residues at word
   k S + from on: stored where no earlier c reached, added elsewhere. */
void add_residues(const long_product &lp, int qi, int k, const uint32_t *src, size_t from, size_t to)
{
    const size_t base = size_t(k) * lp.stride, fresh = k == 0 ? base : base - lp.stride + lp.n;
    const uint32_t p = lp.q[qi].p;
    for (size_t w = base + from, end = std::min(base + to, lp.rn); w < end;) {
        const size_t ring_end = (w | (lp.n - 1)) + 1;
        const size_t e = std::min({end, w < fresh ? fresh : end, qi == 2 ? ring_end : end});
        uint32_t *d = qi == 0 ? lp.rp + w : qi == 1 ? lp.second + w : lp.ring + (w & (lp.n - 1));
        const uint32_t *s = src + (w - base);
        if (w < fresh) add_mod(d, s, e - w, p);
        else std::memcpy(d, s, (e - w) * sizeof(uint32_t));
        w = e;
    }
}

/* c_k back from the transform domain, scaled, into prime qi's residues. */
void inverse_sum(const long_product &lp, int qi, int k, int t, const team_sync &team)
{
    const ntt_prime &q = lp.q[qi];
    uint32_t *x = lp.slot[size_t(k)];
    subtrees(lp, q, x, true, t);
    for (int d = lp.pairs - 1; d >= 1; --d) {
        team_wait(team);
        level2_at(lp, q, x, d, true, team);
    }
    team_wait(team);
    const size_t quarter = lp.n / 4;
    size_t lo, hi;
    ntt_split(quarter, team.member, team.members, lo, hi);
    for (size_t j = lo; j < hi; j += chunk_words) {
        const size_t e = std::min(hi, j + chunk_words);
        lp.k->inverse_level2(x, quarter, j, e, 1, q);
        for (size_t r = 0; r < 4; ++r) {
            lp.k->scale(x + r * quarter, j, e, lp.kk[qi], q);
            add_residues(lp, qi, k, x, r * quarter + j, r * quarter + e);
        }
    }
    team_wait(team);
}

/* After step k of the third prime: the words that no later c_k reaches,
   combined and carried over this member's share; the carry out of each
   stretch is kept for the end. */
void combine_final(long_product &lp, int k, const team_sync &team)
{
    const size_t from = size_t(k) * lp.stride;
    const size_t to = k + 1 == steps(lp) ? lp.rn : std::min(lp.rn, from + lp.stride);
    size_t lo, hi;
    ntt_split(to - from, team.member, team.members, lo, hi);
    const size_t first_slot = (size_t(k) * size_t(lp.threads) + size_t(team.member)) * 2;
    assert(team.member < lp.threads && to - from <= lp.n);  /* so a share wraps round the ring at most once */
    for (size_t w = from + lo, end = from + hi, slot = first_slot; w < end; ++slot) {
        assert(slot < first_slot + 2);
        const size_t e = std::min(end, (w | (lp.n - 1)) + 1);
        lp.carry[slot] =
            ntt_combine_words(*lp.k, lp.rp + w, lp.rp + w, lp.second + w, lp.ring + (w & (lp.n - 1)), e - w);
        lp.carry_at[slot] = e;
        w = e;
    }
    team_wait(team);
}

void long_member(void *argument, const team_sync &team)
{
    long_product &lp = *static_cast<long_product *>(argument);
    trace_item traced(lp.trace_region);
    int t = 0;
    for (int qi = 0; qi < ntt_prime_count; ++qi) {
        const ntt_prime &q = lp.q[qi];
        size_t words;
        for (int i = 0; i < lp.a_pieces; ++i) {
            const uint32_t *src = piece(lp, false, i, words);
            forward_piece(lp, q, lp.slot[size_t(i)], src, words, t++, team);
        }
        for (int j = 0; j < (lp.square ? 0 : lp.b_pieces); ++j) {
            const uint32_t *src = piece(lp, true, j, words);
            forward_piece(lp, q, lp.slot[size_t(lp.a_pieces + j)], src, words, t++, team);
        }
        sum_all(lp, q, team);
        team_wait(team);
        for (int k = 0; k < steps(lp); ++k) {
            inverse_sum(lp, qi, k, t++, team);
            if (qi == 2) combine_final(lp, k, team);
        }
    }
}

int transforms(const long_product &lp)
{
    return ntt_prime_count * ((lp.square ? 0 : lp.b_pieces) + lp.a_pieces + steps(lp));
}

/* The pieces at the transform length lp.n: b whole beside pieces of a
   when it fills at most half a transform, else both in halves of one. */
void set_pieces(long_product &lp)
{
    lp.stride = !lp.square && lp.bn <= lp.n / 2 ? (lp.n - lp.bn) & ~size_t(15) : lp.n / 2;
    const size_t b_stride = lp.square || lp.bn > lp.n / 2 ? lp.stride : lp.bn;
    assert(lp.stride + b_stride <= lp.n && lp.stride >= lp.n / 2);
    lp.a_pieces = int((lp.an + lp.stride - 1) / lp.stride);
    lp.b_pieces = lp.bn == b_stride ? 1 : int((lp.bn + lp.stride - 1) / lp.stride);
    assert(lp.rn <= (size_t(steps(lp)) - 1) * lp.stride + lp.n);  /* every word lies in some c_k */
}

/* The transform length of the least work: transforms of n words cost
   about n log n, the pointwise products n per product of pieces, 3.9 times a
   transform's per word and level (fitted to `ntt_mul_pieces` at logs 20 to
   23 on 2.2M, 4.2M and 6.65M limbs a side, 1 thread: 6.65M runs fastest at
   2^22 words, 2.2M at 2^20, 4.2M at 2^23). */
int cheapest_log(const ntt_operands &operands)
{
    long_product lp;
    static_cast<ntt_operands &>(lp) = operands;
    int best = ntt_top_log;
    double least = 0;
    for (int log = ntt_top_log; log >= 20; --log) {
        lp.n = size_t(1) << log;
        set_pieces(lp);
        if (slots(lp) > max_slots) break;
        const int forward = lp.a_pieces + (lp.square ? 0 : lp.b_pieces);
        const int products = lp.square ? lp.a_pieces * (lp.a_pieces + 1) / 2 : lp.a_pieces * lp.b_pieces;
        const double cost = double(lp.n) * ((forward + steps(lp)) * log + 3.9 * products);
        if (log == ntt_top_log || cost < least) {
            best = log;
            least = cost;
        }
    }
    return best;
}

/* Levels two at a time by ranges above the subtrees: enough subtrees for a
   few per member, none under 2^10 words. */
int pairs_for(int log, int threads)
{
    int pairs = 1;
    while ((1 << (2 * pairs)) < 4 * threads && log - 2 * (pairs + 1) >= 10) ++pairs;
    return pairs;
}

}  // namespace

void ntt_mul_pieces(mp_limb_t *rp, const mp_limb_t *ap, mp_size_t an, const mp_limb_t *bp, mp_size_t bn,
                    int threads, int log)
{
    assert(an >= bn && bn >= 1 && an + bn <= ntt_mul_max_limbs && log <= ntt_top_log && (log >= 8 || log == 0));
    long_product lp;
    ntt_set_operands(lp, rp, ap, an, bp, bn);
    lp.log = log ? log : cheapest_log(lp);
    lp.n = size_t(1) << lp.log;
    set_pieces(lp);
    assert(slots(lp) <= max_slots);
    lp.threads = std::max(1, std::min(threads, ntt_max_team));
    lp.pairs = pairs_for(lp.log, lp.threads);
    lp.q = ntt_primes_for(lp.log);
    for (int i = 0; i < ntt_prime_count; ++i) {
        const uint64_t p = lp.q[i].p, r = (uint64_t(1) << 32) % p;
        lp.kk[i] = uint32_t(r * r % p * ntt_pow_mod(2, p - 1 - uint64_t(lp.log), uint32_t(p)) % p);
    }
    const size_t count = size_t(slots(lp)) + 1;
    const size_t words = count * lp.n + lp.rn;
    uint32_t *buf = ntt_alloc_words(words);
    for (size_t i = 0; i + 1 < count; ++i) lp.slot.push_back(buf + i * lp.n);
    lp.ring = buf + (count - 1) * lp.n;
    lp.second = buf + count * lp.n;
    lp.next.reset(new std::atomic<int>[size_t(transforms(lp))]());
    const size_t carries = size_t(steps(lp)) * size_t(lp.threads) * 2;
    lp.carry.assign(carries, 0);
    lp.carry_at.assign(carries, 0);
    lp.trace_region = trace_region_begin(lp.threads);
    team_run(lp.threads, long_member, &lp);
    trace_region_end(lp.trace_region);
    ntt_free_words(buf, words);
    const mp_size_t rn = an + bn;
    for (size_t c = 0; c < carries; ++c) {
        if (lp.carry[c] == 0) continue;
        const mp_size_t at = mp_size_t(lp.carry_at[c] / 2);
        assert(lp.carry_at[c] % 2 == 0 && at < rn);
        mpn_add_1(rp + at, rp + at, rn - at, lp.carry[c]);
    }
}
