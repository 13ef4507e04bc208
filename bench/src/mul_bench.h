// korvex-bench --mul: the engine's multiplication layer against GMP's mpn_mul,
// FLINT's FFT alone and our transforms alone, per operand size, on 1 thread, on all threads, and as
// two 1-thread products side by side (what blocks running beside each other see).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvex::bench {

struct MulTiming {
    long limbs = 0;           // limbs of each operand (balanced products)
    double gmp = 0;           // mpn_mul, 1 thread
    double flint_one = 0;     // FLINT's FFT, 1 thread
    double flint_all = 0;     // FLINT's FFT, all threads
    double layer_one = 0;     // the layer's choice for 1 thread
    double layer_all = 0;     // the layer's choice for all threads
    double gmp_pair = 0;      // two mpn_mul side by side, wall time
    double flint_pair = 0;    // two 1-thread FFTs side by side, wall time
    double ntt_one = 0;       // our transforms, 1 thread
    double ntt_all = 0;       // our transforms, all threads
    double ntt_pair = 0;      // two 1-thread transform products side by side
    // An outside program's products (--peer) in the same rounds: its 1- and 2-thread
    // seconds and the medians of the per-round ratios layer / peer.
    std::optional<double> peer_one, peer_two, ratio_one, ratio_two;
};

struct MulOptions {
    std::vector<long> limbs;  // empty: the default ladder
    int repeat = 3;           // each figure is the median of this many runs
    int threads = 1;          // "all threads"
    std::optional<std::filesystem::path> peer;  // runs as `PEER -r 1 LIMBS` once per round
};

class InterruptWatch;

// Every method of one size, alternating method by method within each round; with a
// peer, its run follows the layer's in every round.
MulTiming TimeMulSize(long limbs, int repeat, int threads,
                      const std::optional<std::filesystem::path>& peer = std::nullopt,
                      const InterruptWatch* watch = nullptr);

std::vector<long> DefaultMulLadder();

// With a peer: powers of two from 2^13 to 2^22 limbs, each also 3 % above (where our
// transforms pay most for a longer length), and 10000.
std::vector<long> PeerMulLadder();

// A peer's row for `limbs` ("LIMBS GMP FLINT1T FLINT2T ..."): its 1- and 2-thread seconds.
std::optional<std::pair<double, double>> PeerMulSeconds(const std::string& output, long limbs);

std::string FormatMulTable(const std::vector<MulTiming>& rows, int threads);

int RunMulBench(const MulOptions& options);

}  // namespace korvex::bench
