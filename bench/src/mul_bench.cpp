/*
 * Times balanced limb products of one size at a time with several methods and prints a table of
 * medians. RunMulBench prepares the multiplication layer for the thread count and walks a ladder
 * of sizes. For each size, TimeMulSize builds random operands in Operands and, every round, times
 * GMP, FLINT, the engine's layer and, within the transform limit, the number-theoretic transform
 * alone. It also times paired 1-thread products running side by side. An optional peer program
 * runs once per round as a child, and its row for the size is parsed from its output. mul_finish
 * runs only after the table is printed.
 */
#include "mul_bench.h"

#include "child_process.h"
#include "instant.h"
#include "measurements.h"
#include "mul.h"
#include "mul_pool.h"
#include "ntt.h"

#include <gmp.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <thread>

namespace korvex::bench {

namespace {

// Used only to turn a limb count into the digits label of the table.
constexpr double kDigitsPerLimb = 19.265919722494796;  // 64 log10(2)

// Each operand holds two halves of n limbs so that the two products of a Pair read disjoint inputs
// and write disjoint results: a_ and b_ have 2n limbs, r_ has 4n.
class Operands {
public:
    explicit Operands(long limbs) : n_(limbs), a_(2 * limbs), b_(2 * limbs), r_(4 * limbs)
    {
        gmp_randstate_t state;
        gmp_randinit_mt(state);
        // Seeded with the size, so the operands of a size are the same on every run of the bench.
        gmp_randseed_ui(state, static_cast<unsigned long>(limbs));
        mpz_t z;
        mpz_init(z);
        for (auto* v : {&a_, &b_}) {
            // Draws 2n limbs' worth of random bits and sets the highest one, so z has exactly 2n
            // limbs and copy_n reads no further than mpz_limbs_read provides; only the upper
            // half's top limb is forced nonzero.
            mpz_urandomb(z, state, static_cast<mp_bitcnt_t>(2 * limbs) * GMP_NUMB_BITS);
            mpz_setbit(z, static_cast<mp_bitcnt_t>(2 * limbs) * GMP_NUMB_BITS - 1);
            std::copy_n(mpz_limbs_read(z), 2 * limbs, v->begin());
        }
        mpz_clear(z);
        gmp_randclear(state);
    }
    // The first and second product of a pair use disjoint halves.
    const mp_limb_t* A(int half) const { return a_.data() + half * n_; }
    const mp_limb_t* B(int half) const { return b_.data() + half * n_; }
    // Product h writes its 2n limbs from offset 2hn, so R(0) and R(1) never overlap.
    mp_limb_t* R(int half) { return r_.data() + 2 * half * n_; }
    mp_size_t N() const { return n_; }

private:
    mp_size_t n_;
    std::vector<mp_limb_t> a_, b_, r_;
};

// Wall seconds on the monotonic clock only; the processor time that Instant also reads is dropped.
template <typename F>
double Seconds(F&& run)
{
    const Instant start = Instant::Now();
    run();
    return Instant::Now().wall - start.wall;
}

// Two products at once, each on its own thread with 1 thread of its own.
template <typename F>
double Pair(Operands& o, F&& product)
{
    // The measured span includes starting and joining the second thread, and ends only when both
    // products are done.
    return Seconds([&] {
        std::thread second([&] { product(o, 1); });
        product(o, 0);
        second.join();
    });
}

std::string Cell(double value, const char* format, int width)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    std::string s(text);
    return std::string(static_cast<size_t>(std::max(0, width - static_cast<int>(s.size()))), ' ') + s;
}

std::string Cell(const std::string& s, int width)
{
    return std::string(static_cast<size_t>(std::max(0, width - static_cast<int>(s.size()))), ' ') + s;
}

// For example, 4000 limbs are about 77064 digits and print as "77K"; 100000 limbs are about
// 1926592 digits and print as "1.9M".
std::string DigitsLabel(long limbs)
{
    const double digits = static_cast<double>(limbs) * kDigitsPerLimb;
    char text[32];
    if (digits >= 1e6)
        std::snprintf(text, sizeof text, "%.1fM", digits / 1e6);
    else
        std::snprintf(text, sizeof text, "%.0fK", digits / 1e3);
    return text;
}

}  // namespace

namespace {

// The peer's products of one size, one round; nullopt (and a line on stderr) when it fails.
std::optional<std::pair<double, double>> RunPeer(const std::filesystem::path& peer, long limbs,
                                                 const InterruptWatch& watch)
{
    // The peer gets `-r 1 LIMBS` and a fixed 600-second limit, not the bench's --timeout.
    ChildCommand command{peer, {"-r", "1", std::to_string(limbs)}, {}, true, std::chrono::seconds(600)};
    const ChildOutcome outcome = RunChild(command, watch);
    // The output is searched only after a successful exit; otherwise the failure is described from
    // the outcome.
    auto seconds = outcome.Succeeded() ? PeerMulSeconds(outcome.output, limbs) : std::nullopt;
    if (!seconds)
        std::cerr << "korvex-bench --mul: peer " << peer.string() << ", " << limbs << " limbs: "
                  << (outcome.Succeeded() ? std::string("no row for the size in its output") : outcome.Describe())
                  << '\n';
    return seconds;
}

}  // namespace

// Each single product reads A(0) and B(0) and writes R(0). The methods run in the same order in
// every round, so any slowdown of the machine falls on all of them.
MulTiming TimeMulSize(long limbs, int repeat, int threads, const std::optional<std::filesystem::path>& peer,
                      const InterruptWatch* watch)
{
    Operands o(limbs);
    std::vector<double> peer_one, peer_two, ratio_one, ratio_two;
    const mp_size_t n = o.N();
    std::vector<double> gmp, flint_one, flint_all, layer_one, layer_all, gmp_pair, flint_pair, ntt_one, ntt_all,
        ntt_pair;
    // Both operands together must fit ntt_mul_max_limbs. Above that, the ntt vectors stay empty
    // and their medians become 0, which FormatMulTable takes as "not run".
    const bool ntt = 2 * n <= ntt_mul_max_limbs;
    for (int round = 0; round < repeat; ++round) {
        gmp.push_back(Seconds([&] { mul_gmp(o.R(0), o.A(0), n, o.B(0), n); }));
        flint_one.push_back(Seconds([&] { mul_flint(o.R(0), o.A(0), n, o.B(0), n, 1); }));
        flint_all.push_back(Seconds([&] { mul_flint(o.R(0), o.A(0), n, o.B(0), n, threads); }));
        layer_one.push_back(Seconds([&] { mul_limbs(o.R(0), o.A(0), n, o.B(0), n, 1); }));
        layer_all.push_back(Seconds([&] { mul_limbs(o.R(0), o.A(0), n, o.B(0), n, threads); }));
        // RunMulBench passes a watch exactly when a peer is given, so both conditions hold
        // together.
        if (peer && watch)
            if (const auto seconds = RunPeer(*peer, limbs, *watch)) {
                peer_one.push_back(seconds->first);
                peer_two.push_back(seconds->second);
                // Ratios are formed within one round, from this round's layer time and the peer's
                // time, and their median is reported later.
                if (seconds->first > 0) ratio_one.push_back(layer_one.back() / seconds->first);
                if (seconds->second > 0) ratio_two.push_back(layer_all.back() / seconds->second);
            }
        gmp_pair.push_back(Pair(o, [n](Operands& p, int h) { mul_gmp(p.R(h), p.A(h), n, p.B(h), n); }));
        flint_pair.push_back(Pair(o, [n](Operands& p, int h) { mul_flint(p.R(h), p.A(h), n, p.B(h), n, 1); }));
        if (!ntt) continue;
        ntt_one.push_back(Seconds([&] { ntt_mul(o.R(0), o.A(0), n, o.B(0), n, 1); }));
        ntt_all.push_back(Seconds([&] { ntt_mul(o.R(0), o.A(0), n, o.B(0), n, threads); }));
        ntt_pair.push_back(Pair(o, [n](Operands& p, int h) { ntt_mul(p.R(h), p.A(h), n, p.B(h), n, 1); }));
    }
    // Empty timing vectors become 0 through value_or, while the peer medians stay nullopt so the
    // table can print "-".
    return {limbs,
            Median(gmp).value_or(0),
            Median(flint_one).value_or(0),
            Median(flint_all).value_or(0),
            Median(layer_one).value_or(0),
            Median(layer_all).value_or(0),
            Median(gmp_pair).value_or(0),
            Median(flint_pair).value_or(0),
            Median(ntt_one).value_or(0),
            Median(ntt_all).value_or(0),
            Median(ntt_pair).value_or(0),
            Median(peer_one),
            Median(peer_two),
            Median(ratio_one),
            Median(ratio_two)};
}

// 10000 limbs, plus each power of two from 8192 to 4194304 and 3 % above it with integer rounding
// down; for example, 8192 gives 8192 and 8437. The sort places 10000 between 8437 and 16384.
std::vector<long> PeerMulLadder()
{
    std::vector<long> ladder{10000};
    for (long limbs = 1L << 13; limbs <= 1L << 22; limbs *= 2) {
        ladder.push_back(limbs);
        ladder.push_back(limbs + limbs * 3 / 100);
    }
    std::sort(ladder.begin(), ladder.end());
    return ladder;
}

// Takes the first line that parses as "LIMBS GMP 1T 2T" with LIMBS equal to `limbs` and both
// thread times non-negative. The GMP column is read but not returned, and lines that do not parse
// are skipped.
std::optional<std::pair<double, double>> PeerMulSeconds(const std::string& output, long limbs)
{
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        long size = 0;
        double gmp = 0, one = 0, two = 0;
        if (fields >> size >> gmp >> one >> two && size == limbs && one >= 0 && two >= 0)
            return std::make_pair(one, two);
    }
    return std::nullopt;
}

std::vector<long> DefaultMulLadder()
{
    return {4000, 8000, 12000, 16000, 24000, 32000, 48000, 64000, 96000, 128000, 192000, 256000, 512000, 1000000};
}

std::string FormatMulTable(const std::vector<MulTiming>& rows, int threads)
{
    const std::string all = std::to_string(threads) + "T";
    std::ostringstream out;
    out << Cell("limbs", 8) << Cell("digits", 8) << Cell("gmp 1T", 10) << Cell("flint 1T", 10)
        << Cell("flint " + all, 10) << Cell("mul 1T", 10) << Cell("mul " + all, 10) << Cell("gmp/fl1", 8)
        << Cell("gmp/fl" + all, 9) << Cell("pair g/f", 9) << Cell("gmp/mul" + all, 11) << Cell("ntt 1T", 10)
        << Cell("ntt " + all, 10) << Cell("gmp/ntt1", 9) << Cell("fl1/ntt1", 9) << Cell("fl/ntt" + all, 10)
        << Cell("pair g/n", 9);
    // Peer columns appear in the header and in every row only when at least one row has a peer
    // time.
    const bool peer = std::any_of(rows.begin(), rows.end(), [](const MulTiming& r) { return r.peer_one.has_value(); });
    if (peer) out << Cell("peer 1T", 10) << Cell("peer 2T", 10) << Cell("mul1/p1", 9) << Cell("mul" + all + "/p2", 10);
    out << '\n';
    for (const auto& r : rows) {
        out << Cell(std::to_string(r.limbs), 8) << Cell(DigitsLabel(r.limbs), 8) << Cell(r.gmp, "%.4f", 10)
            << Cell(r.flint_one, "%.4f", 10) << Cell(r.flint_all, "%.4f", 10) << Cell(r.layer_one, "%.4f", 10)
            << Cell(r.layer_all, "%.4f", 10) << Cell(r.gmp / r.flint_one, "%.2f", 8)
            << Cell(r.gmp / r.flint_all, "%.2f", 9) << Cell(r.gmp_pair / r.flint_pair, "%.2f", 9)
            << Cell(r.gmp / r.layer_all, "%.2f", 11);
        // A positive ntt_one means the transform ran for this size. Otherwise, when peer columns
        // follow, 57 blanks hold the width of the six ntt cells so the columns stay aligned.
        if (r.ntt_one > 0)
            out << Cell(r.ntt_one, "%.4f", 10) << Cell(r.ntt_all, "%.4f", 10) << Cell(r.gmp / r.ntt_one, "%.2f", 9)
                << Cell(r.flint_one / r.ntt_one, "%.2f", 9) << Cell(r.flint_all / r.ntt_all, "%.2f", 10)
                << Cell(r.gmp_pair / r.ntt_pair, "%.2f", 9);
        else if (peer)
            out << std::string(10 + 10 + 9 + 9 + 10 + 9, ' ');
        if (peer) {
            const auto cell = [](const std::optional<double>& v, const char* format, int width) {
                return v ? Cell(*v, format, width) : Cell("-", width);
            };
            out << cell(r.peer_one, "%.4f", 10) << cell(r.peer_two, "%.4f", 10) << cell(r.ratio_one, "%.2f", 9)
                << cell(r.ratio_two, "%.2f", 10);
        }
        out << '\n';
    }
    // The legend reads the layer's thresholds from its constants, so it states the values the
    // build uses.
    out << "\nSeconds of wall time per balanced product, median of the rounds; methods alternate within\n"
           "each round.  gmp: mpn_mul; flint: FLINT's FFT alone; mul: the engine's layer, which picks\n"
           "our transforms from "
        << mul_ntt_min_limbs << " limbs, while both operands together stay within " << ntt_mul_max_limbs
        << " limbs (one transform up to " << ntt_one_transform_limbs
        << ", sums of products of pieces beyond), and FLINT beyond (from " << mul_flint_limbs_one_thread << " limbs on 1 thread, "
        << mul_flint_limbs_threaded << " on more).\n"
           "gmp/fl1, gmp/fl"
        << all
        << ": speed-up of FLINT over GMP; pair g/f: the same for two 1-thread products\n"
           "side by side (blocks beside each other); above 1 FLINT is faster.\n"
           "ntt: our number-theoretic transforms alone (kernels: "
        << ntt_select_kernels().name
        << "; KORVEX_NTT_KERNEL=portable|avx2|avx512 forces them), up to "
        << ntt_mul_max_limbs / 2 << " limbs each; gmp/ntt1, fl1/ntt1, fl/ntt" << all
        << ": its speed-up over GMP and FLINT; pair g/n: two 1-thread products side by side.\n";
    if (peer)
        out << "peer: the --peer program's products of the same size, run in every round after the layer's;\n"
               "mul1/p1, mul"
            << all << "/p2: medians of the per-round ratios of the layer's 1- and " << all
            << " times to the peer's 1- and 2-thread times (below 1 the layer is faster).\n";
    return out.str();
}

int RunMulBench(const MulOptions& options)
{
    mul_prepare(options.threads);
    // An explicit --limbs list wins; otherwise --peer selects the ladder the peer's rows are
    // expected for; otherwise the default ladder is used.
    const auto ladder = !options.limbs.empty() ? options.limbs : options.peer ? PeerMulLadder() : DefaultMulLadder();
    std::optional<InterruptWatch> watch;
    // A watch exists only when peer children will be started.
    if (options.peer) watch.emplace();
    std::vector<MulTiming> rows;
    for (long limbs : ladder) {
        std::cerr << "korvex-bench --mul: " << limbs << " limbs ..." << std::endl;
        rows.push_back(TimeMulSize(limbs, options.repeat, options.threads, options.peer, watch ? &*watch : nullptr));
    }
    std::cout << FormatMulTable(rows, options.threads);
    // Runs after the last product and after printing, pairing with the mul_prepare call above.
    mul_finish();
    return 0;
}

}  // namespace korvex::bench
