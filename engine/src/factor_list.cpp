/* The factor lists: merged in order, stripped of common factors, multiplied out. */
#include <cassert>
#include <cstdlib>
#include <utility>

#include "factor_list.h"
#include "mul.h"
#include "out_of_memory.h"

static int allocate_factors(factor_list *f, int32_t capacity)
{
    int32_t *words = static_cast<int32_t *>(std::malloc(2 * sizeof(int32_t) * static_cast<size_t>(capacity)));
    f->max_facs = words ? capacity : 0;
    f->used_facs = 0;
    f->primes = words;
    f->powers = words ? words + capacity : nullptr;
    return words != nullptr;
}

int init_factors(factor_list *f) { return allocate_factors(f, 32); }

void clear_factors(factor_list *f)
{
    std::free(f->primes);
    f->primes = f->powers = nullptr;
    f->max_facs = f->used_facs = 0;
}

void reserve_factors(factor_list *f, int32_t needed)
{
    if (needed <= f->max_facs) return;
    std::free(f->primes);
    if (!allocate_factors(f, needed > 32 ? needed : 32)) throw_out_of_memory();
}

int init_factor_scratch(factor_scratch *s)
{
    const int merged_made = init_factors(&s->merged);
    const int base_made = init_factors(&s->base);
    if (!merged_made || !base_made) {
        clear_factors(&s->merged);
        clear_factors(&s->base);
        return 0;
    }
    mpz_init(s->common);
    return 1;
}

void clear_factor_scratch(factor_scratch *s)
{
    clear_factors(&s->merged);
    clear_factors(&s->base);
    mpz_clear(s->common);
}

/* An odd number below 2^32 has at most 9 distinct prime factors (3 5 7 ...
   29 is below 2^32, times 31 is not), which is why the 32 entries every
   list starts with hold any base's factorization. */
const int32_t max_odd_factors = 9;
static_assert(3ull * 5 * 7 * 11 * 13 * 17 * 19 * 23 * 29 < (1ull << 32) &&
              3ull * 5 * 7 * 11 * 13 * 17 * 19 * 23 * 29 * 31 >= (1ull << 32));

/* list holds at least max_odd_factors entries. */
void set_from_sieve(const sieve_table *sieve, factor_list *list, uint32_t base, int32_t power)
{
    assert(base < static_cast<uint32_t>(sieve->size) && (base & 1));
    assert(list->max_facs >= max_odd_factors);
    int32_t used = 0;
    for_each_prime_factor(sieve, base, [&](uint32_t prime, int32_t exponent) {
        list->primes[used] = static_cast<int32_t>(prime);
        list->powers[used] = exponent * power;
        ++used;
    });
    list->used_facs = used;
}

void multiply_by_base(const sieve_table *sieve, factor_list *list, uint32_t base, int32_t power,
                      factor_scratch *scratch)
{
    set_from_sieve(sieve, &scratch->base, base, power);
    merge_factors(list, &scratch->base, scratch);
}

/* Built in scratch->merged and swapped in, so merged keeps f's old allocation
   and a merge allocates only when a list grows. */
void merge_factors(factor_list *f, const factor_list *h, factor_scratch *scratch)
{
    factor_list *out = &scratch->merged;
    reserve_factors(out, f->used_facs + h->used_facs);
    int32_t i = 0, j = 0, k = 0;
    /* Without branches on the comparison: which list moves on is data, and
       the interleaving of two prime lists defeats any branch predictor. */
    {
        const int32_t *fp = f->primes, *fw = f->powers, *hp = h->primes, *hw = h->powers;
        int32_t *op = out->primes, *ow = out->powers;
        const int32_t fn = f->used_facs, hn = h->used_facs;
        while (i < fn && j < hn) {
            const int32_t a = fp[i], b = hp[j];
            const int32_t take_f = a <= b, take_h = b <= a;
            op[k] = a < b ? a : b;
            ow[k++] = (fw[i] & -take_f) + (hw[j] & -take_h);
            i += take_f;
            j += take_h;
        }
    }
    for (; i < f->used_facs; ++i, ++k) {
        out->primes[k] = f->primes[i];
        out->powers[k] = f->powers[i];
    }
    for (; j < h->used_facs; ++j, ++k) {
        out->primes[k] = h->primes[j];
        out->powers[k] = h->powers[j];
    }
    out->used_facs = k;
    assert(k <= out->max_facs);
    std::swap(*f, *out);
}

/* Drops the entries whose exponent became 0, keeping the order of the rest. */
static void compact_factors(factor_list *f)
{
    int32_t k = 0;
    for (int32_t i = 0; i < f->used_facs; ++i) {
        if (f->powers[i] == 0) continue;
        f->primes[k] = f->primes[i];
        f->powers[k++] = f->powers[i];
    }
    f->used_facs = k;
}

/* 1 with *word = the list's product when it fits in an unsigned long (most
   strips low in the tree), else 0. */
static int product_in_word(const factor_list *f, unsigned long *word)
{
    unsigned long r = 1;
    for (int32_t i = 0; i < f->used_facs; ++i)
        for (int32_t e = 0; e < f->powers[i]; ++e)
            if (__builtin_mul_overflow(r, static_cast<unsigned long>(f->primes[i]), &r)) return 0;
    *word = r;
    return 1;
}

void strip_common_factors(mpz_t p, factor_list *pf, mpz_t g, factor_list *gf, factor_scratch *scratch)
{
    factor_list *common = &scratch->merged;
    reserve_factors(common, pf->used_facs < gf->used_facs ? pf->used_facs : gf->used_facs);
    int32_t i = 0, j = 0, k = 0;
    {
        /* Branch-free as in merge_factors; an entry is written at k every
           step and kept only on a match (k < both lengths inside the loop). */
        const int32_t *pp = pf->primes, *gp = gf->primes;
        int32_t *pw = pf->powers, *gw = gf->powers, *cp = common->primes, *cw = common->powers;
        const int32_t pn = pf->used_facs, gn = gf->used_facs;
        while (i < pn && j < gn) {
            const int32_t a = pp[i], b = gp[j];
            const int32_t match = a == b;
            const int32_t t = (pw[i] < gw[j] ? pw[i] : gw[j]) & -match;
            pw[i] -= t;
            gw[j] -= t;
            cp[k] = a;
            cw[k] = t;
            k += match;
            i += a <= b;
            j += b <= a;
        }
    }
    common->used_facs = k;
    assert(k <= common->max_facs);
    if (k == 0) return;
    unsigned long word;
    if (product_in_word(common, &word)) {
        mpz_divexact_ui(p, p, word);
        mpz_divexact_ui(g, g, word);
    } else {
        factor_product(scratch->common, common, 0, k);
        divexact_pair(p, g, scratch->common);
    }
    compact_factors(pf);
    compact_factors(gf);
}

/* A product tree whose leaves of up to 32 entries multiply by single words. */
void factor_product(mpz_t r, const factor_list *f, int32_t lo, int32_t hi)
{
    if (hi - lo <= 32) {
        /* Primes gather in a word until the next would overflow it. */
        mpz_set_ui(r, 1);
        unsigned long word = 1;
        for (int32_t i = lo; i < hi; ++i)
            for (int32_t e = 0; e < f->powers[i]; ++e) {
                const unsigned long prime = static_cast<unsigned long>(f->primes[i]);
                unsigned long next;
                if (__builtin_mul_overflow(word, prime, &next)) {
                    mpz_mul_ui(r, r, word);
                    next = prime;
                }
                word = next;
            }
        mpz_mul_ui(r, r, word);
        return;
    }
    int32_t mid = (lo + hi) / 2;
    mpz_t t;
    mpz_init(t);
    factor_product(t, f, lo, mid);
    factor_product(r, f, mid, hi);
    mul_integers(r, r, t, 1);
    mpz_clear(t);
}
