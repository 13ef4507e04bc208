// korvex-ntt-bench [rounds] [limbs...]: times the transform multiplication
// against GMP's mpn_mul and FLINT's flint_mpn_mul_fft_main on equal random
// operands, with 1 and all threads, alternating the methods round by round;
// prints medians and speed-ups over GMP and checks every product against
// GMP's.  KORVEX_NTT_KERNEL=portable|avx2|avx512 picks the kernels.
#include <flint/fft.h>
#include <flint/flint.h>
#include <gmp.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <random>
#include <vector>

#include "ntt.h"

namespace {

using limbs = std::vector<mp_limb_t>;

double seconds(const std::function<void()> &f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/* Processor time of the calling thread: on a shared machine the one-thread
   figures then count only the work, not the waits for a core. */
double thread_seconds(const std::function<void()> &f)
{
    timespec a, b;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    f();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    return double(b.tv_sec - a.tv_sec) + 1e-9 * double(b.tv_nsec - a.tv_nsec);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    std::vector<mp_size_t> sizes;
    for (int i = 2; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
    if (sizes.empty()) sizes = {1000, 3000, 10000, 30000, 100000, 300000, 1000000};
    const int all = omp_get_num_procs();
    std::printf("kernels %s, %d threads, median of %d rounds; speed-up over GMP mpn_mul\n"
                "(1-thread columns: thread processor time; all-thread columns: wall time over GMP's)\n",
                ntt_select_kernels().name, all, rounds);
    std::printf("%9s %10s %8s %8s %8s %8s\n", "limbs", "GMP ms", "ours 1", "FLINT 1", "ours all", "FLINT all");
    std::mt19937_64 rng(1);
    for (mp_size_t n : sizes) {
        limbs a(n), b(n), want(2 * n), got(2 * n);
        for (auto &x : a) x = rng();
        for (auto &x : b) x = rng();
        std::vector<double> t[5];
        bool same = true;
        for (int r = 0; r < rounds; ++r) {
            t[0].push_back(thread_seconds([&] { mpn_mul(want.data(), a.data(), n, b.data(), n); }));
            t[1].push_back(thread_seconds([&] { ntt_mul(got.data(), a.data(), n, b.data(), n, 1); }));
            same = same && got == want;
            flint_set_num_threads(1);
            t[2].push_back(thread_seconds([&] { flint_mpn_mul_fft_main(got.data(), a.data(), n, b.data(), n); }));
            same = same && got == want;
            t[3].push_back(seconds([&] { ntt_mul(got.data(), a.data(), n, b.data(), n, all); }));
            same = same && got == want;
            flint_set_num_threads(all);
            t[4].push_back(seconds([&] { flint_mpn_mul_fft_main(got.data(), a.data(), n, b.data(), n); }));
            same = same && got == want;
        }
        const double gmp = median(t[0]);
        std::printf("%9ld %10.3f %7.2fx %7.2fx %7.2fx %7.2fx%s\n", long(n), gmp * 1e3, gmp / median(t[1]),
                    gmp / median(t[2]), gmp / median(t[3]), gmp / median(t[4]), same ? "" : "  PRODUCTS DIFFER");
    }
    return 0;
}
