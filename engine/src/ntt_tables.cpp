/* What every product by transforms shares, whether of one transform
   (ntt_mul.cpp) or of pieces (ntt_long.cpp): the kernel set, the three
   primes with their root tables, and Chinese remaindering. */
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "big_cache.h"
#include "ntt.h"
#include "ntt_parts.h"
#include "out_of_memory.h"
#include "team.h"
#include "word_inverse.h"

namespace {

const int prime_count = ntt_prime_count;
constexpr uint32_t primes[prime_count] = {998244353u, 897581057u, 880803841u};  /* 119, 107, 105 times 2^23, plus 1 */
static_assert(6ull * primes[2] > 0xffffffffull, "fold_wide reduces any 32-bit word by two subtractions of 2p");
static_assert(ntt_top_log == 23, "each prime has roots of unity of order 2^23, no more");

/* Root tables stop at this level: 6 MiB for the three primes.  Leaf blocks
   of bigger transforms are twisted onto the tables (see the kernels), which
   costs them a few per cent and saves the tables' growth with the products
   (192 MiB at the bound) and their streaming through the caches. */
const int table_max_log = 18;
static_assert(table_max_log >= 16, "a transform beyond the tables has leaf blocks of 2^14 words");

/* A generator of the multiplicative group modulo p. */
uint32_t generator(uint32_t p)
{
    uint32_t factors[8], n = 0, m = p - 1;
    for (uint32_t f = 2; f * f <= m; ++f)
        if (m % f == 0) {
            factors[n++] = f;
            while (m % f == 0) m /= f;
        }
    if (m > 1) factors[n++] = m;
    for (uint32_t g = 2;; ++g) {
        uint32_t k = 0;
        while (k < n && ntt_pow_mod(g, (p - 1) / factors[k], p) != 1) ++k;
        if (k == n) return g;
    }
}

/* Root tables for all trees of up to 2^log words, one set per prime.  Sets
   only grow; an outgrown set stays allocated, because products running on
   other threads may still read it. */
struct table_set {
    int log;
    ntt_prime q[prime_count];
};

std::atomic<const table_set *> tables{nullptr};
std::mutex tables_lock;
const table_set *outgrown[ntt_top_log + 1];  /* guarded by tables_lock */
int outgrown_count = 0;

void free_set(const table_set *s)
{
    for (int i = 0; i < prime_count; ++i) ntt_free_words(const_cast<uint32_t *>(s->q[i].fwd), size_t(2) << s->log);
    delete s;
}

/* floor(x 2^32 / p) for x < p: an estimate from floor((2^64 - 1) / p),
   at most two below, then corrected. */
uint32_t shoup_quotient(uint64_t x, uint64_t p, uint64_t inverse)
{
    uint64_t q = uint64_t(((unsigned __int128)x * inverse) >> 32);
    while ((x << 32) - q * p >= p) ++q;
    return uint32_t(q);
}

/* Root tables: w[2^l + b] = w_(2^(l+1))^bitrev_l(b) and the Shoup quotients.
   With r = w_(2^(l+2)), r^2 = w_(2^(l+1)): bitrev_(l+1)(b) = 2 bitrev_l(b)
   and bitrev_(l+1)(2^l + b) = 2 bitrev_l(b) + 1 for b < 2^l, so level l + 1
   is level l again, then level l times r: one pass in order per level. */
void fill_tables(uint32_t *fwd, uint32_t *fwdq, int log, uint32_t p)
{
    const uint32_t g = generator(p);
    const uint64_t inverse = ~uint64_t(0) / p;
    fwd[0] = fwdq[0] = 0;
    if (log < 1) return;
    fwd[1] = 1;
    fwdq[1] = shoup_quotient(1, p, inverse);
    for (int l = 0; l + 1 < log; ++l) {
        const size_t half = size_t(1) << l;
        const uint64_t r = ntt_pow_mod(g, (p - 1) >> (l + 2), p), rq = shoup_quotient(r, p, inverse);
        std::memcpy(fwd + 2 * half, fwd + half, half * sizeof(uint32_t));
        std::memcpy(fwdq + 2 * half, fwdq + half, half * sizeof(uint32_t));
        for (size_t b = 0; b < half; ++b) {
            const uint64_t x = fwd[half + b];
            uint64_t y = x * r - ((x * rq) >> 32) * p;
            if (y >= p) y -= p;
            fwd[3 * half + b] = uint32_t(y);
            fwdq[3 * half + b] = shoup_quotient(y, p, inverse);
        }
    }
}

/* Prime i's tables of set s, for the set's primes this member takes. */
void fill_prime_tables(void *argument, const team_sync &team)
{
    table_set *s = static_cast<table_set *>(argument);
    for (int i = team.member; i < prime_count; i += team.members) {
        const uint32_t p = primes[i];
        const uint32_t pinv = word_inverse(p);
        uint32_t *w = ntt_alloc_words(size_t(2) << s->log);
        const size_t n = size_t(1) << s->log;
        fill_tables(w, w + n, s->log, p);
        const uint32_t top_root = ntt_pow_mod(generator(p), (p - 1) >> ntt_top_log, p);
        s->q[i] = ntt_prime{p, pinv, uint32_t((uint64_t(1) << 32) % p), w, w + n, s->log, top_root};
    }
}

const table_set *tables_for(int log)
{
    const table_set *t = tables.load(std::memory_order_acquire);
    if (t && t->log >= log) return t;
    std::lock_guard<std::mutex> hold(tables_lock);
    t = tables.load(std::memory_order_acquire);
    if (t && t->log >= log) return t;
    table_set *s = new table_set;
    s->log = log;
    team_run(log > 16 ? prime_count : 1, fill_prime_tables, s);
    if (t) outgrown[outgrown_count++] = t;
    tables.store(s, std::memory_order_release);
    return s;
}

/* Chinese remaindering (Garner): x = r0 + p0 (v1 + p1 v2) < p0 p1 p2, the
   kernels find v1 and v2 with these inverses. */
constexpr uint64_t p0 = primes[0], p1 = primes[1], p2 = primes[2];

constexpr uint32_t const_inv(uint64_t a, uint64_t p)
{
    uint64_t r = 1, b = a % p;
    for (uint64_t e = p - 2; e; e >>= 1, b = b * b % p)
        if (e & 1) r = r * b % p;
    return uint32_t(r);
}

constexpr uint32_t quotient(uint32_t w, uint64_t p) { return uint32_t((uint64_t(w) << 32) / p); }

std::atomic<const ntt_kernels *> forced{nullptr};

}  // namespace

const ntt_kernels &ntt_select_kernels()
{
    if (const ntt_kernels *k = forced.load(std::memory_order_acquire)) return *k;
    static const ntt_kernels *chosen = [] {
        const char *name = std::getenv("KORVEX_NTT_KERNEL");
        const ntt_kernels *all[] = {&ntt_kernels_avx512, &ntt_kernels_avx2, &ntt_kernels_portable};
        for (const ntt_kernels *k : all)
            if (name && *name ? std::strcmp(name, k->name) == 0 : ntt_kernels_supported(*k))
                return ntt_kernels_supported(*k) ? k : &ntt_kernels_portable;
        return &ntt_kernels_portable;
    }();
    return *chosen;
}

void ntt_force_kernels(const ntt_kernels *k) { forced.store(k, std::memory_order_release); }

int ntt_kernels_supported(const ntt_kernels &k)
{
    __builtin_cpu_init();
    if (&k == &ntt_kernels_avx512) return __builtin_cpu_supports("avx512f");
    if (&k == &ntt_kernels_avx2) return __builtin_cpu_supports("avx2");
    return 1;
}

const uint32_t ntt_garner_constants[8] = {
    uint32_t(p1), uint32_t(p2),
    const_inv(p0, p1), quotient(const_inv(p0, p1), p1),
    const_inv(p0, p2), quotient(const_inv(p0, p2), p2),
    const_inv(p1, p2), quotient(const_inv(p1, p2), p2)};

/* Two words a step, one store and one shift of the carry for both:
   x_j + x_(j+1) 2^32 < 2^122 beside a carry below 2^58. */
uint64_t ntt_carry_words(uint32_t *out, const uint32_t *r0, const uint32_t *v1, const uint32_t *v2, size_t n)
{
    using u128 = unsigned __int128;
    u128 acc = 0;
    size_t j = 0;
    for (; j + 1 < n; j += 2) {
        const u128 x0 = r0[j] + u128(p0) * (v1[j] + p1 * v2[j]);
        const u128 x1 = r0[j + 1] + u128(p0) * (v1[j + 1] + p1 * v2[j + 1]);
        acc += x0 + (x1 << 32);
        const uint64_t low = uint64_t(acc);
        std::memcpy(out + j, &low, sizeof low);
        acc >>= 64;
    }
    for (; j < n; ++j) {
        acc += r0[j] + u128(p0) * (v1[j] + p1 * v2[j]);
        out[j] = uint32_t(acc);
        acc >>= 32;
    }
    return uint64_t(acc);
}

uint64_t ntt_combine_words(const ntt_kernels &k, uint32_t *out, const uint32_t *r0, uint32_t *r1, uint32_t *r2,
                           size_t n)
{
    const size_t whole = n & ~size_t(15);
    k.garner(r0, r1, r2, 0, whole, ntt_garner_constants);
    ntt_kernels_portable.garner(r0, r1, r2, whole, n, ntt_garner_constants);
    return ntt_carry_words(out, r0, r1, r2, n);
}

uint32_t *ntt_alloc_words(size_t n)
{
    uint32_t *p = static_cast<uint32_t *>(alloc_big(n * sizeof(uint32_t)));
    if (!p) throw_out_of_memory();
    return p;
}

void ntt_free_words(uint32_t *p, size_t n) { free_big(p, n * sizeof(uint32_t)); }

void ntt_set_operands(ntt_operands &w, mp_limb_t *rp, const mp_limb_t *ap, mp_size_t an, const mp_limb_t *bp,
                      mp_size_t bn)
{
    w.k = &ntt_select_kernels();
    w.a = reinterpret_cast<const uint32_t *>(ap);
    w.b = reinterpret_cast<const uint32_t *>(bp);
    w.an = 2 * size_t(an);
    w.bn = 2 * size_t(bn);
    w.rp = reinterpret_cast<uint32_t *>(rp);
    w.rn = w.an + w.bn;
    w.square = ap == bp && an == bn && bp;
}

const ntt_prime *ntt_primes_for(int log) { return tables_for(std::min(log, table_max_log))->q; }


void ntt_release_tables()
{
    std::lock_guard<std::mutex> hold(tables_lock);
    for (int i = 0; i < outgrown_count; ++i) free_set(outgrown[i]);
    outgrown_count = 0;
    if (const table_set *t = tables.exchange(nullptr)) free_set(t);
}
