// korvex-bench-arb DIGITS THREADS OUTPUT: pi with Arb's arb_const_pi on THREADS
// threads, timed apart from its decimal conversion and output.
#include "reference_run.h"

#include <arb.h>
#include <flint/flint.h>

#include <cstring>

using namespace korvex::bench::reference;

int main(int argc, char** argv)
{
    if (argc != 4) return Usage(argv[0], "DIGITS THREADS OUTPUT");
    const long digits = ParseCount(argv[1]);
    const long threads = ParseCount(argv[2]);
    // ParseCount already gives -1 for anything but a positive integer up to 2^30; threads are
    // further capped at 1024 before the int cast.
    if (digits < 0 || threads < 0 || threads > 1024) return Usage(argv[0], "DIGITS THREADS OUTPUT");
    flint_set_num_threads(static_cast<int>(threads));

    arb_t pi;
    arb_init(pi);
    const Instant start = Instant::Now();
    // Only arb_const_pi lies between start and computed; the decimal conversion and file write are
    // timed from computed to written.
    arb_const_pi(pi, PrecisionBits(digits));
    const Instant computed = Instant::Now();
    // digits + 1 significant digits means the leading 3 plus `digits` decimals, and
    // ARB_STR_NO_RADIUS leaves the error bound out of the text.
    char* text = arb_get_str(pi, digits + 1, ARB_STR_NO_RADIUS);
    const bool ok = WriteDigits(argv[3], text, std::strlen(text));
    const Instant written = Instant::Now();
    flint_free(text);
    arb_clear(pi);
    flint_cleanup();
    if (!ok) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
        return 1;
    }
    // The JSON line is printed only after a successful write, so a failed run gives stderr text
    // and status 1 instead.
    PrintResult(digits, static_cast<int>(threads), start, computed, written);
    return 0;
}
