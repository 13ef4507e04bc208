/* The values a host checks the digit file against: the residues of the integer
   the file states and a window of the binary result's last bits, formed from
   the binary result itself, not from the decimal conversion or the file. */
#include <cstring>

#include "clocks.h"
#include "korvex_engine.h"
#include "proof_values.h"

namespace {

/* The values of the last run of this loaded copy. */
calcpi_proof last_values;

const uint32_t proof_primes[KORVEX_PROOF_PRIME_COUNT] = KORVEX_PROOF_PRIMES;

/* r := floor(d 2^shift) for d >= 0. */
void scale_by_power_of_two(mpz_t r, const mpz_t d, long shift)
{
    if (shift >= 0) mpz_mul_2exp(r, d, static_cast<mp_bitcnt_t>(shift));
    else mpz_fdiv_q_2exp(r, d, static_cast<mp_bitcnt_t>(-shift));
}

void store_residues(const mpz_t n, calcpi_proof *values)
{
    for (int i = 0; i < KORVEX_PROOF_PRIME_COUNT; ++i)
        values->residues[i] = static_cast<uint32_t>(mpz_fdiv_ui(n, proof_primes[i]));
}

/* T := x 10^decimals rounded half up, and whether x 10^decimals lay within
   2^-40 of a half (then the other neighbour is named in near_tie). */
void text_values(const mpz_t mantissa, long fraction_bits, int64_t decimals, calcpi_proof *values)
{
    mpz_t scaled, rest;
    mpz_inits(scaled, rest, nullptr);
    mpz_ui_pow_ui(scaled, 10, static_cast<unsigned long>(decimals));
    mpz_mul(scaled, scaled, mantissa);
    values->near_tie = 0;
    if (fraction_bits > 0) {
        const mp_bitcnt_t k = static_cast<mp_bitcnt_t>(fraction_bits);
        mpz_fdiv_r_2exp(rest, scaled, k);
        mpz_fdiv_q_2exp(scaled, scaled, k);
        const int round_up = mpz_tstbit(rest, k - 1);
        if (round_up) mpz_add_ui(scaled, scaled, 1);
        /* |rest - 2^(k-1)| < 2^(k-41): too close to a half to insist on one side. */
        mpz_t half;
        mpz_init(half);
        mpz_setbit(half, k - 1);
        mpz_sub(rest, rest, half);
        mpz_abs(rest, rest);
        if (k > 41 && (mpz_sgn(rest) == 0 || mpz_sizeinbase(rest, 2) <= k - 41)) values->near_tie = round_up ? -1 : 1;
        mpz_clear(half);
    } else {
        scale_by_power_of_two(scaled, scaled, fraction_bits);
    }
    store_residues(scaled, values);
    mpz_clears(scaled, rest, nullptr);
}

}  // namespace

void clear_proof_values() { std::memset(&last_values, 0, sizeof last_values); }

void record_proof_values(mpf_t x, int32_t digits, int32_t words, int raw)
{
    const double start = wall_seconds();
    calcpi_proof values;
    std::memset(&values, 0, sizeof values);
    values.words = words;
    values.decimals = raw ? 0 : static_cast<int64_t>(digits) + 1;
    mpz_t mantissa, part;
    mpz_init(part);
    const mp_size_t limbs = x->_mp_size < 0 ? -x->_mp_size : x->_mp_size;
    mpz_roinit_n(mantissa, x->_mp_d, limbs);
    const long fraction_bits = static_cast<long>(GMP_NUMB_BITS) * (limbs - x->_mp_exp);
    if (raw) {
        /* The raw form states x cut to its precision's limbs, as the writer's
           scaled copy of it holds them. */
        const mp_size_t kept = limbs < x->_mp_prec ? limbs : x->_mp_prec;
        mpz_t top;
        mpz_roinit_n(top, x->_mp_d + (limbs - kept), kept);
        scale_by_power_of_two(part, top, 32L * (words - 1) - static_cast<long>(GMP_NUMB_BITS) * (kept - x->_mp_exp));
        store_residues(part, &values);
    } else {
        text_values(mantissa, fraction_bits, values.decimals, &values);
    }
    /* The series' terms leave x within about 2^-(B-16) of pi, B the working
       precision's bits: the window ends 8 bits above that. */
    const int64_t bits = static_cast<int64_t>(digits * 3.321928094887362 + 16.0);
    values.hex_position = bits > 72 ? static_cast<uint64_t>((bits - 72) / 4) : 0;
    scale_by_power_of_two(part, mantissa, static_cast<long>(4 * values.hex_position + 64) - fraction_bits);
    values.hex_window = static_cast<uint64_t>(mpz_getlimbn(part, 0));
    mpz_clear(part);
    values.form = raw ? 2 : 1;
    values.microseconds = static_cast<int64_t>((wall_seconds() - start) * 1e6);
    last_values = values;
}

extern "C" __attribute__((visibility("default"))) void calcpi_proof_values(struct calcpi_proof *out)
{
    if (out) *out = last_values;
}
