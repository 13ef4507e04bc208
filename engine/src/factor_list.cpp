/* The factor lists: filled from the sieve, merged, stripped of common
   factors, multiplied out. */
#include <cassert>
#include <cstdlib>

#include "factor_list.h"
#include "mul.h"

namespace {

struct prime_table {
    int32_t prime[factor_slots];
    int16_t slot[factor_prime_limit / 2];  /* slot[n / 2] for odd prime n; -1 otherwise */
};

constexpr prime_table make_primes()
{
    prime_table t{};
    int count = 0;
    for (int32_t n = 1; n < factor_prime_limit; n += 2) {
        bool prime = n > 1;
        for (int32_t f = 3; f * f <= n; f += 2) prime = prime && n % f != 0;
        t.slot[n / 2] = int16_t(prime ? count : -1);
        if (prime) t.prime[count++] = n;
    }
    return t;
}

constexpr prime_table primes = make_primes();
static_assert(primes.prime[factor_slots - 1] == 997 && primes.slot[997 / 2] == factor_slots - 1,
              "factor_slots counts the odd primes below factor_prime_limit");

}  // namespace

int32_t factor_prime(int i) { return primes.prime[i]; }

void clear_factors(factor_list *f)
{
    for (int32_t &e : f->powers) e = 0;
}

void init_factor_scratch(factor_scratch *s)
{
    clear_factors(&s->common);
    mpz_init(s->value);
}

void clear_factor_scratch(factor_scratch *s) { mpz_clear(s->value); }

/* The sieve's chain of base runs through its primes in increasing order. */
void multiply_by_base(const sieve_table *sieve, factor_list *list, uint32_t base, int32_t power)
{
    assert(base < static_cast<uint32_t>(sieve->size) && (base & 1));
    const sieve_entry *entries = sieve->entries;
    for (int32_t j = static_cast<int32_t>(base / 2); j != 0 && entries[j].least_prime < factor_prime_limit;
         j = entries[j].rest_index)
        list->powers[primes.slot[entries[j].least_prime / 2]] += entries[j].multiplicity * power;
}

void set_from_sieve(const sieve_table *sieve, factor_list *list, uint32_t base, int32_t power)
{
    clear_factors(list);
    multiply_by_base(sieve, list, base, power);
}

void merge_factors(factor_list *f, const factor_list *h)
{
    for (int i = 0; i < factor_slots; ++i) f->powers[i] += h->powers[i];
}

/* 1 with *word = the list's product when it fits in an unsigned long (most
   strips low in the tree), else 0. */
static int product_in_word(const factor_list *f, unsigned long *word)
{
    unsigned long r = 1;
    for (int i = 0; i < factor_slots; ++i)
        for (int32_t e = 0; e < f->powers[i]; ++e)
            if (__builtin_mul_overflow(r, static_cast<unsigned long>(primes.prime[i]), &r)) return 0;
    *word = r;
    return 1;
}

void strip_common_factors(mpz_t p, factor_list *pf, mpz_t g, factor_list *gf, factor_scratch *scratch)
{
    factor_list *common = &scratch->common;
    int32_t any = 0;
    for (int i = 0; i < factor_slots; ++i) {
        const int32_t c = pf->powers[i] < gf->powers[i] ? pf->powers[i] : gf->powers[i];
        common->powers[i] = c;
        pf->powers[i] -= c;
        gf->powers[i] -= c;
        any |= c;
    }
    if (any == 0) return;
    unsigned long word;
    if (product_in_word(common, &word)) {
        mpz_divexact_ui(p, p, word);
        mpz_divexact_ui(g, g, word);
    } else {
        factor_product(scratch->value, common);
        divexact_pair(p, g, scratch->value);
    }
}

/* r := the product over slots [lo, hi): a product tree whose leaves of up
   to 32 slots gather their primes in words until the next would overflow. */
static void slot_product(mpz_t r, const factor_list *f, int lo, int hi)
{
    if (hi - lo <= 32) {
        mpz_set_ui(r, 1);
        unsigned long word = 1;
        for (int i = lo; i < hi; ++i)
            for (int32_t e = 0; e < f->powers[i]; ++e) {
                const unsigned long prime = static_cast<unsigned long>(primes.prime[i]);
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
    const int mid = (lo + hi) / 2;
    mpz_t t;
    mpz_init(t);
    slot_product(t, f, lo, mid);
    slot_product(r, f, mid, hi);
    mul_integers(r, r, t, 1);
    mpz_clear(t);
}

void factor_product(mpz_t r, const factor_list *f) { slot_product(r, f, 0, factor_slots); }
