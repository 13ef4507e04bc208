// Every digit proved: the digit file checked against the engine's binary result
// (the conversion check) and that result's last bits against pi's by a
// digit-extraction formula (the tail check); an existing file checked alone.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "korvex/run_frontend.h"
#include "korvex_engine.h"

namespace korvex {

// A digit file whose layout is wrong, or that cannot be read; what() is the reason.
class DigitFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class DigitForm { Text = 1, Raw = 2 };

// What one pass over a digit file finds.
struct DigitFileValue {
    DigitForm form = DigitForm::Text;
    std::int64_t decimals = 0;  // text: the decimals after "3." that the file holds
    std::int64_t words = 0;     // raw: the mantissa's 32-bit words
    // The integer the file states (text: 3 and its decimals; raw: the mantissa)
    // modulo each of the engine's proof primes.
    std::array<std::uint32_t, KORVEX_PROOF_PRIME_COUNT> residues{};
    std::array<std::uint8_t, 32> raw_tail{};  // raw: the mantissa's last 32 bytes, in file order
};

// Reads the file once. Throws std::system_error when it cannot be read, and
// DigitFileError when it is neither
// " 3.<decimals>  " nor the raw layout (exponent 1, a positive byte count, that
// many bytes, nothing after them).
DigitFileValue ReadDigitFileValue(const std::filesystem::path& path);

// The raw form's 32-bit words for a digit count (the working precision's words + 1).
std::int64_t RawWordsForDigits(std::int64_t digits);

// The hexadecimal position of the tail check for a digit count, as the engine
// chooses it: floor((B - 72) / 4) for the working precision's B bits.
std::uint64_t HexPositionForDigits(std::int64_t digits);

// The tail check's time at a hexadecimal position on `threads` threads, estimated
// from its count of modular steps (about 0.7 b log2 b for b = 4 n bits) and the
// measured time of a step on the kernel this processor runs, as the wall clock
// sees it beside a run.
std::int64_t EstimatedTailMicroseconds(std::uint64_t hex_position, int threads);

// The tail check runs by default when its estimate is at most 5 % of the run's
// calculation time.
bool TailCheckByDefault(std::uint64_t hex_position, int threads, std::int64_t calc_time_us);

// Checks the run's digit file against the values the engine formed from its binary
// result: the residues of the integer the file states (a wrong digit anywhere, a
// lost or extra digit or byte changes them), and with `tail` the result's bits at
// the engine's hexadecimal position against pi's, on `threads` threads. A set
// `stop` abandons the tail check (it is then reported as not done).
ProofResult ProveRunDigits(const std::filesystem::path& path, const calcpi_proof& values, bool tail, int threads,
                           const std::atomic<bool>* stop = nullptr);

// An existing digit file, without the run's binary result: the checksum window as
// a run's evaluation reads it, and the last bits of the value the file states
// against pi's. For a text file those bits depend on every decimal (a decimal
// changed anywhere moves them), and its last decimal must be pi rounded at that
// place; for a raw file they are the mantissa's own last bytes, so the bytes
// between the checksum window and them are not proved.
struct FileVerification {
    std::string size_label;  // the size whose file this is by its length; empty: none
    std::string crc;         // lower case
    bool checksum_valid = false;
    ProofResult proof;
    bool valid = false;
};
// Throws std::system_error when the file cannot be read; a wrong layout is a
// failed proof with its reason.
FileVerification VerifyDigitFile(const std::filesystem::path& path, int threads,
                                 const std::atomic<bool>* stop = nullptr);

}  // namespace korvex
