/* Factored binary splitting of the Chudnovsky series over a block's range,
   on the block's stack of slots. */
#include <cassert>
#include <algorithm>
#include <cstdlib>

#include "clocks.h"
#include "messages.h"
#include "mul.h"
#include "run_state.h"
#include "series.h"
#include "stop_request.h"

/* n fresh integers, or nullptr when the array cannot be had. */
static mpz_t *make_integers(int32_t n)
{
    mpz_t *v = static_cast<mpz_t *>(std::malloc(sizeof(mpz_t) * static_cast<size_t>(n)));
    if (!v) return nullptr;
    for (int32_t i = 0; i < n; ++i) mpz_init(v[i]);
    return v;
}

static void free_lists(factor_list *v, int32_t n)
{
    if (!v) return;
    for (int32_t i = 0; i < n; ++i) clear_factors(&v[i]);
    std::free(v);
}

/* n empty factor lists, or nullptr with nothing held when memory runs out. */
static factor_list *make_lists(int32_t n)
{
    factor_list *v = static_cast<factor_list *>(std::calloc(static_cast<size_t>(n), sizeof(factor_list)));
    if (!v) return nullptr;
    for (int32_t i = 0; i < n; ++i) {
        if (!init_factors(&v[i])) {
            free_lists(v, i);
            return nullptr;
        }
    }
    return v;
}

static void free_integers(mpz_t *&v, int32_t from, int32_t to, bool release_array)
{
    if (!v) return;
    for (int32_t i = from; i < to; ++i) mpz_clear(v[i]);
    if (release_array) {
        std::free(v);
        v = nullptr;
    }
}

int make_slots(block_table *t, int32_t cores, int32_t depth, sieve_table *sieve)
{
    t->slot_depth = depth;
    t->count = 0;
    t->sieve = sieve;
    t->sets = static_cast<block_set *>(std::calloc(static_cast<size_t>(cores), sizeof(block_set)));
    if (!t->sets) return 0;
    t->count = cores;
    for (int32_t i = 0; i < cores; ++i) {
        block_set *set = &t->sets[i];
        set->p = make_integers(depth);
        set->q = make_integers(depth);
        set->g = make_integers(depth);
        set->live_slots = depth;
        if (!set->p || !set->q || !set->g) return 0;
    }
    return 1;
}

int make_block_lists(block_table *t)
{
    const int32_t depth = t->slot_depth;
    for (int32_t i = 0; i < t->count; ++i) {
        block_set *set = &t->sets[i];
        set->pf = make_lists(depth);
        set->gf = make_lists(depth);
        const int scratch_made = init_factor_scratch(&set->scratch);
        if (!set->pf || !set->gf || !scratch_made) {
            free_lists(set->pf, depth);
            free_lists(set->gf, depth);
            set->pf = set->gf = nullptr;
            if (scratch_made) clear_factor_scratch(&set->scratch);
            return 0;
        }
        set->has_lists = 1;
    }
    return 1;
}

void drop_integer(mpz_ptr z)
{
    mpz_clear(z);
    mpz_init(z);
}

void release_upper_slots(block_table *t)
{
    for (int32_t i = 0; i < t->count; ++i) {
        block_set *set = &t->sets[i];
        free_integers(set->p, 1, set->live_slots, false);
        free_integers(set->q, 1, set->live_slots, false);
        free_integers(set->g, 1, set->live_slots, false);
        if (set->live_slots > 1) set->live_slots = 1;
    }
}

void release_block_lists(block_table *t)
{
    for (int32_t i = 0; i < t->count; ++i) {
        block_set *set = &t->sets[i];
        if (!set->has_lists) continue;
        for (int32_t d = 0; d < t->slot_depth; ++d) {
            clear_factors(&set->pf[d]);
            clear_factors(&set->gf[d]);
        }
        std::free(set->pf);
        std::free(set->gf);
        set->pf = set->gf = nullptr;
        clear_factor_scratch(&set->scratch);
        set->has_lists = 0;
    }
}

void release_block(block_table *t, int32_t index)
{
    block_set *set = &t->sets[index];
    free_integers(set->p, 0, set->live_slots, true);
    free_integers(set->q, 0, set->live_slots, true);
    free_integers(set->g, 0, set->live_slots, true);
    set->live_slots = 0;
}

void release_all_blocks(block_table *t)
{
    release_block_lists(t);
    for (int32_t i = 0; i < t->count; ++i) release_block(t, i);
    std::free(t->sets);
    t->sets = nullptr;
    t->count = 0;
}

/* Only leaves read the sieve: once every block is past its last term it
   goes, so it is never held beside the blocks' biggest products. */
static void leaf_done(block_table *t, const block_set *set, uint32_t b)
{
    if (b == set->last_term && run.blocks_past_leaves.fetch_add(1) + 1 == t->count) free_sieve(t->sieve);
}

static_assert(GMP_NUMB_BITS == 64, "a term's integers are assembled from 64-bit limbs");

/* z := x * y (x < 2^128, y < 2^64: at most three limbs), negated if asked. */
static void set_product(mpz_ptr z, unsigned __int128 x, uint64_t y, bool negative)
{
    const unsigned __int128 low = static_cast<unsigned __int128>(static_cast<uint64_t>(x)) * y;
    const unsigned __int128 high = static_cast<unsigned __int128>(static_cast<uint64_t>(x >> 64)) * y + (low >> 64);
    mp_limb_t *d = mpz_limbs_write(z, 3);
    d[0] = static_cast<mp_limb_t>(low);
    d[1] = static_cast<mp_limb_t>(high);
    d[2] = static_cast<mp_limb_t>(high >> 64);
    mp_size_t size = d[2] ? 3 : d[1] ? 2 : d[0] ? 1 : 0;
    mpz_limbs_finish(z, negative ? -size : size);
}

void term_lists(const sieve_table *sieve, uint32_t k, factor_list *pf, factor_list *gf, factor_scratch *scratch)
{
    if (pf) {
        uint32_t base = k;
        while ((base & 1) == 0) base >>= 1;
        set_from_sieve(sieve, pf, base, 3);
        multiply_by_base(sieve, pf, 10005, 3, scratch);
        pf->powers[0] -= 1; /* 10005^3 brings 3^3; p holds only 3^2 of 640320^3 / 24 */
    }
    if (gf) {
        set_from_sieve(sieve, gf, 2 * k - 1, 1);
        multiply_by_base(sieve, gf, 6 * k - 1, 1, scratch);
        multiply_by_base(sieve, gf, 6 * k - 5, 1, scratch);
    }
}

/* Which lists of a node's result a later step reads: a strip reads the right
   child's pf and the left child's g list; a merge reads both children's lists
   only when the parent's list is read in turn. */
enum { need_pf = 1, need_gf = 2 };

/* One term k = b: p = k^3 * 640320^3 / 24, g = (2k-1)(6k-1)(6k-5),
   q = (13591409 + 545140134 k) g, negative for odd k; with their lists.
   For any 32-bit k, k^3 < 2^96 and g < 2^103, so each is one 128-bit
   product by a word. */
static int leaf(block_table *t, uint32_t b, int32_t index, int32_t top, int needs)
{
    block_set *set = &t->sets[index];
    const uint64_t k = b;
    const uint64_t b2 = 2 * k - 1, b6a = 6 * k - 1, b6b = 6 * k - 5;
    set_product(set->p[top], static_cast<unsigned __int128>(k * k) * k, 10939058860032000ULL, false);
    const unsigned __int128 g = static_cast<unsigned __int128>(b2) * b6a * b6b;
    set_product(set->g[top], g, 1, false);
    set_product(set->q[top], g, 13591409ULL + 545140134ULL * k, (b & 1) != 0);

    term_lists(t->sieve, b, (needs & need_pf) ? &set->pf[top] : nullptr, (needs & need_gf) ? &set->gf[top] : nullptr,
               &set->scratch);
    leaf_done(t, set, b);

    return progress_check(b);
}

/* The right child's integers are spent once its parent is formed; big ones
   go at once instead of waiting for the next subtree to reuse the slot, so
   the dead values of every deeper slot never add up beside the top products. */
static void drop_spent_slot(block_set *set, int32_t slot, int32_t block_count)
{
    /* Limbs; smaller ones are cheaper kept for reuse.  Every block keeps its
       own, so the bound shrinks as the blocks multiply: 4096 limbs on two. */
    const size_t big = block_count > 2 ? std::max<size_t>(256, 8192 / static_cast<size_t>(block_count)) : 4096;
    for (mpz_ptr z : {set->p[slot], set->q[slot], set->g[slot]})
        if (mpz_size(z) >= big) drop_integer(z);
}

uint32_t split_point(uint32_t a, uint32_t b) { return a + static_cast<uint32_t>((b - a) * 0.5224); }

/* Where a node strips the common factors of its right p and left g: from
   level 4 of the whole series down, over at least 16 terms.  A strip pays
   back only in the products above it, while the lists it reads cost alike
   at every level, down to the leaves.  Medians of three 1-thread runs
   (korvex-bench-measure --measure; stripping at every node from level 4 /
   as here), seconds: 4M 1.07 / 1.04, 16M 5.50 / 5.43, 32M 12.72 / 12.24. */
const int32_t strip_from_level = 4;
const uint32_t strip_least_terms = 16;

static int bs_node(block_table *t, uint32_t a, uint32_t b, int gflag, int32_t level, int32_t index, int32_t top,
                   int needs)
{
    assert(a < b && top < t->slot_depth);
    if (b - a == 1) return leaf(t, b, index, top, needs);
    if (stop_requested()) return 0; /* inner nodes only: a leaf is a few hundred cycles */

    const uint32_t mid = split_point(a, b);
    const bool strip = level >= strip_from_level && b - a >= strip_least_terms;
    if (!bs_node(t, a, mid, 1, level + 1, index, top, (strip ? need_gf : 0) | needs)) return 0;
    if (!bs_node(t, mid, b, gflag, level + 1, index, top + 1, (strip ? need_pf : 0) | needs)) return 0;

    block_set *set = &t->sets[index];
    const int threads = block_product_threads();
    if (strip) {
        const uint64_t start = strip_stamp();
        strip_common_factors(set->p[top + 1], &set->pf[top + 1], set->g[top], &set->gf[top], &set->scratch);
        set->strip_stamps += strip_stamp() - start;
    }
    mul_integers_by(set->p[top], set->p[top], set->q[top], set->q[top], set->p[top + 1], threads);
    mul_integers(set->q[top + 1], set->q[top + 1], set->g[top], threads);
    mpz_add(set->q[top], set->q[top], set->q[top + 1]);
    if (needs & need_pf) merge_factors(&set->pf[top], &set->pf[top + 1], &set->scratch);
    if (gflag) {
        mul_integers(set->g[top], set->g[top], set->g[top + 1], threads);
        if (needs & need_gf) merge_factors(&set->gf[top], &set->gf[top + 1], &set->scratch);
    }
    drop_spent_slot(set, top + 1, t->count);
    return 1;
}

/* The strips' stamps become CPU time at the rate the block's own thread got
   CPU time per stamp, so a strip during which the thread waited for a core
   counts only the share it ran. */
int block_series(block_table *t, uint32_t a, uint32_t b, int gflag, int32_t level, int32_t index)
{
    block_set *set = &t->sets[index];
    set->strip_stamps = 0;
    set->last_term = b;
    const int64_t cpu_start = thread_cpu_nanoseconds();
    const uint64_t stamp_start = strip_stamp();
    const int finished = bs_node(t, a, b, gflag, level, index, 0, 0);
    const double cpu = static_cast<double>(thread_cpu_nanoseconds() - cpu_start);
    const double stamps = static_cast<double>(strip_stamp() - stamp_start);
    if (stamps > 0)
        run.gcd_nanoseconds.fetch_add(static_cast<int64_t>(static_cast<double>(set->strip_stamps) * cpu / stamps),
                                      std::memory_order_relaxed);
    return finished;
}
