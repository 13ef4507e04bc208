#include "korvex/digit_proof.h"

#include <gmp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "korvex/checksum.h"
#include "korvex/digit_sizes.h"
#include "korvex/pi_hex_window.h"
#include "korvex/platform/files.h"
#include "korvex/text.h"

namespace korvex {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kPrimes[KORVEX_PROOF_PRIME_COUNT] = KORVEX_PROOF_PRIMES;
constexpr double kBitsPerDigit = 3.321928094887362;
// The tail check's processor time per step of its model (0.7 b log2 b steps for
// b = 4 n bits), one thread, the window alone:
//   nice -n 10 korvex_hex_window_time SIZE 1 [portable]
// gave 0.045, 0.397 and 3.40 s on the AVX-512 kernel at 4M, 32M and 256M (0.19,
// 0.19 and 0.18 ns a step) and 0.401 and 3.61 s on the portable one at 4M and 32M
// (1.73 ns), on a 2.6 GHz Xeon shared with other work; rounded up.
constexpr double kVectorNanosecondsPerStep = 0.2;
constexpr double kPortableNanosecondsPerStep = 1.8;
// Beside a run the wall clock sees a little more than that over the threads, and
// the team's start: on a quiet machine `korvex2-cli --size S --json --prove` gave
// tail_time_us 16251, 32101, 49845 and 223468 at 1M, 4M, 8M and 32M on 2 threads
// (calc_time_us 145815, 658084, 1634991 and 7002330), about 1.12 times the
// processor time over the threads plus 10 ms.
constexpr double kWallClockFactor = 1.15;
constexpr double kTeamMicroseconds = 10000.0;

std::int64_t WorkingBits(std::int64_t digits)
{
    return static_cast<std::int64_t>(static_cast<double>(digits) * kBitsPerDigit + 16.0);
}

// floor(M / 2^shift) mod 2^64 of a mantissa M from its last 32 bytes; shift <= 192.
std::uint64_t BitsOfTail(const std::array<std::uint8_t, 32>& tail, std::uint64_t shift)
{
    std::uint64_t window = 0;
    for (std::uint64_t j = 0; j < 64; ++j) {
        const std::uint64_t bit = shift + j;
        const std::uint8_t byte = tail[31 - bit / 8];
        window |= static_cast<std::uint64_t>((byte >> (bit % 8)) & 1) << j;
    }
    return window;
}

std::int64_t MicrosecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}

std::uint32_t PowMod(std::uint64_t base, std::uint64_t e, std::uint32_t p)
{
    std::uint64_t r = 1 % p;
    base %= p;
    for (; e != 0; e >>= 1) {
        if (e & 1) r = r * base % p;
        base = base * base % p;
    }
    return static_cast<std::uint32_t>(r);
}

// Residues of a number read most significant part first, in groups of at most
// 2^32 (bytes by four, decimals by nine).
class Residues {
public:
    void Append(std::uint64_t group, std::uint64_t radix)
    {
        for (int i = 0; i < KORVEX_PROOF_PRIME_COUNT; ++i)
            r_[i] = static_cast<std::uint32_t>((r_[i] * (radix % kPrimes[i]) + group) % kPrimes[i]);
    }
    std::array<std::uint32_t, KORVEX_PROOF_PRIME_COUNT> Values() const
    {
        std::array<std::uint32_t, KORVEX_PROOF_PRIME_COUNT> out{};
        for (int i = 0; i < KORVEX_PROOF_PRIME_COUNT; ++i) out[i] = static_cast<std::uint32_t>(r_[i]);
        return out;
    }

private:
    std::uint64_t r_[KORVEX_PROOF_PRIME_COUNT] = {};
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenForReading(const fs::path& path)
{
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) throw std::system_error(errno, std::generic_category(), "cannot open " + path.string());
    return file;
}

bool IsRawName(const fs::path& path)
{
    const std::string ext = path.extension().string();
    return ext == ".RAW" || ext == ".raw";
}

DigitFileValue ReadText(const fs::path& path)
{
    std::error_code error;
    const auto text = platform::ReadWholeFile(path, &error);
    if (!text) throw std::system_error(error, "cannot read " + path.string());
    const std::string& t = *text;
    if (t.size() < 5 || t.compare(0, 3, " 3.") != 0 || t.compare(t.size() - 2, 2, "  ") != 0)
        throw DigitFileError("the digit file is not in the text layout");
    DigitFileValue value;
    value.form = DigitForm::Text;
    value.decimals = static_cast<std::int64_t>(t.size()) - 5;
    Residues residues;
    residues.Append(3, 10);
    std::uint64_t group = 0;
    int in_group = 0;
    for (std::size_t i = 3; i < t.size() - 2; ++i) {
        const char c = t[i];
        if (c < '0' || c > '9') throw DigitFileError("the digit file holds a character that is not a digit");
        group = group * 10 + static_cast<std::uint64_t>(c - '0');
        if (++in_group == 9) {
            residues.Append(group, 1000000000);
            group = 0;
            in_group = 0;
        }
    }
    if (in_group != 0) residues.Append(group, static_cast<std::uint64_t>(std::pow(10, in_group) + 0.5));
    value.residues = residues.Values();
    return value;
}

DigitFileValue ReadRaw(const fs::path& path)
{
    File file = OpenForReading(path);
    unsigned char head[8];
    if (std::fread(head, 1, 8, file.get()) != 8) throw DigitFileError("the digit file is shorter than the raw layout's header");
    const std::int32_t exponent = static_cast<std::int32_t>(head[0] | head[1] << 8 | head[2] << 16 |
                                                            static_cast<std::uint32_t>(head[3]) << 24);
    const std::int32_t count = static_cast<std::int32_t>(static_cast<std::uint32_t>(head[4]) << 24 | head[5] << 16 |
                                                         head[6] << 8 | head[7]);
    if (exponent != 1 || count <= 0) throw DigitFileError("the digit file is not in the raw layout");
    DigitFileValue value;
    value.form = DigitForm::Raw;
    value.words = (count + 3) / 4;
    Residues residues;
    std::vector<unsigned char> block(1 << 20);
    std::int64_t left = count;
    int in_group = 0;
    int group_size = count % 4 == 0 ? 4 : count % 4;
    std::uint64_t group = 0;
    while (left > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size())));
        const std::size_t got = std::fread(block.data(), 1, want, file.get());
        if (got != want) {
            if (std::ferror(file.get())) throw std::system_error(errno, std::generic_category(), "cannot read " + path.string());
            throw DigitFileError("the digit file ends before the byte count of its header");
        }
        for (std::size_t i = 0; i < got; ++i) {
            group = group << 8 | block[i];
            std::copy(value.raw_tail.begin() + 1, value.raw_tail.end(), value.raw_tail.begin());
            value.raw_tail.back() = block[i];
            if (++in_group == group_size) {
                residues.Append(group, std::uint64_t{1} << (8 * group_size));
                group = 0;
                in_group = 0;
                group_size = 4;
            }
        }
        left -= static_cast<std::int64_t>(got);
    }
    if (std::fgetc(file.get()) != EOF) throw DigitFileError("the digit file goes on after the byte count of its header");
    value.residues = residues.Values();
    return value;
}

// The residues of a text's integer with `decimals` decimals, stated with `more` zeros added.
std::array<std::uint32_t, KORVEX_PROOF_PRIME_COUNT> WithZeros(std::array<std::uint32_t, KORVEX_PROOF_PRIME_COUNT> r,
                                                              std::int64_t more)
{
    for (int i = 0; i < KORVEX_PROOF_PRIME_COUNT; ++i)
        r[i] = static_cast<std::uint32_t>(std::uint64_t{r[i]} * PowMod(10, static_cast<std::uint64_t>(more), kPrimes[i]) %
                                          kPrimes[i]);
    return r;
}

std::string ConversionFailure(const DigitFileValue& file, const calcpi_proof& values)
{
    if (values.form != static_cast<int>(file.form)) return "the digit file is not in the form the run wrote";
    auto stated = file.residues;
    if (file.form == DigitForm::Raw) {
        if (file.words != values.words) return "the digit file holds a mantissa of another length than the result";
    } else {
        // The conversion drops trailing zeros; more decimals than the run asked for are wrong.
        if (file.decimals > values.decimals) return "the digit file holds more decimals than the run computed";
        stated = WithZeros(stated, values.decimals - file.decimals);
    }
    bool same = true, same_as_neighbour = values.near_tie != 0;
    for (int i = 0; i < KORVEX_PROOF_PRIME_COUNT; ++i) {
        same = same && stated[i] == values.residues[i];
        const auto neighbour = (std::int64_t{values.residues[i]} + values.near_tie + kPrimes[i]) % kPrimes[i];
        same_as_neighbour = same_as_neighbour && stated[i] == neighbour;
    }
    if (same || same_as_neighbour) return {};
    return "the digits in the digit file differ from the computed result";
}

// The tail check of a window against pi's, with its time; `tolerance` in units of 2^-64.
void CheckTail(std::uint64_t position, std::uint64_t window, std::uint64_t tolerance, int threads,
               const std::atomic<bool>* stop, ProofResult& result)
{
    const auto start = std::chrono::steady_clock::now();
    const auto pi = PiHexWindow(position, threads, stop);
    result.tail_us = MicrosecondsSince(start);
    if (!pi) return;
    result.tail_checked = true;
    if (WindowDistance(window, *pi) <= tolerance) return;
    result.passed = false;
    result.failure = "Tail check failed: the hexadecimal digits after position " + std::to_string(position) +
                     " differ from pi's";
}

// The size whose file has this many decimals (a few trailing zeros may be dropped)
// or raw words.
std::optional<DigitSize> SizeOfFile(const DigitFileValue& file)
{
    for (const auto& size : kDigitSizes) {
        if (file.form == DigitForm::Raw && RawWordsForDigits(size.digits) == file.words) return size;
        const std::int64_t decimals = std::int64_t{size.digits} + 1;
        if (file.form == DigitForm::Text && file.decimals <= decimals && decimals - file.decimals < 64) return size;
    }
    return std::nullopt;
}

// floor(frac(16^n T / 10^decimals) 2^64) of a text file's value, T read by GMP.
std::uint64_t TextWindow(const fs::path& path, std::uint64_t n, std::int64_t decimals)
{
    std::error_code error;
    auto text = platform::ReadWholeFile(path, &error);
    if (!text) throw std::system_error(error, "cannot read " + path.string());
    std::string digits(1, '3');
    digits.append(*text, 3, text->size() - 5);
    digits.append(static_cast<std::size_t>(decimals + 1 - static_cast<std::int64_t>(digits.size())), '0');
    mpz_t t, ten;
    mpz_init_set_str(t, digits.c_str(), 10);
    mpz_init(ten);
    mpz_ui_pow_ui(ten, 10, static_cast<unsigned long>(decimals));
    mpz_mul_2exp(t, t, 4 * n + 64);
    mpz_fdiv_q(t, t, ten);
    const auto window = static_cast<std::uint64_t>(mpz_getlimbn(t, 0));
    mpz_clears(t, ten, nullptr);
    return window;
}

}  // namespace

std::int64_t RawWordsForDigits(std::int64_t digits)
{
    return (std::max<std::int64_t>(WorkingBits(digits), 53) + 63) / 32 + 1;
}

std::uint64_t HexPositionForDigits(std::int64_t digits)
{
    const std::int64_t bits = WorkingBits(digits);
    return bits > 72 ? static_cast<std::uint64_t>((bits - 72) / 4) : 0;
}

DigitFileValue ReadDigitFileValue(const fs::path& path) { return IsRawName(path) ? ReadRaw(path) : ReadText(path); }

std::int64_t EstimatedTailMicroseconds(std::uint64_t hex_position, int threads)
{
    const double bits = 4.0 * static_cast<double>(hex_position) + 1.0;
    const double steps = 0.7 * bits * std::log2(bits + 1.0);
    const double nanoseconds = VectorWindowKernelSupported() ? kVectorNanosecondsPerStep : kPortableNanosecondsPerStep;
    return static_cast<std::int64_t>(steps * nanoseconds * kWallClockFactor / 1000.0 / std::max(threads, 1) +
                                     kTeamMicroseconds);
}

bool TailCheckByDefault(std::uint64_t hex_position, int threads, std::int64_t calc_time_us)
{
    return EstimatedTailMicroseconds(hex_position, threads) * 20 <= calc_time_us;
}

ProofResult ProveRunDigits(const fs::path& path, const calcpi_proof& values, bool tail, int threads,
                           const std::atomic<bool>* stop)
{
    ProofResult result;
    const auto start = std::chrono::steady_clock::now();
    try {
        const std::string failure = ConversionFailure(ReadDigitFileValue(path), values);
        if (!failure.empty()) {
            result.passed = false;
            result.failure = "Conversion check failed: " + failure;
        }
    } catch (const std::exception& e) {
        result.passed = false;
        result.failure = std::string("Conversion check failed: ") + e.what();
    }
    result.conversion_us = MicrosecondsSince(start) + values.microseconds;
    // The window's upper half lies inside the run's precision; the lower half is
    // the result's own rounding.
    if (result.passed && tail) CheckTail(values.hex_position, values.hex_window, std::uint64_t{1} << 32, threads, stop, result);
    return result;
}

FileVerification VerifyDigitFile(const fs::path& path, int threads, const std::atomic<bool>* stop)
{
    FileVerification v;
    const auto start = std::chrono::steady_clock::now();
    DigitFileValue file;
    try {
        file = ReadDigitFileValue(path);
    } catch (const DigitFileError& e) {
        v.proof.passed = false;
        v.proof.failure = e.what();
        return v;
    }
    const auto size = SizeOfFile(file);
    if (!size) {
        v.proof.passed = false;
        v.proof.failure = "the digit file has the length of no size of the size list";
        return v;
    }
    v.size_label = std::string(size->label);
    v.crc = ToLowerAscii(FileCrc32(path));
    v.checksum_valid = ChecksumMatches(v.crc, v.size_label);
    if (file.form == DigitForm::Raw) {
        // The mantissa has 32 (words - 1) bits behind the point; the window's
        // lowest bit lies at most 74 bits above its last.
        const std::uint64_t n = HexPositionForDigits(size->digits);
        const std::uint64_t window = BitsOfTail(file.raw_tail, 32 * static_cast<std::uint64_t>(file.words - 1) - 4 * n - 64);
        v.proof.conversion_us = MicrosecondsSince(start);
        CheckTail(n, window, std::uint64_t{1} << 32, threads, stop, v.proof);
    } else {
        const std::int64_t decimals = std::int64_t{size->digits} + 1;
        const auto bits = static_cast<std::uint64_t>(static_cast<double>(decimals) * kBitsPerDigit);
        const std::uint64_t n = (bits - 40) / 4;
        const std::uint64_t window = TextWindow(path, n, decimals);
        v.proof.conversion_us = MicrosecondsSince(start);
        // One unit of the last decimal in units of 2^-64 of the window; a file
        // rounded at that place lies within half a unit of pi.
        const double unit = std::ldexp(1.0, static_cast<int>(4 * n + 64) - static_cast<int>(bits)) *
                            std::exp2(static_cast<double>(bits) - static_cast<double>(decimals) * kBitsPerDigit);
        CheckTail(n, window, static_cast<std::uint64_t>(unit / 2) + 4, threads, stop, v.proof);
        if (!v.proof.passed)
            v.proof.failure = "Tail check failed: the last decimals are not pi's, rounded at the last place";
    }
    v.valid = v.checksum_valid && v.proof.passed && v.proof.tail_checked;
    return v;
}

}  // namespace korvex
