// korvex_hex_window_time N [THREADS] [portable]: the tail check's window at
// hexadecimal position N alone, with the processor time it took, for measuring
// its cost without a run (the default rule's figures come from it).
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
        std::fprintf(stderr, "usage: korvex_hex_window_time N [THREADS] [portable]\n");
        return 2;
    }
    const std::uint64_t n = std::strtoull(argv[1], nullptr, 10);
    const int threads = argc > 2 ? std::atoi(argv[2]) : 1;
    const bool portable = argc > 3 && std::strcmp(argv[3], "portable") == 0;
    const auto kernel = portable ? korvex::WindowKernel::Portable : korvex::WindowKernel::Best;
    const double start = ProcessorSeconds();
    try {
        const auto window = korvex::PiHexWindow(n, threads, nullptr, kernel);
        std::printf("position %llu: %016llx in %.3f s of processor time (%s kernel, %d threads)\n",
                    static_cast<unsigned long long>(n), static_cast<unsigned long long>(*window),
                    ProcessorSeconds() - start,
                    !portable && korvex::VectorWindowKernelSupported() ? "AVX-512" : "portable", threads);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    return 0;
}
