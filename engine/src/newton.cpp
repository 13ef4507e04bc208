/* Newton division and square root on big floats.  Precisions are planned in
   32-bit words whatever the limb size of the library underneath: P = 32 (L - 1)
   with L = floor((max(B, 53) + 63) / 32).  With 64-bit limbs every working
   precision set here is rounded up by the library, never down. */
#include <cmath>
#include <cstdlib>

#include "float_mul.h"
#include "newton.h"
#include "run_state.h"
#include "stop_request.h"

int32_t precision_words(int32_t bits)
{
    const int64_t b = bits < 53 ? 53 : bits;
    return static_cast<int32_t>((b + 63) / 32);
}

int32_t precision_bits_reported(int32_t bits) { return 32 * (precision_words(bits) - 1); }

void precision_plan(int32_t precision, int32_t *n, uint32_t *pattern)
{
    int32_t m = precision;
    uint32_t bits = 0;
    do {
        const int32_t bit = m % 2;
        m = (m + bit) / 2;
        bits = 2 * bits + static_cast<uint32_t>(bit);
    } while (m > 53);
    *n = m;
    *pattern = bits;
}

/* One doubling of a Newton loop: approx at 2n bits gains the correction, and n
   moves on by the plan (doubled, less one where the halving had rounded up). */
static void add_correction(mpf_t approx, mpf_t correction, int32_t *n, uint32_t *pattern, int threads)
{
    mpf_set_prec_raw(approx, 2 * *n);
    float_add(approx, approx, correction, threads);
    *n = 2 * *n - static_cast<int32_t>(*pattern % 2);
    *pattern /= 2;
}

/* x's top limbs as a float of their own that shares them (read only):
   plenty for the 53-bit start, where all of x would cost the reciprocal a
   pass over every limb on one thread while a big machine's others wait. */
static void top_limbs_of(mpf_t view, mpf_t x, int limbs)
{
    const int size = std::abs(x->_mp_size), keep = size < limbs ? size : limbs;
    view->_mp_prec = limbs;
    view->_mp_size = x->_mp_size < 0 ? -keep : keep;
    view->_mp_exp = x->_mp_exp;
    view->_mp_d = x->_mp_d + (size - keep);
}

/* dest := a / b; dest may be b, which is read for the last time before dest is
   written.  A stop the host asked for ends it early, with dest meaningless. */
void newton_divide(mpf_t dest, mpf_t a, mpf_t b, mpf_t approx, mpf_t correction, int32_t precision,
                   int threads)
{
    if (precision <= 53) {
        mpf_set_d(dest, mpf_get_d(a) / mpf_get_d(b));
        return;
    }
    int32_t n;
    uint32_t pattern;
    precision_plan(precision, &n, &pattern);
    mpf_set_prec_raw(approx, 53);
    mpf_t top;
    top_limbs_of(top, b, 4);
    mpf_ui_div(approx, 1, top);
    while (2 * n < precision) {
        if (stop_requested()) return;
        mpf_set_prec_raw(correction, 2 * n);
        float_mul(correction, b, approx, threads);
        float_ui_sub(correction, 1, correction, threads);
        mpf_set_prec_raw(correction, n);
        float_mul(correction, correction, approx, threads);
        add_correction(approx, correction, &n, &pattern, threads);
    }
    mpf_set_prec_raw(correction, precision / 2);
    float_mul(correction, approx, a, threads);
    float_mul(dest, b, correction, threads);
    float_sub(dest, a, dest, threads);
    float_mul(approx, approx, dest, threads);
    float_add(dest, approx, correction, threads);
}

/* dest := sqrt(u), through the reciprocal square root.  A stopped run ends
   it early, with dest meaningless. */
void newton_sqrt(mpf_t dest, uint32_t u, mpf_t approx, mpf_t correction, int32_t precision, int threads)
{
    if (precision <= 53) {
        mpf_set_d(dest, std::sqrt(static_cast<double>(u)));
        return;
    }
    int32_t n;
    uint32_t pattern;
    precision_plan(precision, &n, &pattern);
    mpf_set_prec_raw(approx, 53);
    mpf_set_d(approx, 1.0 / std::sqrt(static_cast<double>(u)));
    while (2 * n < precision) {
        if (run.stop_flag.load(std::memory_order_relaxed) || stop_requested()) return;
        mpf_set_prec_raw(correction, 2 * n);
        float_mul(correction, approx, approx, threads);
        mpf_mul_ui(correction, correction, u);
        float_ui_sub(correction, 1, correction, threads);
        mpf_set_prec_raw(correction, n);
        mpf_div_2exp(correction, correction, 1);
        float_mul(correction, correction, approx, threads);
        add_correction(approx, correction, &n, &pattern, threads);
    }
    mpf_set_prec_raw(correction, precision / 2);
    mpf_mul_ui(correction, approx, u);
    float_mul(dest, correction, correction, threads);
    float_ui_sub(dest, u, dest, threads);
    float_mul(approx, approx, dest, threads);
    mpf_div_2exp(approx, approx, 1);
    float_add(dest, approx, correction, threads);
}
