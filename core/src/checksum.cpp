/*
 * Computes the CRC-32 of a digit file and compares it with the checksum the size list holds for a
 * size label. FileCrc32 derives a read limit from the file's size, then feeds 256-byte blocks from
 * a buffered descriptor through the table-driven byte update and writes the inverted result as
 * eight hex digits. ChecksumMatches and ValidityText get the expected value through
 * ExpectedChecksum.
 */
#include "korvex/checksum.h"

#include "korvex/digit_sizes.h"
#include "korvex/text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <span>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex {

namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

// Each entry is its index shifted right eight times, XORed with the reflected polynomial whenever
// a one bit drops out; built at compile time.
constexpr std::array<std::uint32_t, 256> BuildCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < table.size(); ++i) {
        std::uint32_t entry = i;
        for (int bit = 0; bit < 8; ++bit)
            entry = (entry & 1u) ? (entry >> 1) ^ kPolynomial : entry >> 1;
        table[i] = entry;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = BuildCrcTable();

constexpr std::size_t kBlockSize = 256;
// Each block counts 255 bytes toward the limit though 256 are read; FileCrc32 compares the running
// total against BlockLimit.
constexpr std::int64_t kBlockAdvance = 255;

[[noreturn]] void ThrowErrno(const std::string& what, const std::filesystem::path& path)
{
    throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

// Read-only file descriptor with a large buffer underneath the checksum's
// 256-byte reads, so that a digit file of 100 MB costs a few thousand system calls.
class BufferedFile {
public:
    explicit BufferedFile(const std::filesystem::path& path) : path_(path)
    {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) ThrowErrno("cannot open", path);
    }
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;
    ~BufferedFile() { ::close(fd_); }

    // Fills `out` as far as the file goes; fewer bytes only at the end of the file.
    std::size_t Read(std::span<std::uint8_t> out)
    {
        std::size_t done = 0;
        while (done < out.size()) {
            // A failed Refill means end of file, so the span comes back short only there.
            if (pos_ == end_ && !Refill()) break;
            const std::size_t n = std::min(out.size() - done, end_ - pos_);
            std::copy_n(buffer_.data() + pos_, n, out.data() + done);
            pos_ += n;
            done += n;
        }
        return done;
    }

private:
    bool Refill()
    {
        ssize_t n;
        do {
            n = ::read(fd_, buffer_.data(), buffer_.size());
        } while (n < 0 && errno == EINTR);
        if (n < 0) ThrowErrno("cannot read", path_);
        pos_ = 0;
        end_ = static_cast<std::size_t>(n);
        return n > 0;
    }

    std::filesystem::path path_;
    int fd_ = -1;
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(1u << 16);
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

bool FileExists(const std::filesystem::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return true;
    // A missing file or a non-directory path component counts as absent; any other stat failure
    // throws.
    if (errno == ENOENT || errno == ENOTDIR) return false;
    ThrowErrno("cannot examine", path);
}

// The last offset at which another block is still read: 99.5 % of the size,
// computed in extended precision and truncated toward zero.
std::int64_t BlockLimit(std::int32_t size)
{
    // Example: a 1000-byte file gives 1000 / 100 * 99.5 = 995.
    const long double limit = static_cast<long double>(size) / 100.0L * 99.5L;
    return static_cast<std::int64_t>(std::trunc(limit));
}

}  // namespace

std::uint32_t UpdateCrc(std::uint8_t byte, std::uint32_t crc)
{
    return kCrcTable[(byte ^ crc) & 0xFFu] ^ (crc >> 8);
}

std::string CrcToHex(std::uint32_t value)
{
    static constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = kDigits[value & 0xFu];
        value >>= 4;
    }
    return text;
}

std::int64_t FileSizeOrZero(const std::filesystem::path& path)
{
    struct stat st {};
    // A file that cannot be examined counts as empty rather than raising an error.
    if (::stat(path.c_str(), &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_size);
}

std::string FileCrc32(const std::filesystem::path& path)
{
    // A missing file gives an empty checksum instead of an exception.
    if (!FileExists(path)) return {};
    // The register starts at all ones and is complemented at the end.
    std::uint32_t crc = 0xFFFFFFFFu;
    const auto size = static_cast<std::int32_t>(static_cast<std::uint32_t>(FileSizeOrZero(path)));
    const std::int64_t limit = BlockLimit(size);
    BufferedFile file(path);
    std::array<std::uint8_t, kBlockSize> block{};
    std::int64_t off = 0;
    for (;;) {
        block.fill(0);
        const std::size_t n = file.Read(block);
        off += kBlockAdvance;
        for (std::size_t i = 0; i < n; ++i) crc = UpdateCrc(block[i], crc);
        // Example: for 1000 bytes the limit is 995; off runs 255, 510, 765, 1020, so the fourth
        // read (232 bytes) ends the loop after all 1000 bytes are hashed. A read of fewer than 255
        // bytes also ends it.
        if (off > limit || n < static_cast<std::size_t>(kBlockAdvance)) break;
    }
    return CrcToHex(~crc);
}

bool ChecksumMatches(std::string_view checksum, std::string_view size_label)
{
    const std::string_view expected = ExpectedChecksum(size_label);
    // A label absent from the size list gives an empty expected value, which never matches, even
    // against an empty checksum.
    return !expected.empty() && expected == Trim(checksum);
}

std::string ValidityText(std::string_view checksum, std::string_view size_label)
{
    return std::string(ChecksumMatches(checksum, size_label) ? kValidVerdict : kNotValidVerdict);
}

std::string_view ExpectedChecksum(std::string_view size_label)
{
    // The label is trimmed first, so padded entries of the size list work as well.
    const auto size = FindDigitSize(Trim(size_label));
    return size ? size->checksum : std::string_view{};
}

}  // namespace korvex
