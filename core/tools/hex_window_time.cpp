// korvex_hex_window_time N|SIZE [THREADS] [portable]: the tail check's window at
// hexadecimal position N (or at a size's position, e.g. 32M) alone, with the processor time it took, for measuring
// its cost without a run (the default rule's figures come from it).
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "korvex/digit_proof.h"
#include "korvex/digit_sizes.h"
#include "korvex/pi_hex_window.h"

namespace {

double ProcessorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: korvex_hex_window_time N|SIZE [THREADS] [portable]\n");
        return 2;
    }
    const auto size = korvex::FindDigitSize(argv[1]);
    const std::uint64_t n = size ? korvex::HexPositionForDigits(size->digits) : std::strtoull(argv[1], nullptr, 10);
    const int threads = argc > 2 ? std::atoi(argv[2]) : 1;
    const bool portable = argc > 3 && std::strcmp(argv[3], "portable") == 0;
    const auto kernel = portable ? korvex::WindowKernel::Portable : korvex::WindowKernel::Best;
    const double start = ProcessorSeconds();
    const auto wall_start = std::chrono::steady_clock::now();
    try {
        const auto window = korvex::PiHexWindow(n, threads, nullptr, kernel);
        const double processor = ProcessorSeconds() - start;
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_start;
        std::printf("position %llu: %016llx in %.3f s of processor time, %.3f s on the wall clock (%s kernel, %d threads)\n",
                    static_cast<unsigned long long>(n), static_cast<unsigned long long>(*window), processor, wall.count(),
                    !portable && korvex::VectorWindowKernelSupported() ? "AVX-512" : "portable", threads);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    return 0;
}
