// korvex-bench-mpfr DIGITS OUTPUT: pi with MPFR's mpfr_const_pi (one thread),
// timed apart from its decimal conversion and output.
#include "reference_run.h"

#include <mpfr.h>

#include <string>

using namespace korvex::bench::reference;

int main(int argc, char** argv)
{
    if (argc != 3) return Usage(argv[0], "DIGITS OUTPUT");
    const long digits = ParseCount(argv[1]);
    if (digits < 0) return Usage(argv[0], "DIGITS OUTPUT");

    mpfr_t pi;
    // The precision is set when pi is initialised, before the stopwatch starts, so its allocation
    // is outside the compute time.
    mpfr_init2(pi, PrecisionBits(digits));
    const Instant start = Instant::Now();
    mpfr_const_pi(pi, MPFR_RNDN);
    const Instant computed = Instant::Now();
    mpfr_exp_t exponent = 0;
    // mpfr_get_str returns digits + 1 significant digits without a decimal point; pi's exponent is
    // 1, so the point goes after the first character, turning "31416" into "3.1416".
    char* mantissa = mpfr_get_str(nullptr, &exponent, 10, static_cast<std::size_t>(digits) + 1, pi, MPFR_RNDN);
    const std::string text = std::string(mantissa, 1) + "." + (mantissa + 1);
    const bool ok = WriteDigits(argv[2], text.data(), text.size());
    const Instant written = Instant::Now();
    mpfr_free_str(mantissa);
    mpfr_clear(pi);
    // Frees the constant cache that mpfr_const_pi filled.
    mpfr_free_cache();
    if (!ok) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    // MPFR computes on the calling thread only, so one thread is reported.
    PrintResult(digits, 1, start, computed, written);
    return 0;
}
