/* The multiplication layer's dispatch: one choice by size and threads, the
   operand order and aliasing made right once, the integer form on top. */
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "mul.h"
#include "mul_pool.h"
#include "ntt.h"
#include "out_of_memory.h"
#include "stop_request.h"

/* Measured with `korvex-bench --mul`. */
const mp_size_t mul_flint_limbs_one_thread = 64000;
const mp_size_t mul_flint_limbs_threaded = 32000;

/* The transforms win from about 400 limbs a side on 1 thread
   (`korvex-bench --mul --limbs 300 400 500 1000 --repeat 7`: GMP / ours 0.66,
   1.02, 1.28, 1.83).  In whole runs (korvex-bench-measure, alternating, 3-4
   rounds at 4M to 32M) 550 took 0.96-0.98 of the time of 1000, and 420
   0.97-0.98 of 550's. */
const mp_size_t mul_ntt_min_limbs = 450;
/* A prepared operand holds three transforms besides each product's two
   buffers; above this the pair of products runs one after the other, so
   the biggest products of the series need no more memory than before. */
const mp_size_t mul_prepared_max_limbs = mp_size_t(1) << 19;

static std::atomic<long> check_failures{0};
static std::atomic<long> checked_products{0};
static std::atomic<long> injected_fault_every{0};

long mul_check_failures() { return check_failures.load(); }

void mul_record_check(int passed)
{
    if (!passed) check_failures.fetch_add(1);
}

void mul_reset_check_failures() { check_failures.store(0); }

void mul_inject_faults(long every)
{
    checked_products.store(0);
    injected_fault_every.store(every);
}

/* Checks a product of a transform method; an injected fault flips its lowest
   bit first, the way a machine that computes wrongly would. */
static void check_product(mp_limb_t *rp, const mp_limb_t *ap, mp_size_t an, const mp_limb_t *bp, mp_size_t bn,
                          int threads)
{
    const long every = injected_fault_every.load(std::memory_order_relaxed);
    if (every > 0 && (checked_products.fetch_add(1) + 1) % every == 0) rp[0] ^= 1;
    if (!product_check(rp, ap, an, bp, bn, threads)) check_failures.fetch_add(1);
}

mul_method choose_mul(mp_size_t an, mp_size_t bn, int threads)
{
    if (an + bn <= ntt_mul_max_limbs && bn >= mul_ntt_min_limbs) return mul_method_ntt;
    const mp_size_t from = threads > 1 ? mul_flint_limbs_threaded : mul_flint_limbs_one_thread;
    return bn >= from ? mul_method_flint : mul_method_gmp;
}

/* KORVEX_PROCS=P (1 to 1024) sizes every team as on a machine of P
   processors, whatever this one has: for the bench's projection onto bigger
   machines and for tests of team shapes.  0 when unset or out of range. */
static int processors_asked()
{
    const char *text = std::getenv("KORVEX_PROCS");
    if (!text || !*text) return 0;
    char *end = nullptr;
    const long p = std::strtol(text, &end, 10);
    return *end == '\0' && p >= 1 && p <= 1024 ? int(p) : 0;
}

int mul_all_threads()
{
    const int asked = processors_asked();
    /* OMP_THREAD_LIMIT caps every team, so a run never asks for more. */
    const int limit = omp_get_thread_limit();
    const int wanted = asked ? asked : omp_get_max_threads();
    const int team = wanted < limit ? wanted : limit;
    const int processors = asked ? asked : omp_get_num_procs();
    const int threads = team < processors ? team : processors;
    return threads > 1 ? threads : 1;
}

static mp_limb_t *copy_limbs(const mp_limb_t *p, mp_size_t n)
{
    mp_limb_t *copy = static_cast<mp_limb_t *>(std::malloc(static_cast<size_t>(n) * sizeof(mp_limb_t)));
    if (!copy) throw_out_of_memory();
    std::memcpy(copy, p, static_cast<size_t>(n) * sizeof(mp_limb_t));
    return copy;
}

/* mul_by with `threads` already what the product may use now. */
static void run_method(mul_method method, mp_limb_t *rp, const mp_limb_t *ap, mp_size_t an, const mp_limb_t *bp,
                       mp_size_t bn, int threads)
{
    /* A stopped run throws its numbers away: the product is skipped, its
       limbs left all ones, so the integer stays normalised and nonzero. */
    if (stop_requested()) {
        std::fill(rp, rp + an + bn, ~mp_limb_t{0});
        return;
    }
    /* A result over an operand: multiply a copy, the square kept a square. */
    mp_limb_t *copy = nullptr;
    if (rp == ap || rp == bp) {
        const bool square = ap == bp && an == bn;
        copy = copy_limbs(rp == ap ? ap : bp, rp == ap ? an : bn);
        if (square) ap = bp = copy;
        else if (rp == ap) ap = copy;
        else bp = copy;
    }
    switch (method) {
    case mul_method_flint:
        mul_flint(rp, ap, an, bp, bn, threads);
        check_product(rp, ap, an, bp, bn, threads);
        break;
    case mul_method_ntt:
        if (an + bn > ntt_mul_max_limbs) std::abort();  /* beyond the bound the scheme is not exact */
        ntt_mul(rp, ap, an, bp, bn, threads);
        check_product(rp, ap, an, bp, bn, threads);
        break;
    case mul_method_gmp:
    default:
        mul_gmp(rp, ap, an, bp, bn);
        break;
    }
    std::free(copy);
}

void mul_by(mul_method method, mp_limb_t *rp, const mp_limb_t *ap, mp_size_t an, const mp_limb_t *bp,
            mp_size_t bn, int threads)
{
    run_method(method, rp, ap, an, bp, bn, mul_threads_now(threads));
}

void mul_limbs(mp_limb_t *rp, const mp_limb_t *ap, mp_size_t an, const mp_limb_t *bp, mp_size_t bn,
               int threads)
{
    if (an < bn) {
        std::swap(ap, bp);
        std::swap(an, bn);
    }
    threads = mul_threads_now(threads);
    run_method(choose_mul(an, bn, threads), rp, ap, an, bp, bn, threads);
}

/* r := the product in `product` (an + bn limbs, the top one possibly 0),
   negated if asked; product is left cleared. */
static void take_product(mpz_ptr r, mpz_ptr product, mp_size_t limbs, bool negative)
{
    const mp_limb_t *p = mpz_limbs_read(product);
    const mp_size_t size = limbs - (p[limbs - 1] == 0);
    mpz_limbs_finish(product, negative ? -size : size);
    mpz_swap(r, product);
    mpz_clear(product);
}

void mul_integers(mpz_ptr r, mpz_srcptr a, mpz_srcptr b, int threads)
{
    mp_size_t an = mpz_size(a), bn = mpz_size(b);
    if (an < bn) {
        std::swap(a, b);
        std::swap(an, bn);
    }
    threads = mul_threads_now(threads);
    const mul_method method = bn == 0 ? mul_method_gmp : choose_mul(an, bn, threads);
    if (method == mul_method_gmp) {
        mpz_mul(r, a, b);
        return;
    }
    const bool negative = (mpz_sgn(a) < 0) != (mpz_sgn(b) < 0);
    /* The product goes to a fresh integer, so r may be an operand. */
    mpz_t product;
    mpz_init(product);
    mp_limb_t *rp = mpz_limbs_write(product, an + bn);
    run_method(method, rp, mpz_limbs_read(a), an, mpz_limbs_read(b), bn, threads);
    take_product(r, product, an + bn, negative);
}

/* r := a * b with b prepared; a nonzero. */
static void mul_integer_prepared(mpz_ptr r, mpz_srcptr a, mpz_srcptr b, const ntt_operand *prepared)
{
    const mp_size_t an = mpz_size(a), bn = mpz_size(b);
    mpz_t product;
    mpz_init(product);
    mp_limb_t *rp = mpz_limbs_write(product, an + bn);
    ntt_mul_prepared(rp, mpz_limbs_read(a), an, prepared);
    check_product(rp, mpz_limbs_read(a), an, mpz_limbs_read(b), bn, 1);
    take_product(r, product, an + bn, (mpz_sgn(a) < 0) != (mpz_sgn(b) < 0));
}

void mul_integers_by(mpz_ptr r1, mpz_srcptr a1, mpz_ptr r2, mpz_srcptr a2, mpz_srcptr b, int threads)
{
    threads = mul_threads_now(threads);
    const mp_size_t bn = mpz_size(b), n1 = mpz_size(a1), n2 = mpz_size(a2);
    const mp_size_t most = std::max(n1, n2);
    const auto by_transforms = [bn](mp_size_t n) {
        return n > 0 && choose_mul(std::max(n, bn), std::min(n, bn), 1) == mul_method_ntt;
    };
    const bool transforms = threads == 1 && bn > 0 && most + bn <= mul_prepared_max_limbs && by_transforms(n1) &&
                            by_transforms(n2);
    if (!transforms) {
        mul_integers(r1, a1, b, threads);
        mul_integers(r2, a2, b, threads);
        return;
    }
    ntt_operand prepared;
    ntt_prepare(&prepared, mpz_limbs_read(b), bn, most + bn);
    mul_integer_prepared(r1, a1, b, &prepared);
    mul_integer_prepared(r2, a2, b, &prepared);
    ntt_release(&prepared);
}
